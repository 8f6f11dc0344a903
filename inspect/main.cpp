#include <clocale>
#include <cstdio>
#include <new>
#include <string_view>

#include "inspect/inspect_command.h"
#include "inspect/level_files.h"
#include "inspect/level_location.h"
#include "core/xr_version.h"

int main(int argc, char** argv)
{
	// Numbers are parsed and printed the same way whatever the user's locale.
	std::setlocale(LC_ALL, "C");
	// The inspector comes with the tool: the tool's version line.
	if (argc == 2 && std::string_view(argv[1]) == "--version") {
		print_version();
		return 0;
	}
	try {
		return run_inspect(argc, argv);
	} catch (const std::bad_alloc&) {
		// Unwound this far, what was held is freed: the message itself can be written.
		const std::string& file = file_being_read();
		std::fprintf(stderr, "terrastitch-inspect: out of memory: the system refused an allocation%s%s\n",
			file.empty() ? "" : " while reading ", file.c_str());
		return k_exit_unusable;
	}
}
