/*
 * Opens the log file when the $logs$ alias exists, then logs whether messages reach it or only the
 * console.
 */
#include "core/xr_file_system.h"
#include "core/xr_log.h"

namespace {
constexpr const char* k_log_name = "terrastitch";
}

void xr_log::open()
{
	const xr_file_system& fs = xr_file_system::instance();
	if (fs.find_alias("$logs$"))
		file_ = fs.open_writer("$logs$", std::string(k_log_name) + ".log");
	if (file_)
		log_msg("log started (console and %s.log)", k_log_name);
	else
		log_msg("log started (console only)");
}
