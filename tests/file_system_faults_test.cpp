// The file system around a merge, as a careful tester attacks it: inputs inside the output, links
// and planted temporaries, unreadable and special files, failing copies and writes, grids that ask
// for gigabytes. Every run stops with a message naming the path, exits non-zero and leaves every
// input as it was.
#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/xr_platform.h"
#include "tests/tool_runner.h"
#include "world/xr_level_details.h"
#include "world/xr_level_dm.h"

namespace {

namespace fs = std::filesystem;

// The tool prints paths in the system's own form.
using xr_platform::native_path;

// The system's reason as POSIX systems word it; Windows words its own, so only what comes before
// it is matched there.
std::string posix_reason(const std::string& reason)
{
#ifdef _WIN32
	(void)reason;
	return {};
#else
	return reason;
#endif
}

xr_level_details load_details(const fs::path& path)
{
	std::string bytes = read_whole_file(path);
	return loaded_from<xr_level_details>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void save_details(const xr_level_details& details, const fs::path& path)
{
	std::vector<uint8_t> bytes = saved_bytes(details);
	write_text_file(path, std::string(bytes.begin(), bytes.end()));
}

// Renames the child's first "build_details" detail texture and its file (whose name is the
// texture's and ".dds").
void rename_detail_texture(const fs::path& levels, const std::string& texture)
{
	xr_level_details details = load_details(levels / "c" / "level.details");
	bool renamed = false;
	for (auto& model : details.models) {
		if (model->texture == "build_details") {
			model->texture = texture;
			renamed = true;
		}
	}
	ASSERT_TRUE(renamed);
	save_details(details, levels / "c" / "level.details");
	std::string relative = texture + ".dds";
	std::replace(relative.begin(), relative.end(), '\\', '/');
	fs::path file = levels / "c" / fs::path(relative);
	fs::create_directories(file.parent_path());
	fs::copy_file(levels / "c" / "build_details.dds", file);
}

#ifndef _WIN32
void make_pipe(const fs::path& path)
{
	fs::remove(path);
	ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}
#endif

// How a case runs the tool beyond its options.
enum class runner { plain, unprivileged, file_size_limit, address_space_limit };

struct fault_case {
	const char* name;
	// Makes the fault in the game folder; may skip the case by returning its reason.
	std::function<std::string(const fs::path& game)> setup;
	std::vector<std::string> options; // after -parent p -child c
	// Printed on standard error, as a native path would be shown.
	std::string message;
	runner how = runner::plain;
	// What the run may change: the merged level, the log.
	std::vector<fs::path> outputs = {fs::path("levels") / "new", "logs"};
};

std::ostream& operator<<(std::ostream& out, const fault_case& c)
{
	return out << c.name;
}

const std::string k_no_links = "symbolic links cannot be created here";

std::vector<fault_case> fault_cases()
{
	std::vector<fault_case> cases = {
		// 1. An input inside -out is wiped with it.
		{"parent_inside_out", [](const fs::path& game) {
			fs::create_directories(game / "levels" / "merged");
			fs::rename(game / "levels" / "p", game / "levels" / "merged" / "p");
			return std::string();
		}, {"-parent", "merged/p", "-out", "merged"}, "refusing -out \"merged\": the parent level's folder (", runner::plain,
			{"logs"}},
		{"out_inside_parent_by_a_link", [](const fs::path& game) {
			if (!can_create_symlinks(game))
				return k_no_links;
			fs::create_directory_symlink(".", game / "levels" / "all");
			return std::string();
		}, {"-parent", "all", "-out", "new"}, "refusing -out \"new\": it lies inside the parent level's folder (",
			runner::plain, {"logs"}},
		// 2. A planted temporary: behind an output folder that is a link, inside the output folder, or
		// where the wipe cannot reach.
		{"planted_temporary_behind_a_linked_out", [](const fs::path& game) {
			if (!can_create_symlinks(game))
				return k_no_links;
			fs::create_directories(game / "elsewhere");
			fs::create_symlink(fs::absolute(game / "levels" / "c" / "level.som"), game / "elsewhere" / "lmap#1_1.dds.~tmp");
			fs::create_directory_symlink(fs::absolute(game / "elsewhere"), game / "levels" / "new");
			return std::string();
		}, {}, "refusing -out \"new\": \"" + native_path("levels/new") + "\" is a link", runner::plain, {"logs"}},
		{"planted_temporary_in_out", [](const fs::path& game) {
			if (!can_create_symlinks(game))
				return k_no_links;
			fs::create_directories(game / "levels" / "new");
			fs::create_symlink(fs::absolute(game / "levels" / "c" / "level.som"), game / "levels" / "new" / "lmap#1_1.dds.~tmp");
			return std::string();
		}, {}, "\"" + native_path("levels/new") + "\" holds what no merge writes (lmap#1_1.dds.~tmp)", runner::plain,
			{"logs"}},
		// 3. -out a link into the parent or out of the levels folder.
		{"out_a_link_to_the_parents_terrain", [](const fs::path& game) {
			if (!can_create_symlinks(game))
				return k_no_links;
			fs::create_directory_symlink(fs::absolute(game / "levels" / "p" / "terrain"), game / "levels" / "new");
			return std::string();
		}, {}, "refusing -out \"new\": \"" + native_path("levels/new") + "\" is a link", runner::plain, {"logs"}},
		{"out_a_link_out_of_the_levels", [](const fs::path& game) {
			if (!can_create_symlinks(game))
				return k_no_links;
			fs::create_directories(game / "outside");
			fs::create_directory_symlink(fs::absolute(game / "outside"), game / "levels" / "new");
			return std::string();
		}, {}, "refusing -out \"new\": \"" + native_path("levels/new") + "\" is a link", runner::plain, {"logs"}},
		// 4. Unreadable inputs are not absent.
		{"unreadable_child_level_ai", [](const fs::path& game) {
			fs::permissions(game / "levels" / "c" / "level.ai", fs::perms::none);
			return std::string();
		}, {}, "can't read \"" + native_path("levels/c/level.ai") + "\": Permission denied", runner::unprivileged},
		{"child_level_ai_a_link_to_itself", [](const fs::path& game) {
			if (!can_create_symlinks(game))
				return k_no_links;
			fs::remove(game / "levels" / "c" / "level.ai");
			fs::create_symlink("level.ai", game / "levels" / "c" / "level.ai");
			return std::string();
		}, {}, "can't read \"" + native_path("levels/c/level.ai") + "\": " +
			posix_reason("Too many levels of symbolic links")},
		{"folder_for_the_parents_level_spawn", [](const fs::path& game) {
			fs::remove(game / "levels" / "p" / "level.spawn");
			fs::create_directory(game / "levels" / "p" / "level.spawn");
			return std::string();
		}, {}, "can't read \"" + native_path("levels/p/level.spawn") + "\": it is a folder, not a file"},
		{"parent_level_ai_of_4_gib", [](const fs::path& game) {
			fs::resize_file(game / "levels" / "p" / "level.ai", uint64_t(1) << 32);
			return std::string();
		}, {}, "can't read \"" + native_path("levels/p/level.ai") + "\": it holds 4294967296 bytes; files of 4 GiB or more"},
		{"parent_level_ai_that_cannot_be_mapped", [](const fs::path& game) {
			fs::resize_file(game / "levels" / "p" / "level.ai", (uint64_t(1) << 32) - 1);
			return std::string();
		}, {}, "can't read \"" + native_path("levels/p/level.ai") + "\": it cannot be mapped: ", runner::address_space_limit},
		// 5. Resource copies that fail.
		// A texture that is not there is left out with a warning (left_out_files_test); one that is
		// there but cannot be copied stops.
		{"folder_for_the_detail_texture", [](const fs::path& game) {
			fs::remove(game / "levels" / "c" / "build_details.dds");
			fs::create_directory(game / "levels" / "c" / "build_details.dds");
			return std::string();
		}, {}, "can't copy \"" + native_path("levels/c/build_details.dds") + "\" to \"" +
			native_path("levels/new.~merging/build_details_c.dds") + "\": the source is a folder, not a file"},
		{"unreadable_terrain_texture", [](const fs::path& game) {
			fs::permissions(game / "levels" / "c" / "terrain" / "terrain_sample2.thm", fs::perms::none);
			return std::string();
		}, {}, "can't copy \"" + native_path("levels/c/terrain/terrain_sample2.thm") + "\" to \"" +
			native_path("levels/new.~merging/terrain/terrain_sample2.thm") + "\": Permission denied", runner::unprivileged},
		{"folder_for_a_lightmap", [](const fs::path& game) {
			fs::remove(game / "levels" / "c" / "lmap#2_2.dds");
			fs::create_directory(game / "levels" / "c" / "lmap#2_2.dds");
			return std::string();
		}, {}, "can't copy \"" + native_path("levels/c/lmap#2_2.dds") + "\" to \"" + native_path("levels/new.~merging/lmap#5_2.dds") +
			"\": the source is a folder, not a file"},
		// 5 and 8. A disk that fills: a limit on the size of written files fails the writes the same way.
		{"write_beyond_the_file_size_limit", [](const fs::path&) {
#ifdef _WIN32
			return std::string("Windows has no file-size limit to make a write fail");
#else
			return std::string();
#endif
		}, {}, "can't write \"" + native_path("levels/new.~merging/level.geom") + "\": File too large", runner::file_size_limit},
		// 7. Grids sized from a header's claim or a far shift.
		{"details_grid_far_off", [](const fs::path& game) {
			xr_level_details details = load_details(game / "levels" / "c" / "level.details");
			details.offset_x = 1000032;
			save_details(details, game / "levels" / "c" / "level.details");
			return std::string();
		}, {}, "level.details: the merged grid of "},
		{"details_grid_of_a_far_shift", [](const fs::path& game) {
			// Without its navigation files the child's far shift meets only the detail grid.
			for (const char* file : {"level.ai", "level.gct", "level.graph"})
				fs::remove(game / "levels" / "c" / file);
			return std::string();
		}, {"-x", "2000000"}, "level.details: the merged grid of "},
		// An allocation the system refuses ends in a message, not an uncaught exception: a grid
		// within the limit, but beyond the memory the run may have, also with one step at a time.
		{"allocation_refused", [](const fs::path& game) {
			xr_level_details details = load_details(game / "levels" / "c" / "level.details");
			details.offset_x = 400000;
			save_details(details, game / "levels" / "c" / "level.details");
			return std::string();
		}, {}, "out of memory: the system refused an allocation in the step of level.details", runner::address_space_limit},
	};
#ifndef _WIN32
	// 6. Named pipes hang the tool unless refused; the harness kills a run that hangs.
	const std::pair<const char*, const char*> pipes[] = {
		{"pipe_for_a_level_file", "levels/c/level.ai"},
		{"pipe_for_a_lightmap", "levels/c/lmap#1_1.dds"},
		{"pipe_for_a_mesh", "levels/c/meshes/brkbl#0.ogf"},
		{"pipe_for_gamemtl", "data/gamemtl.xr"},
	};
	cases.push_back({"pipe_for_a_detail_texture", [](const fs::path& game) {
		make_pipe(game / "levels" / "c" / "build_details.dds");
		return std::string();
	}, {}, "can't copy \"levels/c/build_details.dds\" to \"levels/new.~merging/build_details_c.dds\": the source is a named "
		"pipe, not a file"});
	for (const auto& [name, path] : pipes) {
		std::string file = path;
		cases.push_back({name, [file](const fs::path& game) {
			make_pipe(game / file);
			return std::string();
		}, {"-remove_fake"}, "can't read \"" + file + "\": it is a named pipe, not a file"});
	}
	cases.push_back({"pipe_for_the_description_file", [](const fs::path& game) {
		make_pipe(game / "fsterrastitch.ltx");
		return std::string();
	}, {}, "can't read \"fsterrastitch.ltx\": it is a named pipe, not a file\ncan't initialize file system"});
#endif
	return cases;
}

class file_system_faults : public testing::TestWithParam<fault_case> {};

// A run into a limit or as another user: the prefix, or the reason it cannot be had here.
std::string setup_runner(runner how, const fs::path& game, run_setup& setup)
{
	switch (how) {
	case runner::plain:
		return {};
	case runner::file_size_limit:
		// Ignored, the limit fails the write instead of killing the writer; blocks of at least 512
		// bytes keep it above every log line and below level.geom.
		setup.posix_prefix = "trap '' XFSZ && ulimit -f 96 && ";
		return {};
	case runner::address_space_limit:
#if defined(_WIN32) || defined(TERRASTITCH_UNDER_SANITIZER)
		return "no address-space limit here (Windows has none for a process of its own; sanitizers need the room)";
#else
		setup.posix_prefix = "ulimit -v 400000 && ";
		return {};
#endif
	case runner::unprivileged:
#ifdef _WIN32
		(void)game;
		return "files without read permission need another user on Windows";
#else
		if (::geteuid() != 0)
			return {};
		// Root reads any file, so the run is made as nobody, who may write the outputs only.
		if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
			return "running as root without setpriv to run the tool as another user";
		fs::permissions(game, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
			fs::perms::others_read | fs::perms::others_exec);
		for (const char* writable : {"levels", "logs"}) {
			fs::create_directories(game / writable);
			fs::permissions(game / writable, fs::perms::all);
		}
		setup.posix_prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
		// A checkout in a folder closed to others (a private home, a fresh temporary folder) keeps
		// the tool from that user.
		if (std::system((setup.posix_prefix + "test -x '" + std::string(TERRASTITCH_BINARY) + "' -a -x '" +
				game.string() + "'").c_str()) != 0)
			return "the tool or the game folder cannot be reached as another user (a folder above them is closed to others)";
		return {};
#endif
	}
	return {};
}

} // namespace

TEST_P(file_system_faults, run_stops_naming_the_path_and_leaves_every_input_whole)
{
	const fault_case& c = GetParam();
	temp_folder game;
	make_sample_game(game.path(), {"p", "c"});
	std::string skipped = c.setup(game.path());
	run_setup setup;
	setup.timeout_seconds = 60;
	if (skipped.empty())
		skipped = setup_runner(c.how, game.path(), setup);
	if (!skipped.empty())
		GTEST_SKIP() << skipped;
	const auto inputs = snapshot(game.path(), c.outputs);
	const auto planted = snapshot(game.path() / "levels" / "new");

	std::vector<std::string> args = {"-parent", "p", "-child", "c"};
	args.insert(args.end(), c.options.begin(), c.options.end());
	// -parent and -child given again come after the case's own, which count.
	if (!c.options.empty() && (c.options[0] == "-parent"))
		args.erase(args.begin(), args.begin() + 2);
	tool_run run = run_terrastitch(game.path(), args, setup);

	EXPECT_FALSE(run.timed_out) << "the run hung and was killed";
	EXPECT_NE(run.exit_status, 0) << run.err;
	EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
	EXPECT_EQ(run.err.find("done!"), std::string::npos) << run.err;
	// A copy the system refuses is no bug of the tool.
	if (c.message.rfind("can't copy ", 0) == 0) {
		EXPECT_EQ(run.err.find("[bug]"), std::string::npos) << run.err;
	}
	EXPECT_TRUE(snapshot(game.path(), c.outputs) == inputs) << "an input changed";
	EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~lock")) << "the lock outlived the run";
	EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~merging")) << "the staging folder outlived the run";
	for (const auto& entry : snapshot(game.path() / "levels" / "new"))
		EXPECT_FALSE(entry.first.ends_with(".~tmp") && !planted.count(entry.first))
			<< "a temporary outlived the run: " << entry.first;
#ifndef _WIN32
	// The permissions made for another user are the test's, not an input's change; the folder is
	// removed by its owner.
	fs::permissions(game.path(), fs::perms::owner_all);
#endif
}

INSTANTIATE_TEST_SUITE_P(cases, file_system_faults, testing::ValuesIn(fault_cases()),
	[](const testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

// Names too long for the temporary suffix and names with a folder in them are copied, not lost.
TEST(file_system_faults_mended, long_and_nested_resource_names_are_copied)
{
	temp_folder game;
	make_sample_game(game.path(), {"p", "c"});
	const std::string long_name = "build_details" + std::string(238, 'x'); // 255 with ".dds"
	rename_detail_texture(game.path() / "levels", long_name);
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(read_whole_file(game.path() / "levels" / "new" / (long_name + ".dds")),
		read_whole_file(game.path() / "levels" / "c" / "build_details.dds"));

	temp_folder nested;
	make_sample_game(nested.path(), {"p", "c"});
	rename_detail_texture(nested.path() / "levels", "details\\build_details_grass");
	run = run_terrastitch(nested.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(read_whole_file(nested.path() / "levels" / "new" / "details" / "build_details_grass.dds"),
		read_whole_file(nested.path() / "levels" / "c" / "build_details.dds"));
	// A second merge takes the folder for an earlier merge's textures.
	run = run_terrastitch(nested.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(run.exit_status, 0) << run.err;
}
