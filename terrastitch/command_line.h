#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* k_version = "beta7";
inline constexpr const char* k_build_date = "Sep 23 2012";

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
void print_version();

// Digits with an optional sign (and unless integer, a point and an exponent): what atof and
// atoi read whole and as written.
bool is_plain_number(const char* text, bool integer);

// The largest shift along an axis taken, either way: far beyond any level, and far enough below
// the largest float that moved positions and the sums of two of them (a box's centre) stay finite.
inline constexpr float k_max_shift = 1e30f;
// Why a shift word cannot be taken, read as -x, -y and -z are read (atof narrowed to float): not
// a finite float, or beyond k_max_shift; empty when it can. Shared by the tool and the inspector.
std::string check_shift(std::string_view option, const char* word);
