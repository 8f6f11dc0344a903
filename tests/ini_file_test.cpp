/*
 * Checks, by exact comparison, what xr_ini_file makes of short texts and of files that include one
 * another, and what xr_level_ltx makes of a text held in a reader. Text goes through
 * parse_capturing or parse_text, files through the fixture near the end; section_names and
 * item_lines then flatten the outcome into string lists that can be compared in one step. Problems
 * show up in three ways that are tested apart: a message with a successful parse, a message with a
 * false return, and a fatal exit that needs a death test. Long inheritance chains are compared
 * with a second, deliberately simple reading that copies items from parent to child. Wording,
 * order and line numbers of messages are part of what is tested, so changing a message in the
 * parser means changing its expectation here.
 */
#include "core/xr_ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/xr_level_ltx.h"
#include "core/xr_reader.h"
#include "tests/test_support.h"

namespace {

// Outcome of one parse: the returned flag and the whole of what was written to stderr meanwhile.
// Both are needed because a parse can succeed and still report lines it ignored.
struct parse_result {
	bool ok;
	std::string messages;
};

// Parses with stderr redirected. Only one capture can be active at a time, and GetCapturedStderr
// ends it, so the two calls must stay paired around the parse. The name is what messages are
// expected to show before the line number.
parse_result parse_capturing(xr_ini_file& ini, std::string_view text, std::string_view name = "test.ltx")
{
	testing::internal::CaptureStderr();
	bool ok = ini.parse(text.data(), text.data() + text.size(), name);
	return {ok, testing::internal::GetCapturedStderr()};
}

// Parses without a capture of its own. The death tests depend on this: EXPECT_DEATH does its own
// matching of stderr, which a nested capture would disturb.
bool parse_text(xr_ini_file& ini, std::string_view text)
{
	return ini.parse(text.data(), text.data() + text.size(), "test.ltx");
}

// Names in the order of sections(), which is sorted and not the order of the text; the spelling is
// that of the header.
std::vector<std::string> section_names(const xr_ini_file& ini)
{
	std::vector<std::string> names;
	for (const auto& section : ini.sections())
		names.push_back(section->name());
	return names;
}

// Each item as "key=value" in stored order, so one comparison covers order, spelling and values.
std::vector<std::string> item_lines(const xr_ini_section& section)
{
	std::vector<std::string> lines;
	for (const xr_ini_item& item : section.items())
		lines.push_back(item.key + "=" + item.value);
	return lines;
}

using strings = std::vector<std::string>;

TEST(ini_file, parse_sorts_sections_and_finds_them_ignoring_case)
{
	xr_ini_file ini;
	// '_' is 0x5F, between 'Z' (0x5A) and 'a' (0x61). Comparing in upper case would therefore put
	// "_c" last instead of first.
	ASSERT_TRUE(parse_text(ini, "[B]\n[a]\n[_c]\n"));
	// '_' sorts before letters because letters compare in lower case.
	EXPECT_EQ(section_names(ini), (strings{"_c", "a", "B"}));
	EXPECT_TRUE(ini.has_section("A"));
	EXPECT_TRUE(ini.has_section("b"));
	EXPECT_FALSE(ini.has_section("c"));
	EXPECT_EQ(ini.find_section("b").name(), "B");
}

TEST(ini_file, parse_sorts_items_and_keeps_their_spelling)
{
	xr_ini_file ini;
	ASSERT_TRUE(parse_text(ini, "[s]\nZeta = 1\nalpha = 2\nBeta = 3\nzETA = 4\n"));
	// A repeated key keeps its first spelling and place and takes the later value.
	EXPECT_EQ(item_lines(ini.find_section("S")), (strings{"alpha=2", "Beta=3", "Zeta=4"}));
	EXPECT_EQ(ini.get_value("s", "ZETA"), "4");
	EXPECT_EQ(ini.get_value("S", "beta"), "3");
}

TEST(ini_file, sections_keep_their_text_order_and_lines_items_the_line_of_their_last_value)
{
	xr_ini_file ini;
	ASSERT_TRUE(parse_text(ini, "\xEF\xBB\xBF; a note\n[zulu]\nkey = 1\n\n[Alpha] ; the second\nb = 2\r\n"
		"a = 3\n// a note\nB = 4\n[mike]\n"));
	strings in_text;
	std::vector<unsigned> lines;
	for (const xr_ini_section* section : ini.sections_in_text_order()) {
		in_text.push_back(section->name());
		lines.push_back(section->line());
	}
	EXPECT_EQ(in_text, (strings{"zulu", "Alpha", "mike"}));
	EXPECT_EQ(lines, (std::vector<unsigned>{2, 5, 10}));
	std::vector<std::pair<std::string, unsigned>> items;
	for (const xr_ini_item& item : ini.find_section("alpha").items())
		items.emplace_back(item.key, item.line);
	EXPECT_EQ(items, (std::vector<std::pair<std::string, unsigned>>{{"a", 7}, {"b", 9}}));
	// The text-order list is a second view of the sections and has to be emptied along with the
	// sorted one.
	ini.clear();
	EXPECT_TRUE(ini.sections_in_text_order().empty());
}

TEST(ini_file, parse_reads_item_lines)
{
	// One item line and what it must yield. An empty messages field means the line must be read
	// without complaint.
	struct item_case {
		const char* line;
		const char* key;
		const char* value;
		const char* messages;
	};
	// After a value only ';' opens a comment: "//" stays part of the value. '#' ends the value
	// with a complaint but may stand inside a key, and only the first '=' separates, so "k = v =
	// w" gives "v = w".
	const item_case cases[] = {
		{"k = v", "k", "v", ""},
		{"k=v", "k", "v", ""},
		{"\t k \t=\t v \t", "k", "v", ""},
		{"k = v\r", "k", "v", ""},
		{"k = v   ; note", "k", "v", ""},
		{"k = v// not a comment", "k", "v// not a comment", ""},
		{"k = a b  c", "k", "a b  c", ""},
		{"k", "k", "", ""},
		{"k ; note", "k", "", ""},
		{"k =", "k", "", ""},
		{"k =   ; note", "k", "", ""},
		{"my key = v", "my key", "v", ""},
		{"k#x = v", "k#x", "v", ""},
		{"$k.x-y?:@\\_ = 1", "$k.x-y?:@\\_", "1", ""},
		{"k = v = w", "k", "v = w", ""},
		{"k = v # more", "k", "v", "ignoring trailing garbage at test.ltx:2\n"},
		{"k = v#", "k", "v", "ignoring trailing garbage at test.ltx:2\n"},
	};
	for (const item_case& c : cases) {
		SCOPED_TRACE(c.line);
		xr_ini_file ini;
		parse_result r = parse_capturing(ini, std::string("[s]\n") + c.line + "\n[t]\n");
		ASSERT_TRUE(r.ok);
		EXPECT_EQ(r.messages, c.messages);
		ASSERT_EQ(ini.find_section("s").items().size(), 1u);
		EXPECT_EQ(ini.find_section("s").items()[0].key, c.key);
		EXPECT_EQ(ini.get_value("s", c.key), c.value);
		EXPECT_TRUE(ini.find_section("t").items().empty());
	}
}

TEST(ini_file, parse_skips_lines_it_cannot_read)
{
	// A text that parses despite unreadable lines. An empty items_of_s stands both for a section
	// [s] without items and for no [s] at all.
	struct line_case {
		const char* text;
		const char* messages;
		strings items_of_s;
	};
	// An unreadable line costs only itself: in "[s] junk" the header still counts and "k = 1"
	// after it is kept. An #include below a section header is also just an ignored line, not a
	// directive.
	const line_case cases[] = {
		{"; only\n// comments\n   ; indented\n\r\n\n", "", {}},
		{"", "", {}},
		{"[s]\n= v\nk = 1\n", "ignoring trailing garbage at test.ltx:2\n", {"k=1"}},
		{"[s]\n\"q\" = v\n", "ignoring trailing garbage at test.ltx:2\n", {}},
		{"[s]\n#include \"x.ltx\"\n", "ignoring trailing garbage at test.ltx:2\n", {}},
		{"[s] junk\nk = 1\n", "ignoring trailing garbage at test.ltx:1\n", {"k=1"}},
		{"[s] ; note\n  // note\nk = 1", "", {"k=1"}},
		{"[s]\r\nk = 1\r\n\r\nj = 2\r\n", "", {"j=2", "k=1"}},
		{"[ s ]\n", "", {}},
		{"\n\n[s]\n\n= a\n", "ignoring trailing garbage at test.ltx:5\n", {}},
	};
	for (const line_case& c : cases) {
		SCOPED_TRACE(c.text);
		xr_ini_file ini;
		parse_result r = parse_capturing(ini, c.text);
		ASSERT_TRUE(r.ok);
		EXPECT_EQ(r.messages, c.messages);
		// Looking up a missing section is fatal, so cases without [s] must leave here. If [s]
		// exists, its empty list is still compared.
		if (c.items_of_s.empty() && !ini.has_section("s"))
			continue;
		EXPECT_EQ(item_lines(ini.find_section("s")), c.items_of_s);
	}
	xr_ini_file comments_only;
	ASSERT_TRUE(parse_text(comments_only, "; only\n// comments\n"));
	EXPECT_TRUE(comments_only.sections().empty());
}

TEST(ini_file, parse_inherits_parents_in_order_and_lets_own_items_win)
{
	xr_ini_file ini;
	// Parents apply from left to right. [c] takes "k=from_a" from a, then b's value under a's
	// spelling: "k=from_b". [d] lists them the other way round and gets "K=from_a". [f] names
	// itself, which is accepted and adds nothing.
	ASSERT_TRUE(parse_text(ini,
		"[a]\nk = from_a\nx = a\n"
		"[b]\nK = from_b\ny = b\n"
		"[c]:a, b\nz = c\n"
		"[d] : b ,a\n"
		"[e]:a,b\nk = own\n"
		"[f]:f\nk = 1\n"));
	EXPECT_EQ(item_lines(ini.find_section("c")), (strings{"k=from_b", "x=a", "y=b", "z=c"}));
	EXPECT_EQ(item_lines(ini.find_section("d")), (strings{"K=from_a", "x=a", "y=b"}));
	EXPECT_EQ(item_lines(ini.find_section("e")), (strings{"k=own", "x=a", "y=b"}));
	EXPECT_EQ(item_lines(ini.find_section("f")), (strings{"k=1"}));
	// Parents are copied, not shared.
	EXPECT_EQ(item_lines(ini.find_section("a")), (strings{"k=from_a", "x=a"}));
}

// The items of each section as the text defines them, worked out by copying: a section starts with
// a copy of its first parent's items, takes each later parent's values over them and its own last;
// a key keeps the spelling it first had.
class flattened_reading {
public:
	// Parents must have been added and not yet forgotten, as at() throws otherwise, and each own
	// line must contain '='. Own lines are applied after the parents so that they win.
	void add_section(const std::string& name, const std::vector<std::string>& parents, const strings& own_lines)
	{
		std::vector<xr_ini_item> items;
		for (const std::string& parent : parents)
			for (const xr_ini_item& item : sections_.at(parent))
				set(items, item.key, item.value);
		for (const std::string& line : own_lines) {
			const size_t eq = line.find('=');
			set(items, line.substr(0, eq), line.substr(eq + 1));
		}
		sections_[name] = std::move(items);
	}
	// The reference stays valid while other sections are added or forgotten, since map nodes do
	// not move; it ends when this section is forgotten.
	const std::vector<xr_ini_item>& items(const std::string& section) const { return sections_.at(section); }
	// Drops a section no later section names, to keep the reading small.
	void forget(const std::string& section) { sections_.erase(section); }

private:
	// Keeps items sorted without regard to case. The search stops at the first key not below the
	// new one: an equal key only has its value replaced, otherwise that is the place to insert,
	// which is the end for the greatest key.
	static void set(std::vector<xr_ini_item>& items, const std::string& key, const std::string& value)
	{
		auto it = std::find_if(items.begin(), items.end(), [&](const xr_ini_item& i) { return xr_stricmp(i.key, key) >= 0; });
		if (it != items.end() && xr_stricmp(it->key, key) == 0)
			it->value = value;
		else
			items.insert(it, {key, value});
	}
	std::map<std::string, std::vector<xr_ini_item>> sections_;
};

// Thousands of sections, each inheriting the one before (every 50th also one further back), with
// keys overridden, added and spelt in other cases: every item list and look-up is the copied one.
TEST(ini_file, inheritance_chains_read_as_if_every_inherited_item_were_copied)
{
	// k_back is both the distance of the second parent and the number of earlier sections compared
	// at each check, so the copied reading has to hold k_back + 1 sections.
	constexpr int k_sections = 3000;
	constexpr int k_back = 7;
	std::string text;
	flattened_reading expected;
	for (int i = 0; i < k_sections; ++i) {
		std::vector<std::string> parents;
		if (i > 0)
			parents.push_back("s" + std::to_string(i - 1));
		// The further parent comes second, so its older values return. At i = 50, s49 has k7=v44
		// from s44, but s43 still has k7=v7, and s50 ends up with v7.
		if (i >= k_back && i % 50 == 0)
			parents.push_back("s" + std::to_string(i - k_back));
		// Only 37 different numbers occur, so later sections override earlier ones, often in
		// another case: s0 writes "K0=v0" and s37 writes "k0=v37", which must read as "K0=v37".
		strings own = {(i % 3 ? "k" : "K") + std::to_string(i % 37) + "=v" + std::to_string(i)};
		// A key not seen before, which makes the inherited lists grow along the chain.
		if (i % 4 == 0)
			own.push_back("own" + std::to_string(i) + "=o");
		// When i is a multiple of 44 this overrides an inherited key in other case: s44 writes
		// OWN40, which s40 added as own40. For other multiples of 11 it adds a new key, as OWN7 in
		// s11.
		if (i % 11 == 0)
			own.push_back("OWN" + std::to_string(i - 4) + "=again" + std::to_string(i));
		text += "[s" + std::to_string(i) + "]";
		for (size_t p = 0; p < parents.size(); ++p)
			text += (p ? ", " : " : ") + parents[p];
		text += "\n";
		for (const std::string& line : own)
			text += line.substr(0, line.find('=')) + " = " + line.substr(line.find('=') + 1) + "\n";
		expected.add_section("s" + std::to_string(i), parents, own);
		// At i = 8 this drops s0 and leaves s1 to s8. The next section needs at most the one
		// before it and the one k_back before it, both of which are still held.
		if (i >= k_back + 1)
			expected.forget("s" + std::to_string(i - k_back - 1));

		// The text so far is read now and then, and its last sections compared with the copies.
		if (i < 2 * k_back || (i + 1 < k_sections && i % 500 != 0))
			continue;
		// A new object each time, because the text is read again from its start and repeated
		// sections would fail as duplicates.
		xr_ini_file ini;
		ASSERT_TRUE(parse_text(ini, text));
		for (int j = std::max(0, i - k_back); j <= i; ++j) {
			const std::string name = "s" + std::to_string(j);
			SCOPED_TRACE(name);
			const std::vector<xr_ini_item> got = ini.find_section(name).items();
			const std::vector<xr_ini_item>& want = expected.items(name);
			ASSERT_EQ(got.size(), want.size());
			for (size_t n = 0; n < want.size(); ++n) {
				EXPECT_EQ(got[n].key, want[n].key);
				EXPECT_EQ(got[n].value, want[n].value);
				// Look-up by key is tried on every seventh item as well, since it has to agree
				// with the list.
				if (n % 7 == 0)
					EXPECT_EQ(ini.get_value(name, want[n].key), want[n].value);
			}
			// The number j + 1 first appears in a section after this one, so the key must be
			// absent. find_value answers that with null, where get_value would be fatal.
			EXPECT_EQ(ini.find_section(name).find_value("own" + std::to_string(j + 1)), nullptr);
		}
	}
}

TEST(ini_file, parse_keeps_section_when_parent_is_missing)
{
	xr_ini_file ini;
	// An empty name after a trailing comma counts as a missing parent. What was inherited before
	// the bad name stays: [d] keeps k from a, while [c] stops at "nope" and never reaches a.
	parse_result r = parse_capturing(ini, "[a]\nk = 1\n[c]:nope, a\nz = 1\n[d]:a,\n");
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(r.messages, "bad section reference 'nope' at test.ltx:3\nbad section reference '' at test.ltx:5\n");
	// The rest of the list after the bad name is ignored.
	EXPECT_EQ(item_lines(ini.find_section("c")), (strings{"z=1"}));
	EXPECT_EQ(item_lines(ini.find_section("d")), (strings{"k=1"}));
}

TEST(ini_file, parse_fails_on_bad_headers_and_directives)
{
	struct failure_case {
		const char* text;
		const char* messages;
	};
	// A directive's name is read directly after '#' and in exact case, so "# include" reports an
	// empty name, hence the two blanks. A missing opening quote is a bad directive; a fault in the
	// quoted path is a bad include. A duplicate is reported with the spelling and line of the
	// second header.
	const failure_case cases[] = {
		{"[]\n", "bad section header at test.ltx:1\n"},
		{"[  ]\n", "bad section header at test.ltx:1\n"},
		{"[a\n", "bad section header at test.ltx:1\n"},
		{"[a", "bad section header at test.ltx:1\n"},
		{"[a ; x]\n", "bad section header at test.ltx:1\n"},
		{"[a b]\n", "bad section header at test.ltx:1\n"},
		{"[a/b]\n", "bad section header at test.ltx:1\n"},
		{"\n[a]\nk = 1\n[b]\n[A]\n", "duplicate section A at test.ltx:5\n"},
		{"#inclde \"x.ltx\"\n", "bad directive inclde at test.ltx:1\n"},
		{"#INCLUDE \"x.ltx\"\n", "bad directive INCLUDE at test.ltx:1\n"},
		{"# include \"x.ltx\"\n", "bad directive  at test.ltx:1\n"},
		{"#include x.ltx\n", "bad directive include at test.ltx:1\n"},
		{"#include\n", "bad directive include at test.ltx:1\n"},
		{"; c\n#include \"\"\n", "bad include at test.ltx:2\n"},
		{"#include \"x.ltx\n", "bad include at test.ltx:1\n"},
		{"#include \"x y.ltx\"\n", "bad include at test.ltx:1\n"},
	};
	for (const failure_case& c : cases) {
		SCOPED_TRACE(c.text);
		xr_ini_file ini;
		parse_result r = parse_capturing(ini, c.text);
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.messages, c.messages);
	}
}

TEST(ini_file, messages_name_the_file_in_lower_case_without_folder)
{
	// The name is cut after the last backslash, slash or colon and put in lower case. A name with
	// none of these, such as "embedded", passes whole.
	const std::pair<const char*, const char*> cases[] = {
		{"Config\\Sub\\System.LTX", "bad section header at system.ltx:1\n"},
		{"/tmp/Some.Dir/Game.Ltx", "bad section header at game.ltx:1\n"},
		{"c:Level.ltx", "bad section header at level.ltx:1\n"},
		{"embedded", "bad section header at embedded:1\n"},
	};
	for (const auto& [name, messages] : cases) {
		xr_ini_file ini;
		EXPECT_EQ(parse_capturing(ini, "[", name).messages, messages);
	}
}

TEST(ini_file, read_bool_accepts_true_on_yes_and_one)
{
	xr_ini_file ini;
	// Only the whole words count, in any case: "01", "1.0", "y" and "yess" are false. "j" has no
	// value but does exist, so it reads as false instead of being fatal.
	ASSERT_TRUE(parse_text(ini,
		"[s]\na = true\nb = TRUE\nc = On\nd = yes\ne = 1\n"
		"f = 0\ng = false\nh = 01\ni = 1.0\nj\nk = y\nl = yess\n"));
	for (const char* key : {"a", "b", "c", "d", "e"})
		EXPECT_TRUE(ini.read_bool("s", key)) << key;
	for (const char* key : {"f", "g", "h", "i", "j", "k", "l"})
		EXPECT_FALSE(ini.read_bool("s", key)) << key;
}

TEST(ini_file, clear_removes_all_sections)
{
	xr_ini_file ini;
	ASSERT_TRUE(parse_text(ini, "[a]\n[b]\n"));
	ini.clear();
	EXPECT_TRUE(ini.sections().empty());
	EXPECT_FALSE(ini.has_section("a"));
	// A second parse into the same object adds to what is there.
	ASSERT_TRUE(parse_text(ini, "[a]\n"));
	// No clear comes between these two parses, so both sections must be there afterwards.
	ASSERT_TRUE(parse_text(ini, "[b]\n"));
	EXPECT_EQ(section_names(ini), (strings{"a", "b"}));
}

using ini_file_death_test = testing::Test;

TEST_F(ini_file_death_test, item_before_any_section_is_fatal)
{
	xr_ini_file ini;
	EXPECT_DEATH(parse_text(ini, "; c\nk = v\n[s]\n"),
		"item without section at test.ltx:2\n\\[bug\\] unexpected code path at xr_ini_file:[0-9]+\n");
}

TEST_F(ini_file_death_test, names_longer_than_255_characters_are_fatal)
{
	const std::string longest(255, 'n');
	const std::string too_long(256, 'n');
	// Anchored at both ends so that nothing else may be written before or after the two lines. The
	// source line is left open as a number, so edits to the parser do not break the test.
	const std::string fatal =
		"^a name longer than 255 characters at test\\.ltx:1\n\\[bug\\] unexpected code path at xr_ini_file:[0-9]+\n$";

	xr_ini_file ini;
	// Exactly 255 characters must pass, both as a section name and as a parent; one more is tried
	// below in each place, and in an include path.
	ASSERT_TRUE(parse_text(ini, "[" + longest + "]\n[s]:" + longest + "\n"));
	EXPECT_TRUE(ini.has_section(longest));
	EXPECT_DEATH(parse_text(ini, "[" + too_long + "]\n"), fatal);
	EXPECT_DEATH(parse_text(ini, "[s2]:" + too_long + "\n"), fatal);
	EXPECT_DEATH(parse_text(ini, "#include \"" + too_long + "\"\n"), fatal);
	// Keys and values have no such limit.
	ASSERT_TRUE(parse_text(ini, "[t]\n" + too_long + " = " + too_long + "\n"));
	EXPECT_EQ(ini.get_value("t", too_long), too_long);
}

TEST_F(ini_file_death_test, missing_section_or_item_in_look_up_is_fatal)
{
	xr_ini_file ini;
	ASSERT_TRUE(parse_text(ini, "[s]\nk = v\n"));
	// The section is looked up before the item, so a missing section is reported even when a key
	// was asked for. read_bool fails with the same item message as get_value.
	EXPECT_DEATH(ini.find_section("nope"), "^can't find section nope\n\\[bug\\] unexpected code path at xr_ini_file:[0-9]+\n$");
	EXPECT_DEATH(ini.get_value("nope", "k"), "^can't find section nope\n\\[bug\\]");
	EXPECT_DEATH(ini.get_value("s", "key"),
		"^can't find item key in section s\n\\[bug\\] unexpected code path at xr_ini_file:[0-9]+\n$");
	EXPECT_DEATH(ini.read_bool("s", "key"), "^can't find item key in section s\n");
}

TEST(level_ltx, load_text_keeps_text_and_parses_it_as_embedded)
{
	const std::string good = "[level_map]\ntexture = map_a ; note\n";
	xr_temp_reader good_reader(std::vector<uint8_t>(good.begin(), good.end()));
	xr_level_ltx level;
	level.load_text(good_reader);
	EXPECT_EQ(level.text(), good);
	EXPECT_EQ(level.ini().get_value("LEVEL_MAP", "texture"), "map_a");

	// The first header is well formed and the second lacks its bracket, so the failure comes after
	// a section has already been read.
	const std::string bad = "[ok]\n[broken\n";
	xr_temp_reader bad_reader(std::vector<uint8_t>(bad.begin(), bad.end()));
	xr_level_ltx broken;
	testing::internal::CaptureStderr();
	broken.load_text(bad_reader);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad section header at embedded:2\n");
	EXPECT_EQ(broken.text(), bad);
	// The section [ok] read before the failure is gone too, while text() above still returns the
	// full input.
	EXPECT_TRUE(broken.ini().sections().empty());
}

// Editors put a byte-order mark before a UTF-8 text: skipped where a text starts, and only there.
TEST(ini_file, a_byte_order_mark_before_the_text_is_skipped)
{
	const std::string mark = "\xEF\xBB\xBF";
	xr_ini_file ini;
	parse_result r = parse_capturing(ini, mark + "[s]\nk = 1\n");
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(r.messages, "");
	EXPECT_EQ(ini.get_value("s", "k"), "1");

	xr_ini_file mark_alone;
	EXPECT_TRUE(parse_capturing(mark_alone, mark).ok);
	EXPECT_TRUE(mark_alone.sections().empty());

	// Further down, the mark is an unreadable start of a line: the line is reported and dropped,
	// so k does not exist.
	xr_ini_file later;
	r = parse_capturing(later, "[s]\n" + mark + "k = 1\n");
	EXPECT_EQ(r.messages, "ignoring trailing garbage at test.ltx:2\n");
	EXPECT_EQ(later.find_section("s").find_value("k"), nullptr);

	const std::string text = mark + "[level_map]\ntexture = map_b\n";
	xr_temp_reader reader(std::vector<uint8_t>(text.begin(), text.end()));
	xr_level_ltx level;
	level.load_text(reader);
	// The mark is skipped only for parsing; the kept text still begins with it.
	EXPECT_EQ(level.text(), text);
	EXPECT_EQ(level.ini().get_value("level_map", "texture"), "map_b");
}

// Files in a fresh folder under the test temp folder; paths are handed over with backslashes,
// as the rest of the program spells them.
class ini_include_test : public testing::Test {
protected:
	// The folder carries the test's name, so tests of this fixture do not share files. It is
	// emptied first because an interrupted run may have left one behind. Creating "sub" also
	// creates root_.
	void SetUp() override
	{
		const auto* info = testing::UnitTest::GetInstance()->current_test_info();
		root_ = std::filesystem::path(testing::TempDir()) / (std::string("ini_include_") + info->name());
		std::filesystem::remove_all(root_);
		std::filesystem::create_directories(root_ / "sub");
	}
	// remove_all deletes a symbolic link itself and does not follow it, which matters for the test
	// that links back to root_.
	void TearDown() override { std::filesystem::remove_all(root_); }

	void write(const std::string& relative, const std::string& text)
	{
		// Binary mode keeps line ends and byte-order marks as given. The temporary stream closes
		// at the end of the statement, so the file is complete before a parse opens it.
		std::ofstream(root_ / relative, std::ios::binary) << text;
	}
	// The folder in the program's spelling, ending with a backslash.
	std::string folder() const
	{
		// Expected messages are built from this string, so it must match the path handed to the
		// parser character by character.
		std::string s = root_.string() + "\\";
		for (char& c : s)
			if (c == '/')
				c = '\\';
		return s;
	}
	// Like parse_capturing, but for a file in the test folder, opened through the program's file
	// system object. The full backslash path passed here is what include paths are expected to
	// extend.
	parse_result parse_file(xr_ini_file& ini, const std::string& name)
	{
		testing::internal::CaptureStderr();
		const xr_file_system& fs = xr_file_system::instance();
		bool ok = ini.parse_file(folder() + name, [&fs](const std::string& path) { return fs.open_reader(path); });
		return {ok, testing::internal::GetCapturedStderr()};
	}

	std::filesystem::path root_;
};

TEST_F(ini_include_test, parse_file_reads_includes_relative_to_including_file)
{
	// The folder keeps its case, so "Sub" is found on a file system that tells cases apart.
	std::filesystem::create_directories(root_ / "Sub");
	write("main.ltx", "; top\n#include \"base.ltx\"\n#include \"Sub\\inner.ltx\" ; note\n[main]:base, inner\nk = main\n");
	write("base.ltx", "[base]\nk = base\nj = base\n");
	write("Sub/inner.ltx", "#include \"deeper.ltx\"\n[inner]:deeper\nj = inner\n");
	write("Sub/deeper.ltx", "[deeper]\nd = deeper\n");
	xr_ini_file ini;
	parse_result r = parse_file(ini, "main.ltx");
	ASSERT_TRUE(r.ok) << r.messages;
	EXPECT_EQ(r.messages, "");
	EXPECT_EQ(section_names(ini), (strings{"base", "deeper", "inner", "main"}));
	// From base come k and j, then inner brings d, which it has from deeper, and overrides j;
	// main's own k comes last. That deeper.ltx is found at all shows that its path is taken from
	// Sub, not from the main folder.
	EXPECT_EQ(item_lines(ini.find_section("main")), (strings{"d=deeper", "j=inner", "k=main"}));
}

TEST_F(ini_include_test, files_and_their_includes_may_start_with_a_byte_order_mark)
{
	write("system.ltx", "\xEF\xBB\xBF#include \"part.ltx\"\n[main]:p\nk = main\n");
	write("part.ltx", "\xEF\xBB\xBF[p]\nk = p\nj = p\n");
	xr_ini_file ini;
	parse_result r = parse_file(ini, "system.ltx");
	ASSERT_TRUE(r.ok) << r.messages;
	EXPECT_EQ(r.messages, "");
	EXPECT_EQ(item_lines(ini.find_section("main")), (strings{"j=p", "k=main"}));
}

TEST_F(ini_include_test, messages_of_included_file_name_that_file)
{
	write("main.ltx", "#include \"Part.LTX\"\n[main]\n");
	write("Part.LTX", "[p]\n\nk = v # x\n[p]\n");
	xr_ini_file ini;
	parse_result r = parse_file(ini, "main.ltx");
	EXPECT_FALSE(r.ok);
	// Messages run from the innermost file outwards. Positions use the short lower-case name,
	// while "can't parse" gives the full path in the spelling of the include.
	EXPECT_EQ(r.messages,
		"ignoring trailing garbage at part.ltx:3\nduplicate section p at part.ltx:4\ncan't parse " + folder() +
			"Part.LTX\n");
	EXPECT_TRUE(ini.sections().empty());
}

TEST_F(ini_include_test, parse_file_fails_on_missing_include_and_clears_sections)
{
	write("main.ltx", "#include \"gone.ltx\"\n[main]\n");
	xr_ini_file ini;
	// A section from an earlier parse, to show that a failed include empties the object completely
	// and not just of what this file added.
	ASSERT_TRUE(parse_text(ini, "[earlier]\n"));
	parse_result r = parse_file(ini, "main.ltx");
	EXPECT_FALSE(r.ok);
	EXPECT_EQ(r.messages, "can't include " + folder() + "gone.ltx\n");
	EXPECT_TRUE(ini.sections().empty());
}

TEST_F(ini_include_test, parse_file_fails_quietly_on_missing_file)
{
	xr_ini_file ini;
	ASSERT_TRUE(parse_text(ini, "[earlier]\n"));
	parse_result r = parse_file(ini, "nothing.ltx");
	EXPECT_FALSE(r.ok);
	EXPECT_EQ(r.messages, "");
	// Only a failed parse empties the object.
	EXPECT_TRUE(ini.has_section("earlier"));
}

TEST_F(ini_include_test, include_cycle_fails_as_failed_include)
{
	// File names use slashes because they are written to disk directly; the texts and messages use
	// the backslash spelling.
	struct cycle_case {
		const char* name;
		std::vector<std::pair<const char*, const char*>> files;
		std::string messages;
	};
	const std::string f = folder();
	// The file that closes the circle gets "can't include", then each including file reports the
	// one it included. Through two files: c refuses "..\a.ltx", b reports c, a reports b, and
	// nothing reports a itself, as it was opened directly.
	const cycle_case cases[] = {
		{"self", {{"a.ltx", "#include \"a.ltx\"\n[a]\n"}}, "can't include " + f + "a.ltx\n"},
		{"self in other case and spelling",
			{{"a.ltx", "#include \".\\sub\\..\\A.LTX\"\n[a]\n"}},
			"can't include " + f + ".\\sub\\..\\A.LTX\n"},
		{"through two files",
			{{"a.ltx", "#include \"b.ltx\"\n[a]\n"}, {"b.ltx", "#include \"sub\\c.ltx\"\n[b]\n"},
				{"sub/c.ltx", "#include \"..\\a.ltx\"\n[c]\n"}},
			"can't include " + f + "sub\\..\\a.ltx\ncan't parse " + f + "sub\\c.ltx\ncan't parse " + f + "b.ltx\n"},
	};
	for (const cycle_case& c : cases) {
		SCOPED_TRACE(c.name);
		for (const auto& [name, text] : c.files)
			write(name, text);
		xr_ini_file ini;
		parse_result r = parse_file(ini, "a.ltx");
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.messages, c.messages);
		EXPECT_TRUE(ini.sections().empty());
	}
}

TEST_F(ini_include_test, include_cycle_through_folder_link_stops_at_nesting_limit)
{
	if (!can_create_symlinks(root_))
		GTEST_SKIP() << "symbolic links cannot be created here";
	// Every round spells the path longer, so only the nesting limit can stop it.
	std::filesystem::create_directory_symlink(root_, root_ / "l");
	// Each inclusion is relative to the path used so far, so the same file is reached as
	// "l\a.ltx", then "l\l\a.ltx", and so on.
	write("a.ltx", "#include \"l\\a.ltx\"\n[a]\n");
	xr_ini_file ini;
	parse_result r = parse_file(ini, "a.ltx");
	EXPECT_FALSE(r.ok);
	std::string links;
	// The refused path has as many links as the limit allows levels. With a limit of 3 it would be
	// "l\l\l\a.ltx", followed by "can't parse" for the paths with two links and with one.
	for (size_t i = 0; i < xr_ini_file::k_max_include_depth; ++i)
		links += "l\\";
	std::string expected = "can't include " + folder() + links + "a.ltx\n";
	while (!links.empty()) {
		// Drops one "l\", two characters. The last round leaves no links and adds a line for the
		// outermost a.ltx, which is cut off again below.
		links.resize(links.size() - 2);
		expected += "can't parse " + folder() + links + "a.ltx\n";
	}
	// The outermost file is the one parse_file opened: it reports nothing of its own.
	expected.resize(expected.size() - ("can't parse " + folder() + "a.ltx\n").size());
	EXPECT_EQ(r.messages, expected);
	EXPECT_TRUE(ini.sections().empty());
}

TEST_F(ini_include_test, same_file_included_twice_is_a_duplicate_not_a_cycle)
{
	// d.ltx is finished when b.ltx ends, so reaching it again through c.ltx is allowed as an
	// include. It is the repeated [d] that fails, and the message says duplicate, not "can't
	// include".
	write("a.ltx", "#include \"b.ltx\"\n#include \"c.ltx\"\n[a]\n");
	write("b.ltx", "#include \"d.ltx\"\n[b]\n");
	write("c.ltx", "#include \"d.ltx\"\n[c]\n");
	write("d.ltx", "[d]\n");
	xr_ini_file ini;
	parse_result r = parse_file(ini, "a.ltx");
	EXPECT_FALSE(r.ok);
	EXPECT_EQ(r.messages, "duplicate section d at d.ltx:1\ncan't parse " + folder() + "d.ltx\ncan't parse " + folder() +
			"c.ltx\n");
}

} // namespace
