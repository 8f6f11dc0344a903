// A merge into an -out that holds an earlier merge never loses it: damaged inputs, a full disk, an
// interrupt or a kill at any moment leave either the earlier level or the new one whole in -out,
// and the next run clears what an interrupted one left beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "merge/merge_steps.h"
#include "tests/small_disk.h"
#include "tests/tool_runner.h"

// Under ThreadSanitizer the thread that waits for a signal is handed it only as the run ends (seen
// with clang 14), so no interrupt lands in a run there.
#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using xr_platform::native_path;

const std::vector<std::string> k_earlier = {"-parent", "p", "-child", "c", "-x", "21", "-out", "m"};
const std::vector<std::string> k_later = {"-parent", "p", "-child", "c", "-x", "14", "-out", "m"};

class output_staging_test : public testing::Test {
protected:
	void SetUp() override
	{
		make_sample_game(game.path(), {"p", "c"});
		const tool_run earlier = run_terrastitch(game.path(), k_earlier);
		ASSERT_EQ(earlier.exit_status, 0) << earlier.err;
		earlier_level = snapshot(levels() / "m");
	}

	fs::path levels() const { return game.path() / "levels"; }

	// Nothing of a run is left beside -out: no staging folder, no moved-aside level, no lock.
	void expect_nothing_beside_out(const std::string& err = {})
	{
		for (const char* suffix : {".~merging", ".~old", ".~lock"})
			EXPECT_FALSE(fs::exists(levels() / ("m" + std::string(suffix)))) << suffix << "\n" << err;
	}

	temp_folder game;
	std::map<std::string, std::string> earlier_level;
};

} // namespace

TEST_F(output_staging_test, a_damaged_child_file_of_any_step_leaves_the_earlier_merge_whole)
{
	for (const merge_step_entry& step : merge_steps()) {
		SCOPED_TRACE(step.file_name);
		const fs::path file = levels() / "c" / step.file_name;
		ASSERT_TRUE(fs::exists(file));
		const std::string whole = read_whole_file(file);
		// Cut inside its first record's chunk: every format then reads past its end.
		write_text_file(file, whole.substr(0, std::min<size_t>(whole.size() - 1, 20)));
		const tool_run run = run_terrastitch(game.path(), k_later);
		write_text_file(file, whole);
		EXPECT_TRUE(run.aborted || run.exit_status > 0) << run.err;
		EXPECT_NE(run.err.find("\"" + native_path("levels/m") + "\" keeps its previous level; the unfinished merge in \"" +
					  native_path("levels/m.~merging") + "\" was removed\n[bug] "),
			std::string::npos)
			<< run.err;
		EXPECT_TRUE(snapshot(levels() / "m") == earlier_level) << "the earlier merge changed";
		expect_nothing_beside_out();
	}
}

TEST_F(output_staging_test, the_next_run_clears_what_a_killed_one_left_beside_out)
{
	// What a run killed before it swapped leaves: its staging folder, partly written, and its lock.
	write_text_file(levels() / "m.~merging" / "level.geom", "half a level");
	write_text_file(levels() / "m.~lock", "999999999\n");
	tool_run run = run_terrastitch(game.path(), k_later);
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_NE(run.err.find("removing \"" + native_path("levels/m.~merging") + "\", left by an interrupted merge\n"),
		std::string::npos)
		<< run.err;
	expect_nothing_beside_out();

	// Where folders cannot be swapped in one step the earlier level is moved aside first: a run
	// killed between the two renames leaves no -out, and the next run puts the earlier one back
	// before it starts; one killed after them leaves both, and the earlier one goes.
	const auto later_level = snapshot(levels() / "m");
	fs::rename(levels() / "m", levels() / "m.~old");
	// A run that stops after it began: a damaged child file.
	const fs::path spawn = levels() / "c" / "level.spawn";
	const std::string whole = read_whole_file(spawn);
	write_text_file(spawn, whole.substr(0, whole.size() - 5));
	run = run_terrastitch(game.path(), k_earlier);
	write_text_file(spawn, whole);
	EXPECT_TRUE(run.aborted) << run.err;
	EXPECT_NE(run.err.find("putting back the previous level in \"" + native_path("levels/m") +
						   "\", which an interrupted merge had moved to \"" + native_path("levels/m.~old") + "\"\n"),
		std::string::npos)
		<< run.err;
	EXPECT_FALSE(fs::exists(levels() / "m.~old"));
	EXPECT_TRUE(snapshot(levels() / "m") == later_level);

	fs::copy(levels() / "m", levels() / "m.~old", fs::copy_options::recursive);
	run = run_terrastitch(game.path(), k_earlier);
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_NE(run.err.find("removing the previous level in \"" + native_path("levels/m.~old") +
						   "\", left there by an interrupted merge\n"),
		std::string::npos)
		<< run.err;
	EXPECT_TRUE(snapshot(levels() / "m") == earlier_level);
	expect_nothing_beside_out();
}

#ifndef _WIN32
namespace {

// The tool started in the game folder, its output to files there; the caller signals and waits.
pid_t start_tool(const fs::path& folder, const std::vector<std::string>& args)
{
	std::vector<std::string> words = tool_words(args);
	std::vector<char*> argv = exec_arguments(words);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 2, (folder / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	const fs::path previous = fs::current_path();
	fs::current_path(folder);
	pid_t pid = -1;
	const int started = posix_spawn(&pid, TERRASTITCH_BINARY, &actions, nullptr, argv.data(), environ);
	fs::current_path(previous);
	posix_spawn_file_actions_destroy(&actions);
	return started == 0 ? pid : -1;
}

} // namespace

// Killed or interrupted at moments spread over a whole run, -out holds one of the two levels whole;
// an interrupted run cleans up and says so, and after a kill the next run does.
TEST_F(output_staging_test, a_kill_or_an_interrupt_at_any_moment_leaves_one_whole_level)
{
	const tool_run reference = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14", "-out", "ref"});
	ASSERT_EQ(reference.exit_status, 0) << reference.err;
	const auto later_level = snapshot(levels() / "ref");
	const auto start = std::chrono::steady_clock::now();
	const tool_run timed = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14", "-out", "timed"});
	ASSERT_EQ(timed.exit_status, 0);
	const auto whole_run = std::chrono::steady_clock::now() - start;

	unsigned interrupted = 0;
	for (int signal_number : {SIGKILL, SIGINT, SIGTERM}) {
		for (int eighth = 0; eighth <= 9; ++eighth) {
			SCOPED_TRACE(std::to_string(signal_number) + " after " + std::to_string(eighth) + "/8 of a run");
			const pid_t pid = start_tool(game.path(), k_later);
			ASSERT_GT(pid, 0);
			std::this_thread::sleep_for(whole_run * eighth / 8);
			kill(pid, signal_number);
			int status = 0;
			ASSERT_EQ(waitpid(pid, &status, 0), pid);
			const std::string err = read_whole_file(game.path() / ".stderr");
			const auto now = snapshot(levels() / "m");
			const bool earlier = now == earlier_level, later = now == later_level;
			EXPECT_TRUE(earlier || later) << "-out holds neither level whole\n" << err;
			if (signal_number != SIGKILL && WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number) {
				++interrupted;
				EXPECT_TRUE(earlier || err.find("the merged level is in place") != std::string::npos) << err;
				EXPECT_NE(err.find(signal_number == SIGINT ? "interrupted (Ctrl+C)\n" : "stopped: the system asked the tool to end"),
					std::string::npos)
					<< err;
				expect_nothing_beside_out(err);
			}
			// Whatever was left, the next run clears it and merges.
			const tool_run next = run_terrastitch(game.path(), k_earlier);
			ASSERT_EQ(next.exit_status, 0) << next.err;
			EXPECT_TRUE(snapshot(levels() / "m") == earlier_level);
			expect_nothing_beside_out();
		}
	}
#ifndef UNDER_THREAD_SANITIZER
	EXPECT_GT(interrupted, 0u) << "no interrupt reached a run in progress";
#endif
}

// A disk that fills part-way through the merge: the run stops with the system's reason and the
// status of a refused write, and the earlier merge stays.
TEST_F(output_staging_test, a_full_disk_leaves_the_earlier_merge_whole)
{
	const fs::path small = game.path() / "small";
	fs::create_directories(small);
	uintmax_t used = 0;
	for (const auto& entry : fs::recursive_directory_iterator(levels()))
		used += entry.is_regular_file() ? (entry.file_size() + 4095) / 4096 * 4096 : 4096;
	// Room for the inputs and the earlier merge, and a part of the next one: the disk fills early,
	// half-way and late in the run.
	const uintmax_t merged = used / 3;
	fs::rename(levels(), game.path() / "levels.full");
	for (const uintmax_t room : {merged / 8, merged / 2, merged * 7 / 8}) {
		SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(merged) + " bytes");
		const small_disk disk(small);
		if (!disk.refusal().empty())
			GTEST_SKIP() << disk.refusal();
		ASSERT_TRUE(disk.resize((used + room + 1023) / 1024));
		fs::copy(game.path() / "levels.full", small / "levels", fs::copy_options::recursive);
		fs::create_directory_symlink(small / "levels", levels());

		const tool_run run = run_terrastitch(game.path(), k_later);
		EXPECT_EQ(run.exit_status, k_exit_system_refused) << run.err;
		EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
		EXPECT_EQ(run.err.find("[bug]"), std::string::npos) << run.err;
		EXPECT_NE(run.err.find("keeps its previous level"), std::string::npos) << run.err;
		EXPECT_TRUE(snapshot(levels() / "m") == earlier_level) << "the earlier merge changed";
		expect_nothing_beside_out();
		fs::remove(levels());
	}
	fs::rename(game.path() / "levels.full", levels());
}
#endif
