#include <gtest/gtest.h>

#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "render/xr_level_geom.h"
#include "world/xr_level_cform.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

const char* k_usage =
	"Terrastitch (Sep 23 2012)\n"
	"Usage: terrastitch -parent <level_name> -child <level_name> -x <float> -y <float> -z <float>\n"
	"Common options:\n"
	" -parent <level_name>\tparent level name \n"
	" -child <level_name>\tchild level name \n"
	" -x <float>\t\t\t\tx_shift\n"
	" -y <float>\t\t\t\ty_shift\n"
	" -z <float>\t\t\t\tz shift\n"
	" -ai <ai_version>\t\toutput level.ai version\n"
	" -remove_fake\t\t\tremove fake colliders\n";

const char* k_banner = "Terrastitch beta7 (Sep 23 2012)\n\n";

// The tool's own form of a path in its messages.
std::string native(std::string path)
{
#ifdef _WIN32
	std::replace(path.begin(), path.end(), '/', '\\');
#endif
	return path;
}

xr_level_geom load_geom(const fs::path& path)
{
	std::string bytes = read_whole_file(path);
	xr_reader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
	xr_level_geom geom;
	geom.load(r);
	return geom;
}

std::string last_line(const std::string& text)
{
	size_t end = text.find_last_not_of('\n');
	size_t start = text.rfind('\n', end);
	return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A sample game with levels "p" and "c".
class driver_test : public testing::Test {
protected:
	void SetUp() override { make_sample_game(game.path(), {"p", "c"}); }
	fs::path level(const char* name) const { return game.path() / "levels" / name; }

	temp_folder game;
};

} // namespace

TEST(driver, no_arguments_print_usage_and_banner)
{
	temp_folder folder;
	tool_run run = run_terrastitch(folder.path(), {});
	EXPECT_EQ(run.exit_status, 1);
	EXPECT_EQ(run.out, k_usage);
	EXPECT_EQ(run.err, k_banner);
}

TEST(driver, bad_command_lines_print_usage)
{
	const std::vector<std::vector<std::string>> cases = {
		{"-parent"},
		{"-child", "c"},
		{"-parent", "p"},
		{"-parent", "p", "-child"},
		{"-Parent", "p", "-child", "c"},
		{"-par", "p", "-child", "c"},
		{"-parent", "-child", "c"},
		{"-parent", "p", "-child", "c", "-x"},
	};
	temp_folder folder;
	for (const auto& args : cases) {
		SCOPED_TRACE(args.front() + " ... " + args.back());
		tool_run run = run_terrastitch(folder.path(), args);
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(run.out, k_usage);
		EXPECT_EQ(run.err, k_banner);
	}
}

TEST(driver, missing_description_file_stops)
{
	temp_folder folder;
	tool_run run = run_terrastitch(folder.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(run.exit_status, 1);
	EXPECT_EQ(run.err, std::string(k_banner) + "can't initialize file system\n");
	EXPECT_EQ(run.out, "");
}

TEST_F(driver_test, refuses_out_names_that_would_wipe_inputs)
{
	const std::vector<std::string> names = {"p", "P", "c", "..", ".", "", "a/b", "a\\b", "x:y", "../p"};
	write_text_file(level("p") / "keep.txt", "parent data");
	for (const std::string& name : names) {
		SCOPED_TRACE("-out '" + name + "'");
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-out", name});
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_NE(run.err.find("refusing -out \"" + name + "\": "), std::string::npos) << run.err;
		EXPECT_EQ(run.err.find("merging"), std::string::npos);
		EXPECT_EQ(read_whole_file(level("p") / "keep.txt"), "parent data");
		EXPECT_TRUE(fs::exists(level("p") / "level.geom"));
		EXPECT_TRUE(fs::exists(level("c") / "level.geom"));
	}
	EXPECT_TRUE(fs::exists(game.path() / "levels"));
}

TEST_F(driver_test, refuses_ai_version_it_cannot_write_before_writing)
{
	for (const char* version : {"6", "7", "11", "-1", "x"}) {
		SCOPED_TRACE(version);
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-ai", version});
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(last_line(run.err), "refusing -ai " + std::to_string(std::atoi(version)) +
			": level.ai versions 8 to 10 can be written");
		EXPECT_FALSE(fs::exists(level("new")));
	}
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-ai", "10"});
	EXPECT_EQ(run.exit_status, 0) << run.err;
}

TEST_F(driver_test, merges_geometry_and_logs_the_run)
{
	// What an earlier merge with more lightmaps and an interrupted write leaves.
	for (const char* stale : {"lmap#9_1.dds", "level.ai.~tmp", "terrain/old.thm", "meshes/brkbl#40.ogf"})
		write_text_file(level("new") / stale, "from an earlier run");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "12.5", "word", "-z", "-3"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(last_line(run.err), "done!");
	EXPECT_NE(run.err.find("removing the previous level in \"" + native("levels/new") + "\"\nlog started (console and terrastitch.log)\n"
						   "merging\nlevel.geom\n...reading parent\n"),
		std::string::npos) << run.err;
	for (const char* stale : {"lmap#9_1.dds", "level.ai.~tmp", "terrain/old.thm", "meshes/brkbl#40.ogf"})
		EXPECT_FALSE(fs::exists(level("new") / stale)) << stale;
	EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~lock"));

	xr_level_geom parent = load_geom(level("p") / "level.geom");
	xr_level_geom child = load_geom(level("c") / "level.geom");
	xr_level_geom merged = load_geom(level("new") / "level.geom");
	EXPECT_EQ(merged.vbufs.size(), parent.vbufs.size() + child.vbufs.size());
	EXPECT_EQ(merged.ibufs.size(), parent.ibufs.size() + child.ibufs.size());
	EXPECT_EQ(merged.swibufs.size(), parent.swibufs.size() + child.swibufs.size());
	// Every child vertex is moved by the shift, but for those of tree visuals, which stay.
	size_t moved = 0;
	for (size_t b = 0; b < child.vbufs.size(); ++b) {
		const xr_vbuf& before = *child.vbufs[b];
		const xr_vbuf& after = *merged.vbufs[parent.vbufs.size() + b];
		for (size_t v = 0; before.points && v < before.size(); ++v) {
			vec3f shifted{before.points[v].x + 12.5f, before.points[v].y, before.points[v].z - 3.0f};
			bool is_moved = after.points[v] == shifted;
			EXPECT_TRUE(is_moved || after.points[v] == before.points[v]) << "buffer " << b << " vertex " << v;
			moved += is_moved;
		}
	}
	EXPECT_GT(moved, 0u);

	std::string log = read_whole_file(game.path() / "logs" / "terrastitch.log");
	EXPECT_EQ(log.rfind("log started (console and terrastitch.log)\r\nmerging\r\n", 0), 0u);
	EXPECT_NE(log.find("done!\r\n"), std::string::npos);
}

TEST_F(driver_test, shift_that_is_not_a_number_is_zero)
{
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "east", "-remove_fake", "-out", "m"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	xr_level_geom child = load_geom(level("c") / "level.geom");
	xr_level_geom merged = load_geom(level("m") / "level.geom");
	size_t first_child = merged.vbufs.size() - child.vbufs.size();
	for (size_t b = 0; b < child.vbufs.size(); ++b)
		for (size_t v = 0; child.vbufs[b]->points && v < child.vbufs[b]->size(); ++v)
			EXPECT_EQ(merged.vbufs[first_child + b]->points[v], child.vbufs[b]->points[v]);
}

TEST_F(driver_test, child_without_geometry_stops_after_copying_parents)
{
	fs::remove(level("c") / "level.geom");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(run.exit_status, 1);
	EXPECT_EQ(last_line(run.err), "can't find geometry buffers!");
	EXPECT_EQ(read_whole_file(level("new") / "level.geom"), read_whole_file(level("p") / "level.geom"));
}

TEST_F(driver_test, parent_without_geometry_stops)
{
	fs::remove(level("p") / "level.geom");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(run.exit_status, 1);
	EXPECT_EQ(last_line(run.err), "can't find geometry buffers!");
	EXPECT_FALSE(fs::exists(level("new") / "level.geom"));
}

TEST_F(driver_test, child_without_geomx_gets_parents_copy)
{
	fs::remove(level("c") / "level.geomx");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(read_whole_file(level("new") / "level.geomx"), read_whole_file(level("p") / "level.geomx"));
}

TEST_F(driver_test, parent_without_geomx_writes_childs_with_tree_vertices_in_place)
{
	fs::remove(level("p") / "level.geomx");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "5"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	xr_level_geom child = load_geom(level("c") / "level.geomx");
	xr_level_geom merged = load_geom(level("new") / "level.geomx");
	ASSERT_EQ(merged.vbufs.size(), child.vbufs.size());
	size_t moved = 0, kept = 0;
	for (size_t b = 0; b < child.vbufs.size(); ++b) {
		if (!child.vbufs[b]->points)
			continue;
		for (size_t v = 0; v < child.vbufs[b]->size(); ++v) {
			float before = child.vbufs[b]->points[v].x, after = merged.vbufs[b]->points[v].x;
			moved += after == before + 5.0f;
			kept += after == before;
		}
	}
	EXPECT_GT(moved, 0u);
	EXPECT_GT(kept, 0u) << "the sample's tree visuals keep their fast-path vertices";
}

TEST_F(driver_test, child_without_cform_stops_after_the_render_files)
{
	fs::remove(level("c") / "level.cform");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	EXPECT_TRUE(run.aborted);
	EXPECT_NE(run.err.find("...reading child\ncan't load level.cform for child location\n"), std::string::npos) << run.err;
	for (const char* name : {"level", "level.geom", "level.geomx"})
		EXPECT_TRUE(fs::exists(level("new") / name)) << name;
	EXPECT_FALSE(fs::exists(level("new") / "level.cform"));
}

TEST_F(driver_test, remove_fake_drops_faces_of_fake_materials)
{
	auto faces_of = [](const fs::path& path) {
		std::string bytes = read_whole_file(path);
		xr_reader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
		xr_level_cform cform;
		cform.load(r);
		return cform.faces.size();
	};
	ASSERT_EQ(run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-out", "all"}).exit_status, 0);
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-remove_fake", "-out", "real"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	size_t all = faces_of(level("all") / "level.cform");
	EXPECT_EQ(all, faces_of(level("p") / "level.cform") + faces_of(level("c") / "level.cform"));
	EXPECT_LT(faces_of(level("real") / "level.cform"), all);
	EXPECT_NE(read_whole_file(level("real") / "level.ltx").find("[level_map]"), std::string::npos);
}

TEST_F(driver_test, complete_levels_merge_every_file)
{
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14", "-remove_fake"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	for (const char* name : {"level", "level.geom", "level.geomx", "level.cform", "level.ltx", "build.lights", "level.ai",
			 "level.gct", "level.graph", "level.game", "level.details", "level.env_mod", "level.fog_vol", "level.hom",
			 "level.som", "level.ps_static", "level.snd_static", "level.snd_env", "level.spawn", "level.wallmarks",
			 "lmap#1_1.dds", "level_lods_p.dds", "build_details_c.dds", "meshes/brkbl#0.ogf"})
		EXPECT_TRUE(fs::exists(level("new") / name)) << name;
}

TEST_F(driver_test, out_folder_holding_a_designers_files_is_refused_and_left_untouched)
{
	const std::vector<std::vector<std::string>> foreign_sets = {
		{"notes.txt"},
		{"wip/"},
		{"terrain/readme.txt", "wip/sketch.txt"},
	};
	for (const auto& foreign : foreign_sets) {
		SCOPED_TRACE(foreign.front());
		fs::remove_all(level("new"));
		// Beside what an earlier merge left.
		write_text_file(level("new") / "level.ai", "an earlier merge");
		write_text_file(level("new") / "terrain" / "terrain_sample1.dds", "an earlier merge");
		std::string listed;
		for (const std::string& entry : foreign) {
			if (entry.back() == '/')
				fs::create_directories(level("new") / entry);
			else
				write_text_file(level("new") / entry, "the designer's");
			listed += (listed.empty() ? "" : ", ") + entry;
		}
		const auto before = snapshot(level("new"));
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(last_line(run.err), "refusing -out \"new\": \"" + native("levels/new") + "\" holds what no merge writes (" +
			listed + "); move it away or choose another -out");
		EXPECT_EQ(run.err.find("merging"), std::string::npos);
		EXPECT_TRUE(snapshot(level("new")) == before) << "the folder was touched";
		EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~lock"));
	}
}

TEST_F(driver_test, second_run_into_an_out_folder_in_use_stops_and_a_stale_lock_is_taken_over)
{
	write_text_file(level("new") / "level.ai", "the first run's");
	const fs::path lock = game.path() / "levels" / "new.~lock";
	// What a merge still running leaves beside its folder: the lock with its process id (this test's).
	const std::string running = std::to_string(xr_platform::current_process_id()) + "\n";
	write_text_file(lock, running);
	tool_run second = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(second.exit_status, 1);
	EXPECT_EQ(last_line(second.err), "refusing -out \"new\": another merge (process " +
		running.substr(0, running.size() - 1) + ") is writing it, says \"" + native("levels/new.~lock") +
		"\"; remove that file if no merge is running");
	EXPECT_EQ(read_whole_file(level("new") / "level.ai"), "the first run's");
	EXPECT_EQ(read_whole_file(lock), running);

	// A run that was killed leaves its lock; no process of that id runs any more.
	write_text_file(lock, "999999999\n");
	tool_run after_a_crash = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(after_a_crash.exit_status, 0) << after_a_crash.err;
	EXPECT_NE(after_a_crash.err.find("removing the lock \"" + native("levels/new.~lock") +
		"\" of process 999999999, which no longer runs\n"), std::string::npos) << after_a_crash.err;
	EXPECT_EQ(last_line(after_a_crash.err), "done!");
	EXPECT_FALSE(fs::exists(lock));
}
