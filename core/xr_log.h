#pragma once

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_types.h"

class xr_log_sink;
class xr_reader;
struct reading_file_state;

// A line a step holds until its turn.
struct held_line {
	std::string text;
	bool to_console = true;
};

// The readers alive in one step, newest first (core/xr_reader.h), so that a stop can tell where
// reading stopped.
struct xr_reader_chain {
	xr_reader* newest = nullptr;
};

// The step a thread runs, as the log sees it (core/xr_step_context.h is the one kind): it may hold
// the step's lines until its turn, and it knows where the step's reading stopped. Lines said outside
// a step go out at once.
class xr_speaker {
public:
	// Keeps the line while the step waits for its turn; false when it is to be written now.
	virtual bool hold_line(const char* text, size_t length, bool to_console) = 0;
	// Waits for the step's turn and releases what it held; nothing once it had it.
	virtual void take_turn() = 0;
	// The line a fatal stop prints first; empty when no file is loading.
	virtual std::string reading_position() = 0;
	// Where the step's reading is (core/xr_reading_file.h).
	virtual reading_file_state* reading_state() = 0;
	// A reader's own failed check (core/xr_reader.h): the reader, or a record of the newest reader
	// at record_offset, and what the read expected there.
	virtual void note_failed_read(const xr_reader* reader, bool in_record, size_t record_offset, std::string expected) = 0;
	xr_reader_chain& live_readers() { return readers_; }

protected:
	~xr_speaker() = default;

private:
	xr_reader_chain readers_;
};

// The step the calling thread speaks for; null outside one. The one link from the free functions
// below (and the readers) to the running step, set by whoever runs the step.
xr_speaker* current_speaker();
class speaking_for {
public:
	explicit speaking_for(xr_speaker& speaker);
	~speaking_for();
	speaking_for(const speaking_for&) = delete;
	speaking_for& operator=(const speaking_for&) = delete;

private:
	xr_speaker* outer_;
};

// Every message of the program: to standard error and, once open, to the log file (CR LF).
class xr_log {
public:
	static xr_log& instance();

	// Writes to file from now on, beside the console (core/xr_log_file.h opens it); null: the
	// console alone.
	void open(std::unique_ptr<xr_log_sink> file);
	// Drops the log file; the console keeps working.
	void close();
	bool has_file() const { return file_ != nullptr; }

	// Formats one line; held while the step of this thread waits for its turn, else written.
	// A progress line reaches the console only when the log is not quiet.
	void vmsg(const char* format, va_list args, bool progress = false);
	// To standard error (unless to_console is false) and the log file, as it is.
	void write_line(const char* text, size_t length, bool to_console = true);
	// Quiet: progress lines go to the log file alone; the console keeps warnings, errors and the
	// summary.
	void set_quiet(bool quiet) { quiet_ = quiet; }
	// Every "warning: " line written so far, in the order written, for the run's summary.
	std::vector<std::string> warnings() const;
	// Lines a step held until its turn: all to the log file first, then to standard error. False,
	// with the file cut back and nothing printed, when the file had no room for them: the step is
	// then run again alone, as in a run of one step after another.
	bool write_held(const std::vector<held_line>& lines);

	~xr_log();

private:
	xr_log() = default;
	bool write_to_file(const char* text, size_t length);
	void write_to_console(const char* text, size_t length);
	// After a failed write to the file: the console goes on alone.
	void drop_file();
	void note_warning(const char* text, size_t length);
	std::unique_ptr<xr_log_sink> file_;
	bool quiet_ = false;
	mutable std::mutex warnings_mutex_;
	// Lines come from one thread at a time, but for an interrupt, whose thread speaks whenever it
	// comes; dropping the file says so through the same lock.
	std::recursive_mutex write_mutex_;
	std::vector<std::string> warnings_;
};

void log_msg(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 1, 2)));
// A line that says how far the run has come (a step's name, "...reading parent"): the log keeps it,
// a quiet console does not.
void log_progress(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 1, 2)));

inline constexpr const char* k_assertion_failed = "assertion failed";
inline constexpr const char* k_unexpected_code_path = "unexpected code path";
inline constexpr const char* k_unimplemented_code_path = "unimplemented code path";

// Prints "[bug] %s at %s:%u", deletes the temporaries not yet in place and aborts; nothing after it
// runs. While a file loads, a line naming the level, the file and where reading stopped comes
// first. A step running beside others waits for its turn before it says anything.
[[noreturn]] void report_fatal(const char* text, std::string_view source, unsigned line);

// Prints the message (a missing level file, which is no bug) and stops as a fatal report does,
// through the fatal handler and the abort.
[[noreturn]] void stop_run(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 1, 2)));

// The exit status of a run stopped because the system refused something it needs (a write, a copy,
// a read, memory) or an input changed while it was read: no bug, and no damaged input either.
inline constexpr int k_exit_system_refused = 2;
// Prints the message and stops as stop_run does, but exits with k_exit_system_refused.
[[noreturn]] void stop_for_system(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 1, 2)));

// What the program does at any stop before it ends (the driver's: its line on what became of the
// output, the removal of its staging folder and lock); runs once, after the temporaries are gone
// and before the "[bug]" line.
using stop_cleanup = void (*)();
void set_stop_cleanup(stop_cleanup cleanup);
// The stop's first steps, for a stop that does not come through the log (an interrupt): true for
// the first stop of the run, which goes on; another thread that stops meanwhile never returns.
bool enter_stop();
// Deletes the temporaries and runs the stop cleanup, once.
void clean_up_for_stop();

// Runs after the fatal line is printed, in place of the abort: a harness may throw from it, a
// program with its own exit statuses may exit. Should it return, the abort follows.
using fatal_handler = void (*)(const char* text, std::string_view source, unsigned line);
// Returns the handler it replaces; null restores the plain abort.
fatal_handler set_fatal_handler(fatal_handler handler);

// The source unit of a check is its file name without folder and extension.
constexpr std::string_view xr_source_unit(std::string_view path)
{
	auto slash = path.find_last_of("/\\");
	if (slash != std::string_view::npos)
		path.remove_prefix(slash + 1);
	auto dot = path.find('.');
	return dot == std::string_view::npos ? path : path.substr(0, dot);
}

// The unit and line of a fatal check, fixed because the reports have always carried them: the check
// keeps its site when the code around it moves.
struct fatal_site {
	const char* unit;
	unsigned line;
};

[[noreturn]] inline void report_fatal_at(const char* text, const fatal_site& site)
{
	report_fatal(text, site.unit, site.line);
}

inline void check_at(bool cond, const fatal_site& site)
{
	if (!cond) [[unlikely]]
		report_fatal_at(k_assertion_failed, site);
}

#define xr_fatal(text) report_fatal((text), xr_source_unit(__FILE__), __LINE__)
// Data and state checks; a failure is "assertion failed" at this unit and line.
#define xr_check(cond) do { if (!(cond)) [[unlikely]] xr_fatal(k_assertion_failed); } while (0)
