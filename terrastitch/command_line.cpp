/*
 * Turns the command line into a cmd_options record and prints the usage and help texts.
 * parse_command_line looks each dashed word up in one option table, converts the word after it by
 * the option's kind, and collects warnings as text instead of printing them. Callers then ask
 * find_option for single options, which returns the first occurrence, so repeated options are
 * stored but have no effect there.
 */
#include "terrastitch/command_line.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/xr_version.h"
#include "merge/shift_option.h"
#include "world/xr_level_ai.h"

namespace {

struct known_option {
	const char* name;
	option_kind kind;
};

// Parsing, suggestions and the list in the unknown-option warning all follow this table; the usage
// and help texts are written out separately and have to be kept in step by hand.
constexpr known_option k_option_table[] = {
	{"-parent", option_kind::string},
	{"-child", option_kind::string},
	{"-x", option_kind::real},
	{"-y", option_kind::real},
	{"-z", option_kind::real},
	{"-out", option_kind::string},
	{"-ai", option_kind::integer},
	{"-remove_fake", option_kind::flag},
	{"-quiet", option_kind::flag},
	{"-strict", option_kind::flag},
	{"-plan", option_kind::string},
	{"-dry", option_kind::flag},
};

// As atoi for every value atoi defines; out-of-range text saturates instead of being undefined.
int32_t to_integer(const char* text)
{
	// Text without leading digits gives 0 and "12abc" gives 12. Where long is 64 bits wide,
	// 3000000000 arrives whole and the test below brings it down to 2147483647.
	long v = std::strtol(text, nullptr, 10);
	if (v > INT32_MAX)
		return INT32_MAX;
	if (v < INT32_MIN)
		return INT32_MIN;
	return int32_t(v);
}

// The table's option a word was probably meant as: the same name in other letter case or with
// two dashes.
const known_option* meant_option(const char* word)
{
	std::string name = word;
	// Drops one of the two dashes, so "--Out" becomes "-Out" and then matches "-out" without
	// regard to case.
	if (name.rfind("--", 0) == 0)
		name.erase(0, 1);
	for (const known_option& s : k_option_table) {
		// The lengths must agree first, since strncasecmp looks no further than the given count
		// and would accept a mere prefix of a longer name.
		if (name.size() == std::strlen(s.name) && strncasecmp(name.c_str(), s.name, name.size()) == 0)
			return &s;
	}
	return nullptr;
}

std::string unknown_option_warning(const char* word)
{
	std::string text = "unknown option " + quoted(word);
	if (const known_option* meant = meant_option(word))
		return text + " (did you mean " + meant->name + "? names are case-sensitive, with one dash)";
	text += "; the options are";
	for (const known_option& s : k_option_table)
		text += std::string(" ") + s.name;
	return text + ", -h, --help, --version";
}

std::string number_warning(const char* name, const char* value, const std::string& read_as)
{
	return std::string(name) + " " + quoted(value) + " is not a plain number; read as " + read_as;
}

} // namespace

bool parse_command_line(int argc, const char* const* argv, cmd_options& options)
{
	// One entry per argv word is enough: a word takes at most one entry, so options growing from
	// the front and other words from the back cannot meet. Assigning also clears what an earlier
	// parse left.
	options.entries.assign(argc > 0 ? size_t(argc) : 0, cmd_option{});
	options.option_count = 0;
	options.warnings.clear();
	options.help = options.version = false;
	size_t word_count = 0;
	for (int i = 1; i < argc; ++i) {
		const char* word = argv[i];
		if (word[0] != '-') {
			// With argc 6 the first such word goes to entry 5 and the next to entry 4. These
			// entries keep a null name and are not part of option_count.
			options.entries[options.entries.size() - 1 - word_count++].value.text = word;
			options.warnings.push_back("ignoring " + quoted(word) + ": it is neither an option nor an option's value");
			continue;
		}
		// Parsing goes on after this, so a later unknown option can still make the result false
		// with help already set.
		if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
			options.help = true;
			continue;
		}
		if (std::strcmp(word, "--version") == 0) {
			options.version = true;
			continue;
		}
		const known_option* known = nullptr;
		for (const known_option& s : k_option_table) {
			if (std::strcmp(s.name, word) == 0) {
				known = &s;
				break;
			}
		}
		if (!known) {
			options.warnings.push_back(unknown_option_warning(word));
			return false;
		}
		// Has to come before the new entry is counted, or the option would find itself and every
		// use would be reported as a repeat.
		if (find_option(options, known->name))
			options.warnings.push_back(std::string(known->name) + " is given more than once; the first one counts");
		cmd_option& entry = options.entries[options.option_count++];
		entry.name = known->name;
		entry.kind = known->kind;
		if (known->kind == option_kind::flag) {
			entry.value.flag = 1;
			continue;
		}
		// The entry is already counted here, so after this failure the option can be found with an
		// empty value and a null word.
		if (i + 1 >= argc) {
			options.warnings.push_back(std::string(known->name) + " needs a value after it");
			return false;
		}
		// Taken whatever it starts with, which lets "-x -12.5" carry a negative number; the
		// increment keeps the loop from reading the value as an option.
		const char* value = argv[++i];
		entry.word = value;
		switch (known->kind) {
		case option_kind::string: entry.value.text = value; break;
		case option_kind::real:
			// atof gives 0 for text that holds no number; the warning quotes the word next to the
			// value actually used.
			entry.value.real = float(std::atof(value));
			if (!is_plain_number(value, false))
				options.warnings.push_back(number_warning(known->name, value, real_text(entry.value.real)));
			break;
		case option_kind::integer:
			entry.value.integer = to_integer(value);
			if (!is_plain_number(value, true))
				options.warnings.push_back(number_warning(known->name, value, std::to_string(entry.value.integer)));
			break;
		// Flags have left the loop body above; the case only completes the switch.
		case option_kind::flag: break;
		}
	}
	return true;
}

const cmd_option* find_option(const cmd_options& options, std::string_view name)
{
	// Stops at option_count because the entries behind it have null names, which must not be
	// compared as strings.
	for (size_t i = 0; i < options.option_count; ++i) {
		if (name == options.entries[i].name)
			return &options.entries[i];
	}
	return nullptr;
}

void print_usage()
{
	std::printf("Terrastitch (%s)\n", k_build_date);
	std::printf("Usage: terrastitch -parent <level_name> -child <level_name> -x <float> -y <float> -z <float>\n");
	std::printf("Common options:\n");
	std::printf(" -parent <level_name>\tparent level name \n");
	std::printf(" -child <level_name>\tchild level name \n");
	std::printf(" -x <float>\t\t\t\tx_shift\n");
	std::printf(" -y <float>\t\t\t\ty_shift\n");
	std::printf(" -z <float>\t\t\t\tz shift\n");
	std::printf(" -ai <ai_version>\t\toutput level.ai version\n");
	std::printf(" -remove_fake\t\t\tremove fake colliders\n");
}

void print_help()
{
	print_usage();
	std::printf(" -out <level_name>\t\tmerged level folder under the levels folder (default new)\n");
	std::printf(" -quiet\t\t\t\tthe console shows only warnings, errors, the summary and done!; the log keeps every line\n");
	std::printf(" -strict\t\t\tany warning ends the run with exit status 1 after the summary; -out keeps its previous level\n");
	std::printf(" -plan <file> [-dry]\t\ta world of many levels merged in one run from a plan file (instead of\n"
				"\t\t\t\t-parent and -child) into its out;\n"
				"\t\t\t\twith -dry every level's shift, the seams' stitch links and the overlaps, nothing written\n");
	std::printf(" -h, --help\t\t\tthis text; --version: the version\n");
	std::printf("Shifts are in the game's units (metres). A shift along x or z that is a whole number of the\n"
				"navigation grid's cells (often 0.7) keeps the child's navigation with its geometry;\n"
				"terrastitch-inspect place finds one.\n");
	// The range comes from the level.ai constants, but the default of 8 is plain text and does not
	// follow them.
	std::printf("-ai takes the versions %u to %u (default 8).\n", k_ai_oldest_output_version, k_ai_newest_version);
	std::printf("The merge is written beside -out and takes its place only when it is complete.\n");
	std::printf("Exit status: 0 merged; 1 refused before anything was written (usage, a check, -strict);\n"
				"2 the system refused a read, write, copy or memory; 130 or 143 interrupted; an abort (134,\n"
				"3 on Windows) when an input's data is damaged.\n");
	std::printf("Options and their values, the output, warnings and exit statuses: see README.md.\n");
}
