// Links in and around a game folder: the -out guard knows a folder by what it is, not by its path's
// text, at any depth; a link that leads out of the game is refused where it is read, before anything
// it names is copied; a link within the game is followed as the file itself would be read; copies
// may be read by whoever may read their sources, no one else.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/xr_platform.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using xr_platform::native_path;

const std::string k_no_links = "symbolic links cannot be created here";

// Moves a file or folder of the game elsewhere and leaves a link to it in its place.
void replace_by_link(const fs::path& entry, const fs::path& target, const fs::path& link_text)
{
	fs::create_directories(target.parent_path());
	fs::rename(entry, target);
	if (fs::is_directory(target))
		fs::create_directory_symlink(link_text, entry);
	else
		fs::create_symlink(link_text, entry);
}

#ifndef _WIN32
// The tool run in the current folder without a shell, whose "cd" wants the folder's whole path; what
// it prints is kept in a folder of a short path.
tool_run run_here(const std::vector<std::string>& args, const fs::path& kept)
{
	const fs::path out = kept / "stdout", err = kept / "stderr";
	std::vector<std::string> words = tool_words(args);
	std::vector<char*> argv = exec_arguments(words);
	tool_run run;
	const pid_t pid = ::fork();
	if (pid == 0) {
		const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0)
			::_exit(126);
		::execv(argv[0], argv.data());
		::_exit(127);
	}
	int status = 0;
	if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
		return run;
	run.aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
	if (WIFEXITED(status))
		run.exit_status = WEXITSTATUS(status);
	run.out = read_whole_file(out);
	run.err = read_whole_file(err);
	return run;
}
#endif

} // namespace

// A level file, a texture, a mesh, a parent-only file copied through unread and a folder of
// textures, each a link to something outside the game: the run stops at it, naming the link and its
// target, and nothing of what lies outside reaches the game.
TEST(game_links, links_leading_out_of_the_game_are_refused_naming_link_and_target)
{
	const struct {
		const char* name;
		const char* entry;      // the game's file or folder that becomes a link
		const char* without;    // a file of the child removed first, or null
		bool folder;
	} cases[] = {
		{"level file", "levels/c/level.ai", nullptr, false},
		{"lightmap", "levels/c/lmap#1_1.dds", nullptr, false},
		{"mesh", "levels/c/meshes/brkbl#0.ogf", nullptr, false},
		{"parent-only file", "levels/p/level.som", "levels/c/level.som", false},
		{"folder of textures", "levels/c/terrain", nullptr, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		temp_folder game, outside;
		if (!can_create_symlinks(game.path()))
			GTEST_SKIP() << k_no_links;
		make_sample_game(game.path(), {"p", "c"});
		if (c.without)
			fs::remove(game.path() / c.without);
		// What lies outside is told from everything of the game by its bytes.
		const std::string secret = "never to be copied into a game";
		const fs::path target = outside.path() / (c.folder ? "folder" : "secret");
		if (c.folder) {
			replace_by_link(game.path() / c.entry, target, target);
			for (const auto& file : fs::directory_iterator(target))
				write_text_file(file.path(), secret);
		} else {
			replace_by_link(game.path() / c.entry, target, target);
			write_text_file(target, secret);
#ifndef _WIN32
			fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
#endif
		}
		const auto inputs = snapshot(game.path(), {fs::path("levels") / "new", "logs"});

		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});

		EXPECT_NE(run.exit_status, 0) << run.err;
		EXPECT_EQ(run.err.find("done!"), std::string::npos) << run.err;
#ifdef _WIN32
		EXPECT_NE(run.err.find("\nrefusing \""), std::string::npos) << run.err;
#else
		// A folder on the way is named after the file read through it.
		const std::string link = "\"" + native_path(c.entry) + "\"";
		const std::string named = c.folder ? "\nrefusing \"" + native_path(c.entry) + "/"
										   : "\nrefusing " + link + ": it is a link to";
		const std::string expected = (c.folder ? ": " + link + " is a link to" : std::string()) + " \"" +
			target.string() + "\", outside the game folder \"" + fs::canonical(game.path()).string() + "\"\n";
		EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
		EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
#endif
		EXPECT_TRUE(snapshot(game.path(), {fs::path("levels") / "new", "logs"}) == inputs) << "an input changed";
		for (const auto& [path, bytes] : snapshot(game.path()))
			EXPECT_EQ(bytes.find(secret), std::string::npos) << path << " holds what lies outside the game";
	}
}

// Levels the description file names by a path of their own are the game's too: a link there may lead
// within them, not out of them, and the message says where the game lies.
TEST(game_links, levels_named_elsewhere_are_fenced_as_the_game_folder_is)
{
	temp_folder game, levels_elsewhere, outside;
	if (!can_create_symlinks(game.path()))
		GTEST_SKIP() << k_no_links;
	make_sample_game(game.path(), {"p", "c"});
	const fs::path levels = levels_elsewhere.path() / "levels";
	fs::rename(game.path() / "levels", levels);
	std::string description = read_whole_file(game.path() / "fsterrastitch.ltx");
	const std::string named = "$fs_root$| levels\\";
	ASSERT_NE(description.find(named), std::string::npos) << description;
	description.replace(description.find(named), named.size(), levels_elsewhere.str() + "/| levels\\");
	write_text_file(game.path() / "fsterrastitch.ltx", description);
	replace_by_link(levels / "c" / "lmap#1_2.dds", levels / "common" / "lmap#1_2.dds", "../common/lmap#1_2.dds");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(read_whole_file(levels / "new" / "lmap#4_2.dds"), read_whole_file(levels / "common" / "lmap#1_2.dds"));

	replace_by_link(levels / "c" / "lmap#1_1.dds", outside.path() / "secret", outside.path() / "secret");
	run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	EXPECT_NE(run.exit_status, 0) << run.err;
#ifndef _WIN32
	const std::string expected = "\nrefusing \"" + levels_elsewhere.str() + "//levels/c/lmap#1_1.dds\": it is a link to \"" +
		(outside.path() / "secret").string() + "\", outside the game folder \"" + fs::canonical(game.path()).string() +
		"\" and the folders fsterrastitch.ltx names\n";
	EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
#endif
}

// Links that stay in the game, to a file, to a folder, relative and absolute, merge exactly as the
// files themselves do.
TEST(game_links, links_within_the_game_merge_as_their_targets_would)
{
	temp_folder plain, linked;
	if (!can_create_symlinks(linked.path()))
		GTEST_SKIP() << k_no_links;
	make_sample_game(plain.path(), {"p", "c"});
	make_sample_game(linked.path(), {"p", "c"});
	// The targets lie in a folder of the game's own, beside its levels folder.
	const fs::path levels = linked.path() / "levels", common = linked.path() / "common";
	replace_by_link(levels / "c" / "lmap#1_1.dds", common / "lmap#1_1.dds", "../../common/lmap#1_1.dds");
	replace_by_link(levels / "c" / "level.ai", common / "level.ai", common / "level.ai");
	replace_by_link(levels / "c" / "terrain", common / "terrain", "../../common/terrain");
	replace_by_link(levels / "p" / "level.som", common / "level.som", "../../common/level.som");
	fs::remove(levels / "c" / "level.som");
	fs::remove(plain.path() / "levels" / "c" / "level.som");

	tool_run expected = run_terrastitch(plain.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(expected.exit_status, 0) << expected.err;
	tool_run run = run_terrastitch(linked.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	const auto merged = snapshot(levels / "new");
	EXPECT_FALSE(merged.empty());
	EXPECT_TRUE(merged == snapshot(plain.path() / "levels" / "new"));
}

// "-out parent" where "-parent plink" is a link to the parent's folder wipes the parent unless the
// guard knows the two are one folder; a game deeper than the system's path limit, where no path of
// it can be resolved in one call, is guarded as one near the root is, and still merges.
TEST(game_links, out_guard_knows_a_linked_parent_at_any_depth)
{
	const struct {
		const char* name;
		bool deep;
	} cases[] = {{"short path", false}, {"path beyond the system's limit", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		temp_folder top;
		if (!can_create_symlinks(top.path()))
			GTEST_SKIP() << k_no_links;
		const fs::path made = top.path() / "game";
		fs::create_directories(made);
		make_sample_game(made, {"parent", "c"});
		fs::create_directory_symlink("parent", made / "levels" / "plink");
		fs::path game = made;
		auto run_in_game = [&](const std::vector<std::string>& args) {
#ifdef _WIN32
			return run_terrastitch(game, args);
#else
			return run_here(args, top.path());
#endif
		};
#ifdef _WIN32
		if (c.deep)
			continue;
#else
		std::unique_ptr<deep_folder> deep;
		if (c.deep) {
			deep = std::make_unique<deep_folder>(top.path());
			ASSERT_TRUE(deep->made());
			ASSERT_GT(deep->relative().size() + top.str().size(), size_t(PATH_MAX));
			// Moved in and entered by relative names: the whole path is too long for any call.
			ASSERT_EQ(::rename(made.c_str(), "game"), 0);
			ASSERT_EQ(::chdir("game"), 0);
			game = ".";
		} else {
			fs::current_path(game);
		}
#endif
		const auto parent = snapshot(game / "levels" / "parent");
		ASSERT_FALSE(parent.empty());

		tool_run run = run_in_game({"-parent", "plink", "-child", "c", "-out", "parent"});
		EXPECT_EQ(run.exit_status, 1) << run.err;
		EXPECT_EQ(last_line(run.err).rfind("refusing -out \"parent\": its folder is the parent level's folder (", 0), 0u)
			<< run.err;
		EXPECT_TRUE(snapshot(game / "levels" / "parent") == parent) << "the parent changed";
		run = run_in_game({"-parent", "plink", "-child", "c", "-out", "merged"});
		EXPECT_EQ(run.exit_status, 0) << run.err;
		EXPECT_EQ(last_line(run.err), "done!");
		EXPECT_TRUE(snapshot(game / "levels" / "parent") == parent) << "the parent changed";
#ifndef _WIN32
		if (deep) {
			ASSERT_EQ(::chdir(".."), 0);
			ASSERT_EQ(::rename("game", made.c_str()), 0);
			deep.reset();
		}
		fs::current_path(fs::temp_directory_path());
#endif
	}
}

#ifndef _WIN32
// A guarded folder whose identity cannot be found is refused with the system's reason; only one that
// is not there cannot come to harm.
TEST(game_links, out_guard_refuses_a_guarded_folder_it_cannot_identify)
{
	temp_folder game;
	make_sample_game(game.path(), {"p", "c"});
	fs::create_directory_symlink("loop", game.path() / "levels" / "loop");
	const auto inputs = snapshot(game.path(), {"logs"});
	tool_run run = run_terrastitch(game.path(), {"-parent", "loop", "-child", "c", "-out", "p"});
	EXPECT_EQ(run.exit_status, 1) << run.err;
	EXPECT_EQ(last_line(run.err), "refusing -out \"p\": can't tell where the parent level's folder \"levels/loop\" lies: "
		"Too many levels of symbolic links");
	EXPECT_TRUE(snapshot(game.path(), {"logs"}) == inputs) << "an input changed";
}

// Textures only their owner, or their group, may read come out the same.
TEST(game_links, copies_keep_who_may_read_their_sources)
{
	temp_folder game;
	make_sample_game(game.path(), {"p", "c"});
	::umask(022);
	const fs::path levels = game.path() / "levels";
	const struct {
		fs::path source;
		fs::path copy;
		fs::perms mode;
	} cases[] = {
		{levels / "c" / "lmap#1_1.dds", levels / "new" / "lmap#4_1.dds", fs::perms::owner_read | fs::perms::owner_write},
		{levels / "p" / "level_lods.dds", levels / "new" / "level_lods_p.dds",
			fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
		{levels / "c" / "meshes" / "brkbl#0.ogf", levels / "new" / "meshes" / "brkbl#4.ogf",
			fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
	};
	for (const auto& c : cases)
		fs::permissions(c.source, c.mode);
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	for (const auto& c : cases) {
		ASSERT_EQ(read_whole_file(c.copy), read_whole_file(c.source)) << c.copy;
		EXPECT_EQ(fs::status(c.copy).permissions(), c.mode) << c.copy;
	}
}
#endif
