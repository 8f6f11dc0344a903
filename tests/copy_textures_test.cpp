/*
 * Tests how the textures of two levels are brought into one destination folder: lightmaps are
 * renumbered, short LOD names take the level's name, terrain names are kept, and files that are
 * missing are reported and left out. Source files contain their own path, so reading a destination
 * file tells where it came from. Copies are staged in the shared file system object and appear in
 * the destination only at commit_copies, so a test commits before it looks there. The last tests
 * work on the copier and the staging directly, including the cleanup when the process stops.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/xr_log.h"

#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "render/xr_level_shaders.h"
#include "merge/copy_textures.h"
#include "merge/left_out_files.h"
#include "merge/step_facts.h"
#include "merge/texture_copier.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Three level folders under a temporary levels folder, with the driver's aliases.
class copy_textures_test : public testing::Test {
protected:
	void SetUp() override
	{
		use_level_folders(root.path());
	}

	// The content is the file's own level and name, such as "c/lmap#1_1.dds", which makes a
	// renamed copy traceable to its source.
	void put(const std::string& level, const std::string& name) { write_text_file(root.path() / level / name, level + "/" + name); }
	std::string dest(const std::string& name) { return read_whole_file(root.path() / "d" / name); }
	bool dest_has(const std::string& name) { return fs::exists(root.path() / "d" / name); }

	temp_folder root;
	step_facts facts;
	// Holds on to facts, which must therefore stay declared before it: members are built in
	// declaration order.
	left_out_files left_out{facts, xr_file_system::instance()};
};

xr_level_shaders shaders_with(std::initializer_list<std::pair<const char*, const char*>> textures)
{
	xr_level_shaders s;
	// Entry 0 is a blank one, so the first texture given lands at index 1; the tests index
	// textures accordingly.
	s.add("", "");
	for (auto& [texture, lightmap] : textures)
		s.add("def_shader", texture, lightmap);
	return s;
}

} // namespace

TEST_F(copy_textures_test, child_lightmaps_follow_parent_numbers)
{
	// Twelve pairs take the numbers into two digits, so a count or a comparison that works on
	// single characters would show.
	for (int n = 1; n <= 12; ++n) {
		put("p", "lmap#" + std::to_string(n) + "_1.dds");
		put("p", "lmap#" + std::to_string(n) + "_2.dds");
	}
	for (int n = 1; n <= 3; ++n) {
		put("c", "lmap#" + std::to_string(n) + "_1.dds");
		put("c", "lmap#" + std::to_string(n) + "_2.dds");
	}
	xr_level_shaders parent, child;
	copy_lightmaps(parent, child, left_out);
	xr_file_system::instance().commit_copies();
	EXPECT_EQ(parent.lmap_offset, 12u);
	EXPECT_EQ(child.lmap_offset, 3u);
	EXPECT_EQ(dest("lmap#12_2.dds"), "p/lmap#12_2.dds");
	// The child's number n becomes 12 + n: 1 becomes 13 and 3 becomes 15, so there is no 16.
	EXPECT_EQ(dest("lmap#13_1.dds"), "c/lmap#1_1.dds");
	EXPECT_EQ(dest("lmap#15_2.dds"), "c/lmap#3_2.dds");
	EXPECT_FALSE(dest_has("lmap#16_1.dds"));
}

TEST_F(copy_textures_test, lightmap_count_stops_at_first_gap_or_none)
{
	for (const char* name : {"lmap#1_1.dds", "lmap#1_2.dds", "lmap#2_1.dds", "lmap#2_2.dds", "lmap#4_1.dds", "lmap#4_2.dds"})
		put("p", name);
	// The child's folder exists but holds no lightmaps, which gives a count of 0.
	fs::create_directories(root.path() / "c");
	xr_level_shaders parent, child;
	copy_lightmaps(parent, child, left_out);
	xr_file_system::instance().commit_copies();
	// Number 3 is missing, so the count stops at 2 and the complete pair numbered 4 is not copied.
	EXPECT_EQ(parent.lmap_offset, 2u);
	EXPECT_EQ(child.lmap_offset, 0u);
	EXPECT_TRUE(dest_has("lmap#2_2.dds"));
	EXPECT_FALSE(dest_has("lmap#4_1.dds"));
	EXPECT_FALSE(dest_has("lmap#3_1.dds"));
}

TEST_F(copy_textures_test, short_lod_textures_take_level_name)
{
	put("p", "level_lods.dds");
	put("p", "level_lods_nm.dds");
	put("c", "level_lods.dds");
	put("c", "level_lods_nm.dds");
	put("c", "level_lods_outdoor.dds");
	xr_level_shaders parent = shaders_with({{"level_lods", ""}, {"level_lods", ""}});
	xr_level_shaders child = shaders_with({{"level_lods", ""}, {"level_lods_outdoor", ""}});
	copy_lod_textures(parent, child, "l01", "l02", left_out);
	xr_file_system::instance().commit_copies();
	EXPECT_EQ(parent.textures[1], "level_lods_l01");
	EXPECT_EQ(parent.textures[2], "level_lods_l01");
	EXPECT_EQ(child.textures[1], "level_lods_l02");
	// Only the bare name is extended; one that already has a suffix of its own is kept.
	EXPECT_EQ(child.textures[2], "level_lods_outdoor");
	EXPECT_EQ(dest("level_lods_l01.dds"), "p/level_lods.dds");
	// The level's name goes before the _nm ending, so the companion's name is still the texture's
	// name plus _nm.
	EXPECT_EQ(dest("level_lods_l01_nm.dds"), "p/level_lods_nm.dds");
	EXPECT_EQ(dest("level_lods_l02.dds"), "c/level_lods.dds");
	EXPECT_EQ(dest("level_lods_outdoor.dds"), "c/level_lods_outdoor.dds");
	EXPECT_FALSE(dest_has("level_lods.dds"));
}

TEST_F(copy_textures_test, terrain_textures_keep_names_even_when_only_child_has_them)
{
	for (const char* name : {"terrain_c.dds", "terrain_c.thm", "terrain_c_lm.dds", "terrain_c_lm.thm", "other.dds",
			 "other.thm"})
		put("c/terrain", name);
	xr_level_shaders parent = shaders_with({{"default", ""}});
	// Shader entries separate folders with a backslash, while the files are found and written
	// under a terrain subfolder.
	xr_level_shaders child = shaders_with({{"terrain\\terrain_c", "terrain\\terrain_c_lm"}, {"terrain\\other", ""}});
	copy_terrain_textures(parent, child, left_out);
	xr_file_system::instance().commit_copies();
	EXPECT_EQ(dest("terrain/terrain_c.dds"), "c/terrain/terrain_c.dds");
	EXPECT_EQ(dest("terrain/terrain_c.thm"), "c/terrain/terrain_c.thm");
	EXPECT_EQ(dest("terrain/terrain_c_lm.dds"), "c/terrain/terrain_c_lm.dds");
	EXPECT_EQ(dest("terrain/terrain_c_lm.thm"), "c/terrain/terrain_c_lm.thm");
	EXPECT_EQ(dest("terrain/other.thm"), "c/terrain/other.thm");
	// An entry without a lightmap names no lightmap file.
	EXPECT_FALSE(dest_has("terrain/.dds"));
}

// A texture or companion the level's folder lacks is left out with a line naming the level, the
// file whose data names it and the folder; the others are copied and the names are what they would be.
TEST_F(copy_textures_test, textures_a_folder_lacks_are_left_out_with_a_warning_each)
{
	put("c/terrain", "terrain_c.dds");
	put("c/terrain", "terrain_c.thm");
	put("c/terrain", "terrain_c_lm.dds");
	put("p", "lmap#1_1.dds");
	put("c", "lmap#1_1.dds");
	put("c", "lmap#1_2.dds");
	xr_level_shaders parent = shaders_with({{"default", ""}, {"level_lods", ""}});
	// Two entries name the missing companion: one line.
	xr_level_shaders child = shaders_with({{"terrain\\terrain_c", "terrain\\terrain_c_lm"},
		{"terrain\\terrain_c", "terrain\\terrain_c_lm"}});
	// The warnings print folders with the platform's own separators, so the expected text is
	// converted the same way.
	const std::string terrain_folder = xr_platform::native_path((root.path() / "c" / "terrain").string());
	const std::string parent_folder = xr_platform::native_path((root.path() / "p").string());

	testing::internal::CaptureStderr();
	const uint64_t copied = copy_terrain_textures(parent, child, left_out) + copy_lightmaps(parent, child, left_out) +
		copy_lod_textures(parent, child, "l01", "l02", left_out);
	xr_file_system::instance().commit_copies();
	// The parent's level_lods.dds gets one line; its _nm companion is absent too but isn't
	// reported.
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"warning: child's level names terrain_c_lm.thm, which is not in \"" + terrain_folder +
			"\": left out of the merged level\n"
		"warning: parent's level names lmap#1_2.dds, which is not in \"" + parent_folder +
			"\": left out of the merged level\n"
		"warning: parent's level names level_lods.dds, which is not in \"" + parent_folder +
			"\": left out of the merged level\n");
	EXPECT_EQ(facts.warnings, 3u);
	EXPECT_EQ(facts.left_out_shown, 3u);
	// Three terrain files, one lightmap half of the parent and two of the child: 3 + 1 + 2 = 6.
	EXPECT_EQ(copied, 6u);
	EXPECT_EQ(dest("terrain/terrain_c_lm.dds"), "c/terrain/terrain_c_lm.dds");
	EXPECT_FALSE(dest_has("terrain/terrain_c_lm.thm"));
	EXPECT_EQ(dest("lmap#1_1.dds"), "p/lmap#1_1.dds");
	EXPECT_FALSE(dest_has("lmap#1_2.dds"));
	EXPECT_EQ(dest("lmap#2_2.dds"), "c/lmap#1_2.dds");
	// The pair without its second half still counts, so the child's numbers stay where they were.
	EXPECT_EQ(parent.lmap_offset, 1u);
	// The entry is renamed although no file was there to copy, so the names don't depend on which
	// files exist.
	EXPECT_EQ(parent.textures[2], "level_lods_l01");
}

// The run prints ten such lines; the rest are counted in the facts, for one line after the steps.
TEST_F(copy_textures_test, lines_of_files_left_out_stop_at_the_runs_limit)
{
	xr_level_shaders parent = shaders_with({{"default", ""}});
	xr_level_shaders child;
	child.add("", "");
	// The child has no folder here, so each of the seven textures lacks both its .dds and its
	// .thm: 14 warnings. Ten lines cover t0 to t4, and the four files of t5 and t6 are only
	// counted.
	for (int i = 0; i < 7; ++i)
		child.add("def_shader", "terrain\\t" + std::to_string(i), "");
	testing::internal::CaptureStderr();
	copy_terrain_textures(parent, child, left_out);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 10) << err;
	EXPECT_NE(err.find("names t4.dds, "), std::string::npos) << err;
	EXPECT_EQ(err.find("names t5.dds, "), std::string::npos) << err;
	EXPECT_EQ(facts.warnings, 14u);
	EXPECT_EQ(facts.left_out_shown, 10u);
	EXPECT_EQ(facts.left_out_held_back, 4u);

	step_facts run_facts;
	// Adding facts must sum the count of lines held back, as a run adds up its steps: 4 + 4 gives
	// the 8 printed below.
	run_facts += facts;
	run_facts += facts;
	testing::internal::CaptureStderr();
	print_left_out_held_back(run_facts);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"warning: 8 more files that the levels' data name are not in their folders: left out of the merged level\n");
	testing::internal::CaptureStderr();
	// With nothing held back there must be no line at all, not one saying 0.
	print_left_out_held_back(step_facts{});
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A level's lightmaps are counted up to the first number missing; numbers after that gap are named.
TEST_F(copy_textures_test, lightmaps_after_a_gap_are_named_and_the_count_stays)
{
	struct gap_case {
		std::vector<std::string> files; // the child's, each with its second half
		uint64_t count;
		std::string warning; // empty: none
	};
	// The warning names the first three numbers past the gap and counts the rest: six files give
	// three names "and 3 more". LMAP#10 is among them, so case is ignored, and numbers are ordered
	// by value.
	const std::vector<gap_case> cases = {
		{{"lmap#1", "lmap#3", "lmap#4"}, 1,
			"warning: child's lightmap lmap#2 is missing: lmap#3, lmap#4 after it are left out of the merged level\n"},
		{{"lmap#1", "lmap#2", "lmap#4"}, 2,
			"warning: child's lightmap lmap#3 is missing: lmap#4 after it is left out of the merged level\n"},
		{{"lmap#2", "lmap#3", "lmap#4", "LMAP#10", "lmap#11", "lmap#12"}, 0,
			"warning: child's lightmap lmap#1 is missing: lmap#2, lmap#3, lmap#4 and 3 more after it are left out of "
			"the merged level\n"},
		// Names the count could never reach are no lightmaps of the level.
		{{"lmap#1", "lmap#03", "lmap#x", "lmap#"}, 1, ""},
		{{"lmap#1", "lmap#2"}, 2, ""},
	};
	for (const gap_case& c : cases) {
		SCOPED_TRACE(c.files.back());
		// Lightmaps of the previous case would otherwise fill or move the gap of this one.
		fs::remove_all(root.path() / "c");
		for (const std::string& file : c.files) {
			put("c", file + "_1.dds");
			put("c", file + "_2.dds");
		}
		xr_level_shaders parent, child;
		// Fresh facts for each case, so that the warning count below is this case's alone.
		step_facts gap_facts;
		left_out_files gaps(gap_facts, xr_file_system::instance());
		testing::internal::CaptureStderr();
		copy_lightmaps(parent, child, gaps);
		xr_file_system::instance().commit_copies();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
		EXPECT_EQ(gap_facts.warnings, c.warning.empty() ? 0u : 1u);
		EXPECT_EQ(child.lmap_offset, c.count);
	}
}

TEST_F(copy_textures_test, copier_skips_only_a_repeat_of_the_copy_its_destination_holds)
{
	put("p", "a.dds");
	put("p", "b.dds");
	texture_copier copier("$parent_level$", "parent", "level", left_out);
	xr_file_system& files = xr_file_system::instance();
	copier.copy("a.dds", "$dest_level$", "x.dds");
	files.commit_copies();
	// The file is removed behind the copier's back. That the repeat then leaves it missing shows
	// that the copier goes by its own memory of what it copied and doesn't look at the folder.
	fs::remove(root.path() / "d" / "x.dds");
	copier.copy("a.dds", "$dest_level$", "x.dds");
	files.commit_copies();
	EXPECT_FALSE(dest_has("x.dds")) << "a repeat of the copy last made there is skipped";
	// After b.dds has gone onto x.dds, copying a.dds there is no longer a repeat, though that pair
	// was copied before. Remembering pairs instead of the last source for each destination would
	// leave b.dds in place.
	copier.copy("b.dds", "$dest_level$", "x.dds");
	copier.copy("a.dds", "$dest_level$", "x.dds");
	files.commit_copies();
	EXPECT_EQ(dest("x.dds"), "p/a.dds");
	// The same source under another destination name is a copy of its own and must not be skipped.
	copier.copy("a.dds", "$dest_level$", "y.dds");
	files.commit_copies();
	EXPECT_EQ(dest("y.dds"), "p/a.dds");
}

TEST_F(copy_textures_test, staged_copies_appear_together_at_commit_the_last_onto_a_name_winning)
{
	put("p", "a.dds");
	put("p", "b.dds");
	xr_file_system& files = xr_file_system::instance();
	files.stage_resource_copy("$parent_level$", "a.dds", "$dest_level$", "x.dds");
	files.stage_resource_copy("$parent_level$", "b.dds", "$dest_level$", "y.dds");
	// Until the commit the final names don't exist, so a stop halfway can't leave a partly updated
	// set under them.
	EXPECT_FALSE(dest_has("x.dds"));
	EXPECT_FALSE(dest_has("y.dds"));
	files.stage_resource_copy("$parent_level$", "a.dds", "$dest_level$", "y.dds");
	files.commit_copies();
	EXPECT_EQ(dest("x.dds"), "p/a.dds");
	EXPECT_EQ(dest("y.dds"), "p/a.dds") << "the later copy onto a name replaces the earlier";
	std::vector<std::string> names;
	for (const auto& entry : fs::directory_iterator(root.path() / "d"))
		names.push_back(entry.path().filename().string());
	// Directory iteration has no fixed order, so the names are sorted before they are compared.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"x.dds", "y.dds"})) << "no temporary is left behind";
}

TEST_F(copy_textures_test, stop_while_copies_are_staged_removes_their_temporaries)
{
	put("p", "a.dds");
	xr_file_system& files = xr_file_system::instance();
	// The first copy is staged and the second then stops the process, because staging treats a
	// missing source as fatal, unlike the copier, which warns and goes on. The statement runs in a
	// child process, so this one carries on with nothing staged.
	EXPECT_DEATH(
		{
			files.stage_resource_copy("$parent_level$", "a.dds", "$dest_level$", "x.dds");
			files.stage_resource_copy("$parent_level$", "missing.dds", "$dest_level$", "y.dds");
		},
		"can't copy .*missing.dds");
	// The same must hold for a stop that has nothing to do with copying: here the fatal report
	// itself is raised while a copy is waiting.
	EXPECT_DEATH(
		{
			files.stage_resource_copy("$parent_level$", "a.dds", "$dest_level$", "x.dds");
			xr_fatal(k_assertion_failed);
		},
		"assertion failed");
#ifndef _WIN32
	// A death-test child on Windows is a new run of the test in a folder of its own.
	EXPECT_TRUE(fs::is_empty(root.path() / "d"));
#endif
}
