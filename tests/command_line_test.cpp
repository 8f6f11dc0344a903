/*
 * Pins how command words become options: which words are accepted, how a value is converted for
 * its kind, what is warned about, and which shifts are refused afterwards. Tests pass their words
 * through a small wrapper that adds the program name, then look options up by name or read the
 * entries directly. Parsing and refusing are separate stages: a shift such as "nan" parses without
 * failing, and check_shift is what turns it down.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "terrastitch/command_line.h"
#include "merge/shift_option.h"

namespace {

struct parsed {
	bool ok;
	cmd_options options;
};

parsed parse(std::vector<const char*> words)
{
	// The parser gets an argv-like array, so slot 0 must be the program name. The vector ends with
	// this call, but its words are string literals, so text that the options still point to stays
	// readable.
	words.insert(words.begin(), "terrastitch");
	parsed p;
	p.ok = parse_command_line(int(words.size()), words.data(), p.options);
	return p;
}

} // namespace

TEST(command_line, rejects_unknown_options_and_missing_values)
{
	// Names must match exactly: a different case, a prefix or a longer word fails, and so does an
	// option whose value would lie past the last word.
	const std::vector<std::vector<const char*>> bad = {
		{"-parent"},
		{"-x"},
		{"-parent", "a", "-child"},
		{"-Parent", "a"},
		{"-par", "a"},
		{"-parentx", "a"},
		{"-", "a"},
		{"--parent", "a"},
	};
	for (const auto& words : bad) {
		SCOPED_TRACE(words.front());
		EXPECT_FALSE(parse(words).ok);
	}
}

TEST(command_line, converts_values_by_kind)
{
	auto p = parse({"-x", "1.5", "-y", "abc", "-z", "-2", "-ai", "10", "-remove_fake", "-out", "dest"});
	ASSERT_TRUE(p.ok);
	EXPECT_FLOAT_EQ(find_option(p.options, "-x")->value.real, 1.5f);
	// Text that is no number still parses, as 0; the warning about it is tested further down.
	EXPECT_FLOAT_EQ(find_option(p.options, "-y")->value.real, 0.0f);
	EXPECT_FLOAT_EQ(find_option(p.options, "-z")->value.real, -2.0f);
	EXPECT_EQ(find_option(p.options, "-ai")->value.integer, 10);
	EXPECT_EQ(find_option(p.options, "-ai")->kind, option_kind::integer);
	EXPECT_EQ(find_option(p.options, "-remove_fake")->value.flag, 1);
	EXPECT_STREQ(find_option(p.options, "-out")->value.text, "dest");
	EXPECT_EQ(find_option(p.options, "-parent"), nullptr);
}

TEST(command_line, first_occurrence_wins)
{
	auto p = parse({"-x", "5", "-x", "7"});
	ASSERT_TRUE(p.ok);
	// Both occurrences are stored and counted; it is the lookup that returns the earlier one.
	EXPECT_EQ(p.options.option_count, 2u);
	EXPECT_FLOAT_EQ(find_option(p.options, "-x")->value.real, 5.0f);
}

TEST(command_line, value_is_taken_even_when_it_looks_like_an_option)
{
	auto p = parse({"-parent", "-child", "b"});
	ASSERT_TRUE(p.ok);
	EXPECT_STREQ(find_option(p.options, "-parent")->value.text, "-child");
	EXPECT_EQ(find_option(p.options, "-child"), nullptr);
}

TEST(command_line, plain_words_fill_from_the_back_and_are_ignored)
{
	auto p = parse({"one", "-parent", "a", "two"});
	ASSERT_TRUE(p.ok);
	// There is one entry per word, the program name included: 4 + 1 = 5. The first plain word
	// takes slot 4 and the next slot 3, and neither adds to option_count.
	ASSERT_EQ(p.options.entries.size(), 5u);
	EXPECT_EQ(p.options.option_count, 1u);
	EXPECT_STREQ(p.options.entries[4].value.text, "one");
	EXPECT_STREQ(p.options.entries[3].value.text, "two");
	EXPECT_STREQ(find_option(p.options, "-parent")->value.text, "a");
}

TEST(command_line, flag_consumes_no_value)
{
	auto p = parse({"-remove_fake", "-out", "x"});
	ASSERT_TRUE(p.ok);
	EXPECT_NE(find_option(p.options, "-remove_fake"), nullptr);
	EXPECT_STREQ(find_option(p.options, "-out")->value.text, "x");
}

TEST(command_line, values_that_are_not_plain_numbers_are_warned_about_with_what_they_read_as)
{
	struct value_case {
		const char* option;
		const char* value;
		const char* read_as; // null: a plain number, no warning; empty: as this C library's atof reads it
	};
	const value_case cases[] = {
		{"-x", "1.5", nullptr},
		{"-x", "-2", nullptr},
		{"-x", "+3", nullptr},
		{"-x", ".5", nullptr},
		{"-x", "1.", nullptr},
		{"-x", "1e3", nullptr},
		{"-x", "2.5E-1", nullptr},
		{"-x", "12,5", "12"},
		{"-x", "abc", "0"},
		// Hexadecimal and infinity are read by some C libraries only.
		{"-x", "0x10", ""},
		{"-x", "inf", ""},
		{"-x", "1e", "1"},
		{"-x", "", "0"},
		{"-x", "-", "0"},
		{"-ai", "10", nullptr},
		{"-ai", "1e1", "1"},
		{"-ai", "9.5", "9"},
		{"-ai", "x", "0"},
	};
	for (const value_case& c : cases) {
		SCOPED_TRACE(std::string(c.option) + " '" + c.value + "'");
		auto p = parse({c.option, c.value});
		ASSERT_TRUE(p.ok);
		if (!c.read_as) {
			EXPECT_TRUE(p.options.warnings.empty());
			continue;
		}
		ASSERT_EQ(p.options.warnings.size(), 1u);
		char read_as[64];
		// The number is narrowed to float before printing, as the option stores it. The text is
		// used only where read_as is empty, so those cases follow the C library running the test.
		std::snprintf(read_as, sizeof(read_as), "%g", double(float(std::atof(c.value))));
		EXPECT_EQ(p.options.warnings[0], std::string(c.option) + " \"" + c.value + "\" is not a plain number; read as " +
			(*c.read_as ? c.read_as : read_as));
	}
}

TEST(command_line, help_and_version_are_read_anywhere_an_option_may_stand)
{
	EXPECT_TRUE(parse({"-h"}).options.help);
	EXPECT_TRUE(parse({"-parent", "p", "--help"}).options.help);
	EXPECT_TRUE(parse({"--version"}).options.version);
	// As a value it is the value.
	auto p = parse({"-parent", "-h"});
	// The -h here was consumed as the value of -parent, so it must not also ask for help.
	EXPECT_FALSE(p.options.help);
	EXPECT_STREQ(find_option(p.options, "-parent")->value.text, "-h");
}

// What the tool and preview both refuse, read as the options are read (atof narrowed to float).
TEST(command_line, shifts_must_be_finite_floats_within_the_limit)
{
	// The limits themselves are accepted, and "east" passes because it reads as 0. 3.4e38 still
	// fits a float and so meets the range refusal, while 1e39 turns infinite when narrowed and
	// meets the finite one.
	const struct {
		const char* word;
		const char* refusal;
	} cases[] = {
		{"21", nullptr},
		{"-0", nullptr},
		{"east", nullptr},
		{"1e30", nullptr},
		{"-1e30", nullptr},
		{"3.4e38", "refusing -y \"3.4e38\": a shift must lie between -1e+30 and 1e+30, or moved positions would overflow"},
		{"-1.0001e30", "refusing -y \"-1.0001e30\": a shift must lie between -1e+30 and 1e+30, or moved positions would "
			"overflow"},
		{"nan", "refusing -y \"nan\": a shift must be a finite number"},
		{"-INF", "refusing -y \"-INF\": a shift must be a finite number"},
		// Finite as a double, too large for a float.
		{"1e39", "refusing -y \"1e39\": a shift must be a finite number"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.word);
		// An empty result means the shift is accepted.
		EXPECT_EQ(check_shift("-y", c.word), c.refusal ? c.refusal : "");
	}
	auto p = parse({"-y", "nan", "-out", "o"});
	ASSERT_TRUE(p.ok);
	// The word as typed is kept beside the converted value, so a refusal can quote it.
	EXPECT_STREQ(find_option(p.options, "-y")->word, "nan");
	EXPECT_STREQ(find_option(p.options, "-out")->word, "o");
}

