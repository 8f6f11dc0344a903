#include <clocale>

#include "inspect/inspect_command.h"

int main(int argc, char** argv)
{
	// Numbers are parsed and printed the same way whatever the user's locale.
	std::setlocale(LC_ALL, "C");
	return run_inspect(argc, argv);
}
