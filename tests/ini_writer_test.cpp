/*
 * Checks the exact bytes the writer produces for section headers, items and raw text. Each test
 * drives an in-memory writer and compares its whole content through text_of; two tests also feed
 * that text to xr_ini_file to show that it reads back. Sections are opened and closed in stack
 * order, and the names still open become the prefix of the next header.
 */
#include "core/xr_ini_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/xr_ini_file.h"

namespace {

// The length comes from size(), so zero bytes inside the buffer would show up in a comparison
// instead of ending it early.
std::string text_of(const xr_ini_writer& w) { return std::string(reinterpret_cast<const char*>(w.data()), w.size()); }

TEST(ini_writer, write_item_lays_out_both_line_forms)
{
	xr_ini_writer w;
	w.open_section("level_map");
	w.write_item("bound_rect", -1.5f, 2.0f, 3.25f, 100.0f);
	w.write_item("texture", "map_a");
	// Raw text gets no indent or key column. The blank line at the end comes from here, as
	// close_section writes nothing.
	w.write_format("\n");
	w.close_section();
	EXPECT_EQ(text_of(w),
		"[level_map]\n"
		"         bound_rect                         = -1.500000, 2.000000, 3.250000, 100.000000\n"
		"         texture                            = map_a\n"
		"\n");
}

// Far longer than the format buffer: written whole and read back whole; cut at a zero byte as
// printf's "%s" cuts it.
TEST(ini_writer, text_values_of_any_length_are_written_whole)
{
	const std::string value(1 << 20, 'v');
	xr_ini_writer w;
	w.open_section("level_map");
	w.write_item("texture", value);
	// The explicit length 5 keeps the zero byte inside the string; without it the value would
	// already be "ab" before reaching the writer.
	w.write_item("cut", std::string("ab\0cd", 5));
	const std::string text = text_of(w);
	EXPECT_EQ(text, "[level_map]\n         texture                            = " + value +
		"\n         cut                                = ab\n");
	xr_ini_file ini;
	ASSERT_TRUE(ini.parse(text.data(), text.data() + text.size(), "level.ltx"));
	EXPECT_EQ(ini.get_value("level_map", "texture"), value);
}

TEST(ini_writer, write_item_keeps_keys_wider_than_column_and_empty_values)
{
	// At 40 characters the key overruns the padded column, so only " = " separates it from its
	// value.
	const std::string wide(40, 'w');
	xr_ini_writer w;
	w.write_item(wide, "v");
	w.write_item("k", "");
	// Six decimals are kept: -0.0000004 rounds to zero but keeps its sign, and 0.1234567 rounds up
	// to 0.123457.
	w.write_item("f", 0.0f, -0.0000004f, 1e6f, 0.1234567f);
	EXPECT_EQ(text_of(w),
		"         " + wide + " = v\n"
		"         k                                  = \n"
		"         f                                  = 0.000000, -0.000000, 1000000.000000, 0.123457\n");
}

TEST(ini_writer, open_section_names_nested_sections_after_the_open_one)
{
	xr_ini_writer w;
	w.open_section("a");
	w.open_section("b");
	w.close_section();
	w.open_section("c%d_%s", 7, "x");
	// A name that formats to nothing opens no section. The stack stays a, c7_x, so "d" becomes
	// a_c7_x_d and the three closes below empty it, leaving "e" without a prefix.
	w.open_section("%s", "");
	w.open_section("d");
	w.close_section();
	w.close_section();
	w.close_section();
	w.open_section("e");
	EXPECT_EQ(text_of(w), "[a]\n[a_b]\n[a_c7_x]\n[a_c7_x_d]\n[e]\n");
}

TEST(ini_writer, close_section_with_none_open_only_reports)
{
	xr_ini_writer w;
	w.open_section("a");
	w.close_section();
	testing::internal::CaptureStderr();
	w.close_section();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't close section, because none was open\n");
	// The failed close must leave the writer usable, with no prefix left over.
	w.open_section("b");
	EXPECT_EQ(text_of(w), "[a]\n[b]\n");
}

TEST(ini_writer, open_section_cuts_name_at_1023_characters)
{
	xr_ini_writer w;
	w.open_section("%s", std::string(1500, 'n').c_str());
	EXPECT_EQ(text_of(w), "[" + std::string(1023, 'n') + "]\n");
}

TEST(ini_writer, written_text_parses_back)
{
	xr_ini_writer w;
	w.open_section("level_map");
	w.write_item("bound_rect", -10.0f, -20.0f, 30.5f, 40.0f);
	w.write_item("texture", "intro\\map_a");
	w.open_section("inner");
	w.write_item("flag", "on");
	w.write_format("\n");
	w.close_section();
	w.close_section();
	const std::string text = text_of(w);
	xr_ini_file ini;
	ASSERT_TRUE(ini.parse(text.data(), text.data() + text.size(), "level.ltx"));
	EXPECT_EQ(ini.get_value("level_map", "bound_rect"), "-10.000000, -20.000000, 30.500000, 40.000000");
	EXPECT_EQ(ini.get_value("level_map", "texture"), "intro\\map_a");
	// The nested section is looked up by its joined name, level_map_inner.
	EXPECT_TRUE(ini.read_bool("level_map_inner", "flag"));
}

} // namespace
