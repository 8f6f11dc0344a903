#include <clocale>

#include "terrastitch/terrastitch.h"

int main(int argc, char** argv)
{
	// Numbers are parsed and printed the same way whatever the user's locale.
	std::setlocale(LC_ALL, "C");
	return run_terrastitch(argc, argv);
}
