#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class xr_reader;

// While a file loads, a fatal stop first names the level it came from, the file, the byte where
// reading stopped and what was expected there. Scopes do not nest: the inner one is the file.
class reading_file_scope {
public:
	// level is "parent" or "child" (or another owner, such as "game data"); file is the whole file.
	reading_file_scope(std::string_view level, std::string_view file_name, const xr_reader& file);
	~reading_file_scope();
	reading_file_scope(const reading_file_scope&) = delete;
	reading_file_scope& operator=(const reading_file_scope&) = delete;

private:
	reading_file_scope* outer_;
	std::string level_;
	std::string file_name_;
	const xr_reader& file_;
	friend std::string reading_position();
};

// A reader's own failed check: what it needed at its cursor ("4 bytes", "a NUL-terminated string").
void note_failed_read(const xr_reader& r, std::string expected);
// The same for a record copied out of the newest open reader (a spawn packet): where in the record.
void note_failed_record_read(size_t record_offset, std::string expected);
// The line report_fatal prints first; empty outside a scope.
std::string reading_position();
