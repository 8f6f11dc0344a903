#include "core/xr_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_platform.h"
#include "core/xr_reading_file.h"
#include "core/xr_turn.h"
#include "core/xr_unfinished_files.h"

namespace {
constexpr size_t k_message_buffer = 1024;
// Leaves room for the line end and terminator behind the longest message.
constexpr size_t k_format_limit = k_message_buffer - 1;
constexpr const char* k_log_name = "terrastitch";
// Runs at once into one game beyond this many write their lines to the console only.
constexpr unsigned k_numbered_logs = 9;
fatal_handler g_fatal_handler = nullptr;
}

xr_log& xr_log::instance()
{
	static xr_log log;
	return log;
}

xr_log::~xr_log() = default;

void xr_log::open()
{
	const xr_file_system& fs = xr_file_system::instance();
	std::string name = k_log_name;
	bool all_held = false;
	if (fs.find_alias("$logs$")) {
		// The log another run is writing stays whole: this run writes the first numbered one no run
		// holds.
		for (unsigned n = 2; !(file_ = fs.open_writer("$logs$", name + ".log", write_mode::in_place)); ++n) {
			all_held = xr_platform::last_error() == xr_platform::io_error::in_use && n > k_numbered_logs;
			if (xr_platform::last_error() != xr_platform::io_error::in_use || all_held)
				break;
			name = std::string(k_log_name) + "." + std::to_string(n);
		}
	}
	if (file_)
		log_msg("log started (console and %s.log)", name.c_str());
	else
		log_msg("log started (console only)");
	if (file_ && name != k_log_name)
		log_msg("%s.log is being written by another run; this run's log is %s.log", k_log_name, name.c_str());
	if (all_held)
		log_msg("%s.log to %s.log are all being written by other runs", k_log_name, name.c_str());
}

void xr_log::close() { file_.reset(); }

void xr_log::vmsg(const char* format, va_list args)
{
	char buffer[k_message_buffer + 1];
	int n = std::vsnprintf(buffer, k_format_limit, format, args);
	if (n < 0)
		return;
	const size_t length = std::min(size_t(n), k_format_limit - 1);
	if (!hold_line(buffer, length))
		write_line(buffer, length);
}

bool xr_log::write_to_file(const char* text, size_t length)
{
	return !file_ || (file_->try_write(text, length) && file_->try_write("\r\n", 2));
}

void xr_log::write_to_console(const char* text, size_t length)
{
	char line[k_message_buffer + 1];
	length = std::min(length, k_message_buffer);
	std::memcpy(line, text, length);
	line[length] = '\n';
	std::fwrite(line, 1, length + 1, stderr);
}

void xr_log::drop_file()
{
	file_.reset();
	log_msg("can't write the log file; logging to the console only");
}

void xr_log::write_line(const char* text, size_t length)
{
	// A failed log write must not stop the merge: drop the file and go on with the console.
	const bool file_failed = !write_to_file(text, length);
	write_to_console(text, length);
	if (file_failed)
		drop_file();
}

bool xr_log::write_held(const std::vector<std::string>& lines)
{
	if (lines.empty())
		return true;
	uint64_t start = 0;
	const bool can_take_back = file_ && file_->try_tell(start);
	size_t logged = 0;
	while (logged < lines.size() && write_to_file(lines[logged].data(), lines[logged].size()))
		++logged;
	if (logged < lines.size() && xr_platform::last_error() == xr_platform::io_error::no_room && can_take_back &&
		file_->try_cut(start))
		return false;
	// As write_line has it: the line the file refused reaches the console, then the file is dropped.
	for (size_t i = 0; i < lines.size(); ++i) {
		if (i > logged) {
			write_line(lines[i].data(), lines[i].size());
			continue;
		}
		write_to_console(lines[i].data(), lines[i].size());
		if (i == logged)
			drop_file();
	}
	return true;
}

void log_msg(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	xr_log::instance().vmsg(format, args);
	va_end(args);
}

namespace {

[[noreturn]] void stop_after_report(const char* text, std::string_view source, unsigned line)
{
	// A stopped run leaves no temporary, whatever steps ran beside the one that stopped.
	unfinished_files::delete_all();
	std::fflush(stderr);
	if (g_fatal_handler) {
		// A harness that goes on after the stop writes files again.
		struct reopen_after {
			~reopen_after() { unfinished_files::reopen(); }
		} reopen;
		g_fatal_handler(text, source, line);
	}
	std::abort();
}

} // namespace

void report_fatal(const char* text, std::string_view source, unsigned line)
{
	// A step run beside others stops the run only in its turn, after the steps before it.
	take_turn();
	const std::string where = reading_position();
	if (!where.empty())
		log_msg("%s", where.c_str());
	log_msg("[bug] %s at %.*s:%u", text, int(source.size()), source.data(), line);
	stop_after_report(text, source, line);
}

void stop_run(const char* format, ...)
{
	take_turn();
	va_list args;
	va_start(args, format);
	xr_log::instance().vmsg(format, args);
	va_end(args);
	stop_after_report("stopped", "terrastitch", 0);
}

fatal_handler set_fatal_handler(fatal_handler handler)
{
	fatal_handler previous = g_fatal_handler;
	g_fatal_handler = handler;
	return previous;
}
