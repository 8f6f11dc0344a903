/*
 * Turns argv into typed options and loose words, both kept in one array. Options fill it from the
 * front and words from the back, each side with its own count. A fixed table gives the accepted
 * names and the kind of value each takes; find_option then searches the parsed front part.
 */
#include "terrastitch/command_line.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct known_option {
	const char* name;
	option_kind kind;
};

constexpr known_option k_option_table[] = {
	{"-parent", option_kind::string},
	{"-child", option_kind::string},
	{"-x", option_kind::real},
	{"-y", option_kind::real},
	{"-z", option_kind::real},
	{"-out", option_kind::string},
	{"-ai", option_kind::integer},
	{"-remove_fake", option_kind::flag},
};

// As atoi for every value atoi defines; out-of-range text saturates instead of being undefined.
int32_t to_integer(const char* text)
{
	// Text without a leading number gives 0. strtol itself clamps to the range of long, so
	// 3000000000 ends as INT32_MAX whether long has 32 or 64 bits.
	long v = std::strtol(text, nullptr, 10);
	if (v > INT32_MAX)
		return INT32_MAX;
	if (v < INT32_MIN)
		return INT32_MIN;
	return int32_t(v);
}

} // namespace

bool parse_command_line(int argc, const char* const* argv, cmd_options& options)
{
	// argv[0] is skipped and each entry uses up at least one argument, so argc slots are enough
	// and the two ends never overlap.
	options.entries.assign(argc > 0 ? size_t(argc) : 0, cmd_option{});
	options.option_count = options.word_count = 0;
	for (int i = 1; i < argc; ++i) {
		const char* word = argv[i];
		if (word[0] != '-') {
			// With five slots the first word lands in slot 4 and the next in slot 3.
			options.entries[options.entries.size() - 1 - options.word_count++].value.text = word;
			continue;
		}
		const known_option* known = nullptr;
		for (const known_option& s : k_option_table) {
			if (std::strcmp(s.name, word) == 0) {
				known = &s;
				break;
			}
		}
		if (!known)
			return false;
		cmd_option& entry = options.entries[options.option_count++];
		entry.name = known->name;
		entry.kind = known->kind;
		if (known->kind == option_kind::flag) {
			entry.value.flag = 1;
			continue;
		}
		if (i + 1 >= argc)
			return false;
		// Taken whatever it starts with, so "-x -5" gives -5 and not an unknown option.
		const char* value = argv[++i];
		switch (known->kind) {
		case option_kind::string: entry.value.text = value; break;
		case option_kind::real: entry.value.real = float(std::atof(value)); break;
		case option_kind::integer: entry.value.integer = to_integer(value); break;
		case option_kind::flag: break;
		}
	}
	return true;
}

// The name includes its dash. If an option was repeated, the first one wins.
const cmd_option* find_option(const cmd_options& options, std::string_view name)
{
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
