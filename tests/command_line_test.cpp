/*
 * Checks how an argument list becomes a table of options: which words are refused, how a value is
 * converted by its option's kind, and which of two repeats counts. The tests hand their words to
 * parse(), which puts a program name in front, and read the result back with find_option or
 * straight from the table.
 */
#include <gtest/gtest.h>

#include "terrastitch/command_line.h"

namespace {

struct parsed {
	bool ok;
	cmd_options options;
};

parsed parse(std::vector<const char*> words)
{
	words.insert(words.begin(), "terrastitch");
	parsed p;
	p.ok = parse_command_line(int(words.size()), words.data(), p.options);
	return p;
}

} // namespace

TEST(command_line, rejects_unknown_options_and_missing_values)
{
	// A name must match whole and in its own case: -par, -parentx and -Parent all fail beside the
	// valid -parent.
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
	// Text that holds no number gives 0 and does not fail the parse.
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
	// Both occurrences stay in the table; the lookup returns the earlier one.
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
	// One slot per argument, program name included: 1 + 4 = 5. Plain words take slot 4, then 3,
	// which leaves the front to the options.
	ASSERT_EQ(p.options.entries.size(), 5u);
	EXPECT_EQ(p.options.option_count, 1u);
	EXPECT_EQ(p.options.word_count, 2u);
	EXPECT_STREQ(p.options.entries[4].value.text, "one");
	EXPECT_STREQ(p.options.entries[3].value.text, "two");
	EXPECT_STREQ(find_option(p.options, "-parent")->value.text, "a");
}

TEST(command_line, flag_consumes_no_value)
{
	// Had the flag taken a value, -out would have been swallowed here.
	auto p = parse({"-remove_fake", "-out", "x"});
	ASSERT_TRUE(p.ok);
	EXPECT_NE(find_option(p.options, "-remove_fake"), nullptr);
	EXPECT_STREQ(find_option(p.options, "-out")->value.text, "x");
}
