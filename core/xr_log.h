#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_types.h"

class xr_file_writer;

// Every message of the program: to standard error and, once open, to the log file (CR LF).
class xr_log {
public:
	static xr_log& instance();

	// Creates $logs$ + "terrastitch.log" and prints which mode is in force. The file is held until
	// the run ends; while another run holds it, this one writes "terrastitch.2.log" (or the next
	// number no run holds, up to 9) and says so.
	void open();
	// Drops the log file; the console keeps working.
	void close();
	bool has_file() const { return file_ != nullptr; }

	// Formats one line; held while this thread waits for its turn (core/xr_turn.h), else written.
	void vmsg(const char* format, va_list args);
	// To standard error and the log file, as it is.
	void write_line(const char* text, size_t length);
	// Lines a step held until its turn: all to the log file first, then to standard error. False,
	// with the file cut back and nothing printed, when the file had no room for them: the step is
	// then run again alone, as in a run of one step after another.
	bool write_held(const std::vector<std::string>& lines);

	~xr_log();

private:
	xr_log() = default;
	bool write_to_file(const char* text, size_t length);
	void write_to_console(const char* text, size_t length);
	// After a failed write to the file: the console goes on alone.
	void drop_file();
	std::unique_ptr<xr_file_writer> file_;
};

void log_msg(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 1, 2)));

inline constexpr const char* k_assertion_failed = "assertion failed";
inline constexpr const char* k_unexpected_code_path = "unexpected code path";
inline constexpr const char* k_unimplemented_code_path = "unimplemented code path";

// Prints "[bug] %s at %s:%u", deletes the temporaries not yet in place and aborts; nothing after it
// runs. While a file loads, a line naming the level, the file and where reading stopped comes
// first. A step running beside others waits for its turn before it says anything.
[[noreturn]] void report_fatal(const char* text, std::string_view source, unsigned line);

// Prints the message (a missing or unwritable file, which is no bug) and stops as a fatal report
// does, through the fatal handler and the abort.
[[noreturn]] void stop_run(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 1, 2)));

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
