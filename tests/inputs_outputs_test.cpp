// Whatever way a run ends, the inputs are untouched, every merged file present is complete, and the
// log holds every line up to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using file_map = std::map<std::string, std::string>;

// What the tool printed, without the line a shell adds when the program it waited for aborts.
std::string console_of(const tool_run& run)
{
	// The search for the last line starts two characters from the end, to step over the closing
	// newline. For "x\nAborted\n" (10 characters) it starts at index 8 and finds the newline at 1,
	// so the text is cut to "x\n". Comparing seven characters also catches longer forms such as
	// "Aborted (core dumped)". Output of a single line has no earlier newline and is left alone.
	std::string err = run.err;
	size_t last = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
	if (run.aborted && last != std::string::npos && err.compare(last + 1, 7, "Aborted") == 0)
		err.resize(last + 1);
	return err;
}

// The log file ends its lines with CR LF while the captured console text has bare LF, so the
// console text is converted before the two are compared. The input must not hold CR LF already, or
// the CR would be doubled.
std::string with_crlf(const std::string& text)
{
	std::string converted;
	for (char c : text) {
		if (c == '\n')
			converted += '\r';
		converted += c;
	}
	return converted;
}

// The size must be below the file's current length: resize_file would otherwise pad the file with
// zeros instead of cutting it.
void cut_to(const fs::path& file, size_t size)
{
	fs::resize_file(file, size);
}

// One way a run can end. The test makes a fresh sample game, applies setup, runs the tool with the
// options added to the common ones, then compares how it ended with the last two fields.
struct run_case {
	const char* what;
	// Runs before the inputs are recorded, so the damage done here counts as part of the input the
	// tool must leave alone.
	std::function<void(const fs::path& levels)> setup;
	std::vector<std::string> options; // after -parent p -child c -x 14 -remove_fake
	int exit_status; // -1: aborted
	std::string last_line; // a prefix of the last console line
};

const std::vector<run_case>& run_cases()
{
	// The successful run has to stay first. Later cases are compared with its output, and with
	// nothing recorded they could match only the parent's files.
	static const std::vector<run_case> cases = {
		{"success", [](const fs::path&) {}, {}, 0, "done!"},
		{"child without level.cform", [](const fs::path& levels) { fs::remove(levels / "c" / "level.cform"); }, {}, -1,
			"can't load level.cform for child location"},
		{"damaged child level.ai", [](const fs::path& levels) { cut_to(levels / "c" / "level.ai", 30); }, {}, -1,
			"[bug] assertion failed at "},
		{"damaged parent level.spawn", [](const fs::path& levels) { cut_to(levels / "p" / "level.spawn", 100); }, {},
			-1, "[bug] assertion failed at "},
		{"damaged child level", [](const fs::path& levels) { cut_to(levels / "c" / "level", 40); }, {}, -1,
			"[bug] assertion failed at "},
		{"child with two case variants of level.cform", [](const fs::path& levels) {
			// The copy followed by the rename leaves two spellings, neither of them exactly
			// level.cform, so no exact match can settle which one is meant.
			fs::copy_file(levels / "c" / "level.cform", levels / "c" / "LEVEL.CFORM");
			fs::rename(levels / "c" / "level.cform", levels / "c" / "Level.cform");
		}, {}, -1, "ambiguous path \"levels/c/level.cform\": both \"levels/c/LEVEL.CFORM\" and "
			"\"levels/c/Level.cform\" match it ignoring letter case"},
		{"child without level.geom", [](const fs::path& levels) { fs::remove(levels / "c" / "level.geom"); }, {}, 1,
			"can't find geometry buffers!"},
		{"-out naming the parent", [](const fs::path&) {}, {"-out", "p"}, 1, "refusing -out \"p\": "},
		{"-out naming the child in another case", [](const fs::path&) {}, {"-out", "C"}, 1, "refusing -out \"C\": "},
		{"-ai it cannot write", [](const fs::path&) {}, {"-ai", "7"}, 1, "refusing -ai 7"},
		{"-out a link to the parent's folder", [](const fs::path& levels) {
			// A relative link target is resolved from the folder that holds the link, so
			// levels/new leads to levels/p. No -out is given here: "new" is the name the tool uses
			// by itself.
			fs::create_directory_symlink("p", levels / "new");
		}, {}, 1, "refusing -out \"new\": "},
		{"-out the folder a link of the child points to", [](const fs::path& levels) {
			// The child's files move to levels/real and levels/c becomes a link to it, so -child c
			// and -out real are the same folder under two names.
			fs::rename(levels / "c", levels / "real");
			fs::create_directory_symlink("real", levels / "c");
		}, {"-out", "real"}, 1, "refusing -out \"real\": "},
	};
	return cases;
}

// The names the tool gives to what it writes: level files, the manifest, textures, meshes.
bool is_level_output_name(const std::string& relative)
{
	static const std::set<std::string> level_files = {"level", "level.geom", "level.geomx", "level.cform", "level.ltx",
		"build.lights", "level.ai", "level.gct", "level.graph", "level.game", "level.details", "level.env_mod",
		"level.fog_vol", "level.hom", "level.som", "level.ps_static", "level.snd_static", "level.snd_env",
		"level.spawn", "level.wallmarks", "terrastitch.manifest", "terrain", "meshes"};
	if (level_files.count(relative))
		return true;
	auto ends_with = [&](const char* suffix) {
		std::string_view s(suffix);
		// The strict comparison rejects a name that is nothing but the suffix, such as ".dds".
		return relative.size() > s.size() && relative.compare(relative.size() - s.size(), s.size(), s) == 0;
	};
	// Textures are accepted only directly in the level folder: "lmap#1_1.dds" passes,
	// "meshes/a.dds" does not.
	bool texture = relative.find('/') == std::string::npos && ends_with(".dds");
	// Calling rfind with position 0 tries the match only at the start, which makes it a prefix
	// test.
	bool terrain = relative.rfind("terrain/", 0) == 0 && (ends_with(".dds") || ends_with(".thm"));
	bool mesh = relative.rfind("meshes/brkbl#", 0) == 0 && ends_with(".ogf");
	return texture || terrain || mesh;
}

} // namespace

TEST(inputs_outputs, every_run_leaves_inputs_whole_outputs_complete_and_the_log_full)
{
	const std::vector<std::string> common = {"-parent", "p", "-child", "c", "-x", "14", "-remove_fake"};
	file_map complete; // the merged folder of the successful run, which comes first
	for (const run_case& c : run_cases()) {
#ifdef _WIN32
		// That file system cannot hold two case variants, and links need a privilege there.
		const std::string what = c.what;
		// The skip goes by words in the case description, so a new case that needs links or two
		// case variants must say "link" or "case variants" there.
		if (what.find("case variants") != std::string::npos || what.find("link") != std::string::npos)
			continue;
#endif
		SCOPED_TRACE(c.what);
		temp_folder game;
		make_sample_game(game.path(), {"p", "c"});
		c.setup(game.path() / "levels");
		const std::vector<fs::path> outputs = {fs::path("levels") / "new", "logs"};
		// Taken after setup and before the run. The two output places are left out, since the tool
		// may write there without having changed an input.
		file_map inputs = snapshot(game.path(), outputs);

		std::vector<std::string> args = common;
		args.insert(args.end(), c.options.begin(), c.options.end());
		tool_run run = run_terrastitch(game.path(), args);
		std::string console = console_of(run);

		EXPECT_EQ(run.exit_status, c.exit_status) << console;
		EXPECT_EQ(run.aborted, c.exit_status == -1) << console;
		// Prefix match: the expected text may stop before details such as the place of a failed
		// assertion.
		EXPECT_EQ(last_line(console).rfind(c.last_line, 0), 0u) << last_line(console);
		EXPECT_TRUE(snapshot(game.path(), outputs) == inputs) << "an input changed";

		// Lines printed before this one reach the console alone, so the log is compared with the
		// console from here on. A run refused earlier never prints it, and must then not have
		// begun merging either.
		size_t log_start = console.find("log started (console and terrastitch.log)\n");
		if (log_start != std::string::npos)
			EXPECT_EQ(read_whole_file(game.path() / "logs" / "terrastitch.log"), with_crlf(console.substr(log_start)));
		else
			EXPECT_EQ(console.find("merging"), std::string::npos) << "every merge that got going logs to the file";

		file_map merged = snapshot(game.path() / "levels" / "new");
		if (c.exit_status == 0) {
			complete = merged;
			// Guards against an empty or nearly empty result, which would make the comparisons
			// below prove little.
			EXPECT_GT(complete.size(), 20u);
		}
		for (const auto& [name, bytes] : merged) {
			EXPECT_TRUE(is_level_output_name(name)) << "stray " << name;
			// Files written before a stop are the ones a complete run writes, or the parent's copied
			// through.
			auto whole = complete.find(name);
			bool as_complete = whole != complete.end() && whole->second == bytes;
			auto parents = inputs.find("levels/p/" + name);
			// Keys in inputs are relative to the game folder while those in merged are relative to
			// levels/new, hence the prefix in the lookup.
			bool as_parents = parents != inputs.end() && parents->second == bytes;
			EXPECT_TRUE(as_complete || as_parents) << name << " is neither the complete run's nor the parent's";
		}
	}
}

TEST(inputs_outputs, folders_named_in_other_letter_cases_merge_to_the_same_bytes)
{
#ifdef _WIN32
	GTEST_SKIP() << "the Windows file system matches letter case itself (and Wine keeps a folder's case when renamed)";
#endif
	// Both games come from the same generator, so the spelling of names is the one difference
	// between the two runs.
	temp_folder plain, renamed;
	make_sample_game(plain.path(), {"p", "c"});
	make_sample_game(renamed.path(), {"p", "c"});
	// As a copy made on a system that ignores case may name them; inner entries first.
	const std::pair<const char*, const char*> renames[] = {
		{"levels/p/level.geom", "Level.Geom"},
		{"levels/p/lmap#1_1.dds", "LMAP#1_1.DDS"},
		{"levels/p/level.ltx", "Level.LTX"},
		{"levels/p/meshes/brkbl#0.ogf", "Brkbl#0.ogf"},
		{"levels/c/level.ai", "LEVEL.AI"},
		{"levels/c/level", "LEVEL"},
		{"levels/c/lmap#1_1.dds", "LMAP#1_1.dds"},
		{"levels/c/lmap#2_2.dds", "LMAP#2_2.DDS"},
		{"levels/c/level_lods.dds", "Level_Lods.dds"},
		{"levels/c/build_details.dds", "BUILD_DETAILS.DDS"},
		{"levels/c/meshes/brkbl#1.ogf", "BRKBL#1.OGF"},
		{"levels/c/meshes", "Meshes"},
		{"levels/c/terrain/terrain_sample2.dds", "Terrain_Sample2.DDS"},
		{"levels/c/terrain", "TERRAIN"},
		{"levels/c", "C"},
		{"levels", "Levels"},
		{"config/system.ltx", "System.ltx"},
		{"config", "Config"},
		{"data/gamemtl.xr", "GameMtl.XR"},
		{"logs", "Logs"},
	};
	// Each path uses the original spelling of its parent folders, so a folder can be renamed only
	// after what is inside it: terrain_sample2.dds, then terrain, then levels/c, then levels.
	for (const auto& [path, name] : renames) {
		fs::path from = renamed.path() / path;
		ASSERT_TRUE(fs::exists(from)) << path;
		fs::rename(from, from.parent_path() / name);
	}
	// The tool is expected to write inside the folders as they are now spelled, Levels and Logs,
	// so those are the places to leave out.
	const std::vector<fs::path> outputs = {fs::path("Levels") / "new", "Logs"};
	file_map inputs = snapshot(renamed.path(), outputs);

	// The arguments still say "c" although the folder is now "C", so the tool must find it
	// ignoring case.
	const std::vector<std::string> args = {"-parent", "p", "-child", "c", "-x", "14", "-remove_fake"};
	tool_run plain_run = run_terrastitch(plain.path(), args);
	ASSERT_EQ(plain_run.exit_status, 0) << plain_run.err;
	tool_run renamed_run = run_terrastitch(renamed.path(), args);
	ASSERT_EQ(renamed_run.exit_status, 0) << renamed_run.err;

	file_map expected = snapshot(plain.path() / "levels" / "new");
	EXPECT_GT(expected.size(), 20u);
	EXPECT_TRUE(snapshot(renamed.path() / "Levels" / "new") == expected) << "merged files differ";
	// Equal console text means that the messages do not depend on how names are spelled on disk.
	EXPECT_EQ(renamed_run.err, plain_run.err);
	EXPECT_EQ(read_whole_file(renamed.path() / "Logs" / "terrastitch.log"),
		read_whole_file(plain.path() / "logs" / "terrastitch.log"));
	// Nothing made beside the existing folders in their own case, and the inputs untouched.
	EXPECT_TRUE(snapshot(renamed.path(), outputs) == inputs);
}
