// Files a level's data names that its folder lacks, merged by the tool on generated levels: each is
// left out with a warning, the run ends well, and every merged level file is the one the merge with
// the files present writes.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/xr_platform.h"
#include "merge/merge_steps.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using xr_platform::native_path;

// Every step's file and level.ltx, by name.
std::map<std::string, std::string> level_files(const fs::path& level)
{
	std::map<std::string, std::string> files;
	for (const merge_step_entry& step : merge_steps())
		files[step.file_name] = read_whole_file(level / step.file_name);
	files["level.ltx"] = read_whole_file(level / "level.ltx");
	return files;
}

struct printed {
	std::vector<std::string> warnings;
	std::string summary_warnings; // the summary's line of warnings
	std::string last;
};

printed lines_of(const std::string& err)
{
	printed lines;
	std::istringstream in(err);
	for (std::string line; std::getline(in, line);) {
		if (line.rfind("warning: ", 0) == 0)
			lines.warnings.push_back(line);
		if (line.rfind("  warnings ", 0) == 0)
			lines.summary_warnings = line;
		lines.last = line;
	}
	return lines;
}

class left_out_files_test : public testing::Test {
protected:
	void SetUp() override { make_sample_game(game.path(), {"p", "c"}); }
	fs::path level(const char* name) const { return game.path() / "levels" / name; }
	// At a shift that lines the AI maps up, so no other warning comes.
	tool_run merge_into(const char* out)
	{
		return run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14", "-out", out});
	}

	temp_folder game;
};

} // namespace

TEST_F(left_out_files_test, level_lacking_a_detail_texture_a_lightmap_and_a_mesh_merges_as_with_them)
{
	const tool_run whole = merge_into("whole");
	ASSERT_EQ(whole.exit_status, 0) << whole.err;
	for (const char* file : {"build_details.dds", "lmap#2_1.dds", "lmap#2_2.dds", "meshes/brkbl#0.ogf"})
		ASSERT_TRUE(fs::remove(level("c") / file)) << file;

	const tool_run run = merge_into("lacking");
	ASSERT_EQ(run.exit_status, 0) << run.err;
	const printed lines = lines_of(run.err);
	EXPECT_EQ(lines.last, "done!");
	EXPECT_EQ(lines.warnings, (std::vector<std::string>{
		"warning: child's lightmap lmap#2 is missing: lmap#3 after it is left out of the merged level",
		"warning: child's level.details names build_details.dds, which is not in \"" + native_path("levels/c") +
			"\": left out of the merged level",
		"warning: child's breakable mesh brkbl#0.ogf is missing: brkbl#1.ogf, brkbl#2.ogf, brkbl#3.ogf after it are "
		"left out of the merged level"}));
	EXPECT_EQ(lines.summary_warnings, "  warnings          3");
	EXPECT_EQ(run.err.find("[bug]"), std::string::npos) << run.err;

	EXPECT_TRUE(level_files(level("lacking")) == level_files(level("whole")));
	// What is missing is the detail texture, the child's lightmaps 2 and 3 and its four meshes.
	std::map<std::string, std::string> left_out = snapshot(level("whole"));
	for (const auto& [name, bytes] : snapshot(level("lacking")))
		left_out.erase(name);
	std::vector<std::string> names;
	for (const auto& [name, bytes] : left_out)
		names.push_back(name);
	EXPECT_EQ(names, (std::vector<std::string>{"build_details_c.dds", "lmap#5_1.dds", "lmap#5_2.dds", "lmap#6_1.dds",
		"lmap#6_2.dds", "meshes/brkbl#4.ogf", "meshes/brkbl#5.ogf", "meshes/brkbl#6.ogf", "meshes/brkbl#7.ogf"}));
}

// Ten lines a run, whichever step finds them (here ten in the level step, two in the details
// step), then one line counting the rest; every file left out is a warning of the summary.
TEST_F(left_out_files_test, lines_stop_at_ten_a_run_and_one_line_counts_the_rest)
{
	for (const char* name : {"p", "c"}) {
		fs::remove_all(level(name) / "terrain");
		for (const char* file : {"level_lods.dds", "build_details.dds"})
			ASSERT_TRUE(fs::remove(level(name) / file)) << file;
	}
	const tool_run run = merge_into("m");
	ASSERT_EQ(run.exit_status, 0) << run.err;
	const printed lines = lines_of(run.err);
	EXPECT_EQ(lines.last, "done!");
	ASSERT_EQ(lines.warnings.size(), 11u) << run.err;
	for (size_t i = 0; i < 10; ++i) {
		EXPECT_EQ(lines.warnings[i].rfind(i < 4 ? "warning: parent's level names " : i < 8 ? "warning: child's level names " :
			"warning: ", 0), 0u) << lines.warnings[i];
		EXPECT_NE(lines.warnings[i].find(": left out of the merged level"), std::string::npos) << lines.warnings[i];
	}
	EXPECT_EQ(lines.warnings[4], "warning: child's level names terrain_sample2.dds, which is not in \"" +
		native_path("levels/c/terrain") + "\": left out of the merged level");
	EXPECT_EQ(lines.warnings[9], "warning: child's level names level_lods.dds, which is not in \"" +
		native_path("levels/c") + "\": left out of the merged level");
	EXPECT_EQ(lines.warnings[10],
		"warning: 2 more files that the levels' data name are not in their folders: left out of the merged level");
	EXPECT_NE(run.err.find(lines.warnings[10] + "\nsummary\n"), std::string::npos) << run.err;
	EXPECT_EQ(lines.summary_warnings, "  warnings          12");
}
