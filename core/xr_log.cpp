#include "core/xr_log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "core/xr_log_sink.h"
#include "core/xr_platform.h"
#include "core/xr_unfinished_files.h"

namespace {
constexpr size_t k_message_buffer = 1024;
// Leaves room for the line end and terminator behind the longest message.
constexpr size_t k_format_limit = k_message_buffer - 1;
fatal_handler g_fatal_handler = nullptr;

// The first stop of a run owns the console: what other threads meet after it (files gone under
// them) is no news.
std::mutex g_stop_mutex;
std::atomic<bool> g_stopping{false};
std::thread::id g_stopping_thread;
stop_cleanup g_stop_cleanup = nullptr;
bool g_cleaned_up = false;

// The only per-thread value of the program: which step the thread runs, for lines and stops said
// by code that is handed no step (a format's checks). Trivially destructible.
thread_local xr_speaker* g_speaker = nullptr;

bool stopping_elsewhere()
{
	if (!g_stopping.load())
		return false;
	const std::lock_guard<std::mutex> lock(g_stop_mutex);
	return g_stopping && g_stopping_thread != std::this_thread::get_id();
}
}

xr_speaker* current_speaker() { return g_speaker; }

speaking_for::speaking_for(xr_speaker& speaker) : outer_(g_speaker) { g_speaker = &speaker; }

speaking_for::~speaking_for() { g_speaker = outer_; }

namespace {

bool held_by_speaker(const char* text, size_t length, bool to_console)
{
	return g_speaker && g_speaker->hold_line(text, length, to_console);
}

// A step run beside others stops the run only in its turn, after the steps before it.
void wait_for_speakers_turn()
{
	if (g_speaker)
		g_speaker->take_turn();
}

std::string where_speaker_read() { return g_speaker ? g_speaker->reading_position() : std::string(); }

} // namespace

xr_log& xr_log::instance()
{
	static xr_log log;
	return log;
}

// Defined here because the header only declares xr_file_writer, and deleting file_ needs the full
// type.
xr_log::~xr_log() = default;

void xr_log::open(std::unique_ptr<xr_log_sink> file) { file_ = std::move(file); }

void xr_log::close()
{
	const std::lock_guard<std::recursive_mutex> lock(write_mutex_);
	file_.reset();
}

void xr_log::vmsg(const char* format, va_list args, bool progress)
{
	if (stopping_elsewhere())
		return;
	char buffer[k_message_buffer + 1];
	int n = std::vsnprintf(buffer, k_format_limit, format, args);
	if (n < 0)
		return;
	const size_t length = std::min(size_t(n), k_format_limit - 1);
	const bool to_console = !(progress && quiet_);
	if (!held_by_speaker(buffer, length, to_console))
		write_line(buffer, length, to_console);
}

std::vector<std::string> xr_log::warnings() const
{
	const std::lock_guard<std::mutex> lock(warnings_mutex_);
	return warnings_;
}

void xr_log::note_warning(const char* text, size_t length)
{
	constexpr std::string_view k_warning = "warning: ";
	if (!std::string_view(text, length).starts_with(k_warning))
		return;
	const std::lock_guard<std::mutex> lock(warnings_mutex_);
	warnings_.emplace_back(text + k_warning.size(), length - k_warning.size());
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

void xr_log::write_line(const char* text, size_t length, bool to_console)
{
	const std::lock_guard<std::recursive_mutex> lock(write_mutex_);
	note_warning(text, length);
	// A failed log write must not stop the merge: drop the file and go on with the console.
	const bool file_failed = !write_to_file(text, length);
	if (to_console)
		write_to_console(text, length);
	if (file_failed)
		drop_file();
}

bool xr_log::write_held(const std::vector<held_line>& lines)
{
	const std::lock_guard<std::recursive_mutex> lock(write_mutex_);
	if (lines.empty())
		return true;
	uint64_t start = 0;
	const bool can_take_back = file_ && file_->try_tell(start);
	size_t logged = 0;
	while (logged < lines.size() && write_to_file(lines[logged].text.data(), lines[logged].text.size()))
		++logged;
	if (logged < lines.size() && xr_platform::last_error() == xr_platform::io_error::no_room && can_take_back &&
		file_->try_cut(start))
		return false;
	// As write_line has it: the line the file refused reaches the console, then the file is dropped.
	for (size_t i = 0; i < lines.size(); ++i) {
		const held_line& line = lines[i];
		note_warning(line.text.data(), line.text.size());
		if (line.to_console)
			write_to_console(line.text.data(), line.text.size());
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

void log_progress(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	xr_log::instance().vmsg(format, args, true);
	va_end(args);
}

namespace {


void reopen_after_stop()
{
	unfinished_files::reopen();
	const std::lock_guard<std::mutex> lock(g_stop_mutex);
	g_cleaned_up = false;
	g_stopping = false;
}

[[noreturn]] void end_stop(const char* text, std::string_view source, unsigned line, int status)
{
	std::fflush(stderr);
	if (g_fatal_handler) {
		// A harness that goes on after the stop writes files again.
		struct reopen_after {
			~reopen_after() { reopen_after_stop(); }
		} reopen;
		g_fatal_handler(text, source, line);
	}
	if (status != 0)
		std::_Exit(status);
	std::abort();
}

} // namespace

bool enter_stop()
{
	{
		const std::lock_guard<std::mutex> lock(g_stop_mutex);
		if (!g_stopping || g_stopping_thread == std::this_thread::get_id()) {
			g_stopping = true;
			g_stopping_thread = std::this_thread::get_id();
			return true;
		}
	}
	// The first stop ends the process; this thread has nothing left to say.
	for (;;)
		std::this_thread::sleep_for(std::chrono::hours(1));
}

void clean_up_for_stop()
{
	stop_cleanup cleanup = nullptr;
	{
		const std::lock_guard<std::mutex> lock(g_stop_mutex);
		if (g_cleaned_up)
			return;
		g_cleaned_up = true;
		cleanup = g_stop_cleanup;
	}
	// A stopped run leaves no temporary, whatever steps ran beside the one that stopped.
	unfinished_files::delete_all();
	if (cleanup)
		cleanup();
}

void set_stop_cleanup(stop_cleanup cleanup)
{
	const std::lock_guard<std::mutex> lock(g_stop_mutex);
	g_stop_cleanup = cleanup;
}

void report_fatal(const char* text, std::string_view source, unsigned line)
{
	wait_for_speakers_turn();
	enter_stop();
	const std::string where = where_speaker_read();
	if (!where.empty())
		log_msg("%s", where.c_str());
	clean_up_for_stop();
	log_msg("[bug] %s at %.*s:%u", text, int(source.size()), source.data(), line);
	end_stop(text, source, line, 0);
}

namespace {

[[noreturn]] void stop_with(int status, const char* format, va_list args)
{
	wait_for_speakers_turn();
	enter_stop();
	xr_log::instance().vmsg(format, args);
	clean_up_for_stop();
	end_stop("stopped", "terrastitch", 0, status);
}

} // namespace

void stop_run(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	stop_with(0, format, args);
}

void stop_for_system(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	stop_with(k_exit_system_refused, format, args);
}

fatal_handler set_fatal_handler(fatal_handler handler)
{
	fatal_handler previous = g_fatal_handler;
	g_fatal_handler = handler;
	return previous;
}
