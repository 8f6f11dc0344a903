#include <clocale>

#include "core/xr_platform.h"
#include "terrastitch/plan_run.h"
#include "terrastitch/terrastitch.h"

int main(int argc, char** argv)
{
	// Numbers are parsed and printed the same way whatever the user's locale.
	std::setlocale(LC_ALL, "C");
	xr_platform::watch_interrupts(interrupt_merge);
	cmd_options options;
	const bool plan = parse_command_line(argc, argv, options) && !options.help && !options.version &&
		asks_for_plan(options);
	const int status = plan ? run_plan_option(options) : run_terrastitch(argc, argv);
	xr_platform::close_interrupts();
	return status;
}
