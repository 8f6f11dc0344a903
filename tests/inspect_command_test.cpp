/*
 * Runs the inspector as a command on generated game folders and checks its exit status, its text
 * and JSON output, and the map it draws. Exit 0 stands for a level with no failed check, 1 for a
 * failed check, and 2 for a command line or input the inspector cannot use. The merged_game tests
 * start from the same merge of two levels, while the other command tests build their own temporary
 * folder. Expected check names and counts come from level_checks(), linked into the test, so the
 * command's output is held against that table.
 */
#include <gtest/gtest.h>

#include "core/xr_platform.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "inspect/inspect_text.h"
#include "inspect/level_checks.h"
#include "tests/inspect_test_support.h"

namespace {

// Takes the count from the check table, so a new check needs no edit here. With 3 checks the line
// reads "3 checks: 3 passed, 0 failed, 0 skipped"; a single skipped check is enough to break the
// match.
std::string all_passed_line()
{
	const std::string n = std::to_string(level_checks().size());
	return n + " checks: " + n + " passed, 0 failed, 0 skipped\n";
}

// A game with two generated levels side by side, p and c, merged into m: the child moved by the
// parent's grid width, so the two AI maps meet along x.
class merged_game : public ::testing::Test {
protected:
	// A failed assertion here keeps the test body from running, so no test inspects a level m that
	// was not written.
	void SetUp() override
	{
		make_sample_game(game.path(), {"p", "c"});
		tool_run merge = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14", "-out", "m"});
		ASSERT_EQ(merge.exit_status, 0) << merge.err;
	}
	// GoogleTest builds a new fixture object for each test, so one test can delete files of m
	// without disturbing the others.
	temp_folder game;
};

TEST_F(merged_game, a_correct_merge_passes_every_check)
{
	tool_run run = run_terrastitch_inspect(game.path(), {"m"});
	EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
	// rfind with position 0 can match at the very start of the text alone, so this is a "starts
	// with" test.
	EXPECT_EQ(run.out.rfind("level folder " + xr_platform::native_path("levels/m") + "\n", 0), 0u) << run.out;
	EXPECT_NE(run.out.find(all_passed_line()), std::string::npos) << run.out;
	// The space after each name keeps "level.geom" from being satisfied by the level.geomx row,
	// and "level" by any of the others. The newline and two spaces in front tie the match to the
	// start of a row.
	for (const char* file : {"level ", "level.geom ", "level.geomx ", "level.cform ", "level.ai ", "level.graph ",
			 "level.gct ", "level.details ", "level.spawn ", "level.wallmarks "})
		EXPECT_NE(run.out.find(std::string("\n  ") + file), std::string::npos) << file;

	// Options follow the level name here and use the --name=value form; the JSON test puts them
	// first with the value as a separate word, so both spellings stay covered.
	tool_run with_map = run_terrastitch_inspect(game.path(), {"m", "--map=m.svg", "--parent=p"});
	EXPECT_EQ(with_map.exit_status, 0) << with_map.err;
	EXPECT_NE(with_map.out.find("\nmap written to m.svg: "), std::string::npos) << with_map.out;
	EXPECT_NE(with_map.out.find(" from the child), "), std::string::npos) << with_map.out;
	EXPECT_TRUE(std::filesystem::exists(game.path() / "m.svg"));
}

TEST_F(merged_game, json_holds_the_files_the_checks_and_the_map)
{
	tool_run run = run_terrastitch_inspect(game.path(), {"--json", "--map", "map.svg", "--parent", "p", "m"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	json_value doc;
	ASSERT_TRUE(parse_json(run.out, doc)) << run.out;
	ASSERT_EQ(doc.type, json_value::kind::object);
	EXPECT_EQ(doc["folder"].text, xr_platform::native_path("levels/m"));
	EXPECT_TRUE(doc["passed"].boolean);

	const json_value& files = doc["files"];
	ASSERT_EQ(files.type, json_value::kind::array);
	std::set<std::string> names;
	for (const json_value& f : files.items) {
		ASSERT_EQ(f.type, json_value::kind::object);
		names.insert(f["file"].text);
		// A null version is allowed, so readers of the JSON must not expect a number for every
		// file.
		EXPECT_TRUE(f["version"].type == json_value::kind::number || f["version"].type == json_value::kind::null);
		ASSERT_EQ(f["counts"].type, json_value::kind::object);
		for (const auto& [name, count] : f["counts"].members)
			EXPECT_EQ(count.type, json_value::kind::number) << name;
		// The box may be null too; when there is one, both corners carry three coordinates.
		if (f["box"].type != json_value::kind::null) {
			EXPECT_EQ(f["box"]["min"].items.size(), 3u);
			EXPECT_EQ(f["box"]["max"].items.size(), 3u);
		}
		EXPECT_EQ(f["note"].type, json_value::kind::string);
	}
	EXPECT_TRUE(names.count("level.ai") && names.count("level.gct") && names.count("level.spawn"));

	const json_value& checks = doc["checks"];
	// The sizes must agree before the loop, which uses one index for both lists and so also pins
	// the order of the checks.
	ASSERT_EQ(checks.items.size(), level_checks().size());
	for (size_t i = 0; i < checks.items.size(); ++i) {
		EXPECT_EQ(checks.items[i]["name"].text, level_checks()[i].name);
		EXPECT_EQ(checks.items[i]["status"].text, "passed");
		EXPECT_EQ(checks.items[i]["detail"].text, "");
	}

	// The merged map: the parent's nodes first, the child's after them, stitched along the border.
	const json_value& map = doc["map"];
	// child_nodes first receives the node count of the whole merged map, and the parent's share is
	// subtracted at the comparison: 1040 merged nodes with 720 from the parent would leave 320 for
	// the child.
	double parent_nodes = 0, child_nodes = 0;
	for (const json_value& f : files.items)
		if (f["file"].text == "level.ai")
			child_nodes = f["counts"]["nodes"].number;
	tool_run parent = run_terrastitch_inspect(game.path(), {"--json", "p"});
	json_value parent_doc;
	ASSERT_TRUE(parse_json(parent.out, parent_doc));
	for (const json_value& f : parent_doc["files"].items)
		if (f["file"].text == "level.ai")
			parent_nodes = f["counts"]["nodes"].number;
	// The count stays 0 if no level.ai entry was found, and the comparisons below would then prove
	// little.
	ASSERT_GT(parent_nodes, 0);
	EXPECT_EQ(map["file"].text, "map.svg");
	EXPECT_EQ(map["parent_nodes"].number, parent_nodes);
	EXPECT_EQ(map["child_nodes"].number, child_nodes - parent_nodes);
	EXPECT_GT(map["stitch_links"].number, 0);
	const std::string svg = read_whole_file(game.path() / "map.svg");
	EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
	EXPECT_NE(svg.find("id=\"stitch-links\""), std::string::npos);
	EXPECT_NE(svg.find("id=\"child-nodes\""), std::string::npos);
}

TEST_F(merged_game, a_failed_check_exits_1_and_names_the_record)
{
	// The merged level loses a lightmap file the shader list still names.
	std::filesystem::remove(game.path() / "levels" / "m" / "lmap#1_2.dds");
	tool_run run = run_terrastitch_inspect(game.path(), {"m"});
	EXPECT_EQ(run.exit_status, 1) << run.err;
	EXPECT_NE(run.out.find("  FAIL  lightmap_files: "), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("no lightmap file lmap#1_2.dds in the level folder"), std::string::npos) << run.out;
	// A failed check must still leave complete, parseable JSON on the output, with the same exit
	// status as the text form.
	tool_run json = run_terrastitch_inspect(game.path(), {"--json", "m"});
	EXPECT_EQ(json.exit_status, 1);
	json_value doc;
	ASSERT_TRUE(parse_json(json.out, doc));
	EXPECT_FALSE(doc["passed"].boolean);
}

TEST(inspect_command, a_level_name_and_a_folder_path_read_the_same_level)
{
	temp_folder game;
	make_sample_game(game.path(), {"lvl"});
	tool_run by_name = run_terrastitch_inspect(game.path(), {"lvl"});
	tool_run by_path = run_terrastitch_inspect(game.path(), {"levels/lvl"});
	EXPECT_EQ(by_name.exit_status, 0) << by_name.err;
	EXPECT_EQ(by_path.exit_status, 0) << by_path.err;
	// Compares from the first newline on, because the first line names the level folder and the
	// two runs were given it differently.
	EXPECT_EQ(by_name.out.substr(by_name.out.find('\n')), by_path.out.substr(by_path.out.find('\n')));
	// A path needs no description file; without one the spawn objects cannot be classed.
	tool_run outside = run_terrastitch_inspect(game.path() / "levels", {"lvl"});
	// A skipped check does not count as a failure, so the status stays 0.
	EXPECT_EQ(outside.exit_status, 0) << outside.err;
	EXPECT_NE(outside.out.find("skip  breakable_meshes"), std::string::npos) << outside.out;
}

TEST(inspect_command, usage_and_unreadable_input_exit_2)
{
	temp_folder game;
	make_sample_game(game.path(), {"lvl"});
	// One command line and the error it must give. usage_line tells mistakes in the words
	// themselves, which also print the usage, from well-formed calls that name a level that does
	// not exist.
	struct bad_call {
		std::vector<std::string> args;
		std::string message;
		bool usage_line;
	};
	const bad_call calls[] = {
		{{}, "no level folder given", true},
		{{"--colour", "lvl"}, "unknown option --colour", true},
		{{"lvl", "other"}, "one level folder only", true},
		{{"lvl", "--map"}, "--map needs a value", true},
		{{"--parent", "lvl", "lvl"}, "--parent only colours the map", true},
		{{"nowhere"}, "no level folder " + xr_platform::native_path("levels/nowhere"), false},
		{{"--map", "m.svg", "--parent", "nowhere", "lvl"}, "no level folder " + xr_platform::native_path("levels/nowhere"), false},
	};
	for (const bad_call& call : calls) {
		tool_run run = run_terrastitch_inspect(game.path(), call.args);
		EXPECT_EQ(run.exit_status, 2) << call.message;
		EXPECT_NE(run.err.find(std::string("terrastitch-inspect: ") + call.message), std::string::npos) << run.err;
		// Compares two booleans, so the usage must be present when expected and absent when not.
		EXPECT_EQ(run.err.find("usage: terrastitch-inspect") != std::string::npos, call.usage_line) << run.err;
		EXPECT_EQ(run.out, "");
	}

	// A name needs the description file to find the levels folder.
	tool_run no_description = run_terrastitch_inspect(game.path() / "config", {"lvl"});
	EXPECT_EQ(no_description.exit_status, 2);
	EXPECT_NE(no_description.err.find("no $game_levels$"), std::string::npos) << no_description.err;

	// Damaged data: the loader's report, then a line naming the file.
	const auto ai = game.path() / "levels" / "lvl" / "level.ai";
	// Cutting the file short keeps it present, which leads to the damaged data report and not to
	// one about a missing file.
	std::filesystem::resize_file(ai, 60);
	tool_run damaged = run_terrastitch_inspect(game.path(), {"lvl"});
	EXPECT_EQ(damaged.exit_status, 2);
	// This message spells the path with backslashes on every platform, unlike the folder messages
	// above, which go through native_path.
	EXPECT_NE(damaged.err.find("terrastitch-inspect: levels\\lvl\\level.ai: damaged data"), std::string::npos)
		<< damaged.err;
}

TEST(inspect_command, help_prints_the_usage_and_exits_0)
{
	// No game is generated here: help has to work without any level.
	temp_folder folder;
	tool_run run = run_terrastitch_inspect(folder.path(), {"--help"});
	EXPECT_EQ(run.exit_status, 0);
	EXPECT_EQ(run.out.rfind("usage: terrastitch-inspect [--json] [--map FILE.svg] [--parent PARENT_FOLDER] LEVEL_FOLDER\n", 0),
		0u);
	EXPECT_NE(run.out.find("Exit status: 0"), std::string::npos);
}

TEST(inspect_command, the_version_and_the_generators_help_exit_0_as_the_tools_do)
{
	temp_folder folder;
	// The inspector's version line is the tool's own.
	const tool_run tool = run_terrastitch(folder.path(), {"--version"});
	const tool_run inspector = run_terrastitch_inspect(folder.path(), {"--version"});
	EXPECT_EQ(inspector.exit_status, 0) << inspector.err;
	EXPECT_EQ(tool.exit_status, 0);
	EXPECT_EQ(inspector.out, tool.out);
	EXPECT_EQ(inspector.out.rfind("Terrastitch ", 0), 0u) << inspector.out;

	for (const char* help : {"-h", "--help"}) {
		const tool_run run = run_tool(TERRASTITCH_GENERATOR, folder.path(), {help});
		EXPECT_EQ(run.exit_status, 0) << help;
		EXPECT_EQ(run.out.rfind("usage: make_sample_level <game_folder> <level_name> <seed> <size>\n", 0), 0u) << run.out;
		EXPECT_NE(run.out.find("Exit status: 0"), std::string::npos) << run.out;
		EXPECT_EQ(run.err, "");
	}
	// Without its four words the generator still fails, with the usage line.
	const tool_run wrong = run_tool(TERRASTITCH_GENERATOR, folder.path(), {"only"});
	// The generator reports wrong usage with 1, where the inspector uses 2.
	EXPECT_EQ(wrong.exit_status, 1);
	EXPECT_EQ(wrong.err, "usage: make_sample_level <game_folder> <level_name> <seed> <size>\n");
	EXPECT_EQ(wrong.out, "");
}

TEST(inspect_text, json_strings_escape_what_json_requires)
{
	// Holds a quote, a backslash, a tab, a newline, a control byte and a byte above 127. The space
	// after \x01 also ends that escape, since a hex escape takes in all hex digits that follow it.
	const std::string raw = "a \"quoted\" back\\slash\ttab\nline\x01 \xe9";
	const std::string quoted = json_string(raw);
	EXPECT_EQ(quoted, "\"a \\\"quoted\\\" back\\\\slash\\ttab\\nline\\u0001 \\u00e9\"");
	json_value back;
	ASSERT_TRUE(parse_json(quoted, back));
	EXPECT_EQ(back.text, raw);
}

} // namespace

namespace {

// An allocation the system refuses ends in a message and exit 2, not in an uncaught exception: the
// class configuration the spawn file needs, three million sections, read under an address-space
// limit it cannot fit in.
TEST(inspect_memory, an_allocation_refused_is_reported_with_exit_2)
{
#if defined(_WIN32) || defined(TERRASTITCH_UNDER_SANITIZER)
	GTEST_SKIP() << "no address-space limit here (Windows has none for a process of its own; sanitizers need the room)";
#else
	temp_folder game;
	make_sample_game(game.path(), {"p"});
	const std::filesystem::path config = game.path() / "config" / "system.ltx";
	// The sections are added after the existing configuration, which keeps its own content.
	std::string text = read_whole_file(config);
	char header[16];
	for (int i = 0; i < 3000000; ++i) {
		// Seven digits hold every number up to 2999999, so the names are all different. A header
		// takes 11 characters and the terminator, 12 in all, which fits the 16-byte buffer; the
		// loop adds 33 million characters.
		std::snprintf(header, sizeof(header), "[s%07d]\n", i);
		text += header;
	}
	write_text_file(config, text);
	run_setup limited;
	// The shell's ulimit -v counts in units of 1024 bytes, so this allows about 195 MiB. The limit
	// is set in the shell that starts the inspector and leaves the test process itself alone.
	limited.posix_prefix = "ulimit -v 200000 && ";
	tool_run run = run_tool(TERRASTITCH_INSPECT_BINARY, game.path(), {"p"}, limited);
	// A failure prints at most the last 2000 characters of the error text. The size is compared
	// first because the unsigned subtraction would wrap on a shorter text: 5000 characters start
	// at 3000, 500 start at 0.
	EXPECT_EQ(run.exit_status, 2) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
	// The newline in front requires the message to begin a line of its own, after earlier output.
	EXPECT_NE(run.err.find("\nterrastitch-inspect: out of memory: the system refused an allocation while reading "
						   "levels\\p\\level.spawn\n"), std::string::npos) << run.err;
	EXPECT_EQ(run.out, "");
#endif
}

} // namespace
