#include <clocale>
#include <string_view>

#include "inspect/inspect_command.h"
#include "terrastitch/command_line.h"

int main(int argc, char** argv)
{
	// Numbers are parsed and printed the same way whatever the user's locale.
	std::setlocale(LC_ALL, "C");
	// The inspector comes with the tool: the tool's version line.
	if (argc == 2 && std::string_view(argv[1]) == "--version") {
		print_version();
		return 0;
	}
	return run_inspect(argc, argv);
}
