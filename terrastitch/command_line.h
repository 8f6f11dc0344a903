#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class option_kind : uint32_t { string = 0, flag = 1, real = 2, integer = 3 };

struct cmd_option {
	const char* name = nullptr;
	option_kind kind = option_kind::flag;
	union {
		const char* text; // the command-line word itself, not a copy
		uint8_t flag;
		float real;
		int32_t integer;
		uint64_t raw;
	} value = {};
	// The value's word as given (null for a flag): what a refusal of the value quotes.
	const char* word = nullptr;
};

// Options fill the entries from the front in command-line order; other words fill them from the back.
struct cmd_options {
	std::vector<cmd_option> entries;
	size_t option_count = 0;
	// What was read other than meant: the text of one "warning: " line each.
	std::vector<std::string> warnings;
	// -h or --help, --version: print and stop.
	bool help = false;
	bool version = false;
};

// False on an unrecognised option or an option without its value (with a warning saying which).
// A value that is not a plain number, an option given twice and a word that is no option are
// warned about.
bool parse_command_line(int argc, const char* const* argv, cmd_options& options);
// The first occurrence of the option, or null.
const cmd_option* find_option(const cmd_options& options, std::string_view name);
void print_usage();
// The usage, then the options it lacks and where the rest is described.
void print_help();
