#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class xr_reader;
class reading_file_scope;
struct xr_reader_chain;

// The last failed check of a reader or a record, until the fatal report takes it.
struct failed_read {
	const xr_reader* reader = nullptr;
	bool in_record = false;
	size_t record_offset = 0;
	// What the read expected ("4 bytes"); empty: a check after the read.
	std::string expected;
};

// Where a step's reading is, for the line a fatal stop prints first; each step's context holds one
// (core/xr_step_context.h).
struct reading_file_state {
	reading_file_scope* scope = nullptr;
	failed_read failed;

	// The line report_fatal prints first; empty outside a scope. Takes the failed read.
	std::string position(const xr_reader_chain& readers);
	// Keeps a reader's failed check until the report takes it.
	void note(const xr_reader* reader, bool in_record, size_t record_offset, std::string expected);
};

// While a file loads, a fatal stop first names the level it came from, the file, the byte where
// reading stopped and what was expected there. Scopes do not nest: the inner one is the file.
// Outside a step there is nothing to name, and the scope does nothing.
class reading_file_scope {
public:
	// level is "parent" or "child" (or another owner, such as "game data"); file is the whole file.
	reading_file_scope(std::string_view level, std::string_view file_name, const xr_reader& file);
	~reading_file_scope();
	reading_file_scope(const reading_file_scope&) = delete;
	reading_file_scope& operator=(const reading_file_scope&) = delete;

private:
	reading_file_state* state_;
	reading_file_scope* outer_ = nullptr;
	std::string level_;
	std::string file_name_;
	const xr_reader& file_;
	friend struct reading_file_state;
};
