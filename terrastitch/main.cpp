#include <clocale>

#include "core/xr_platform.h"
#include "terrastitch/terrastitch.h"

int main(int argc, char** argv)
{
	// Numbers are parsed and printed the same way whatever the user's locale.
	std::setlocale(LC_ALL, "C");
	xr_platform::watch_interrupts(interrupt_merge);
	const int status = run_terrastitch(argc, argv);
	xr_platform::close_interrupts();
	return status;
}
