// Runs at once in one game, into different -out folders: each run's lines reach a log of their own,
// whole, and the console names it.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/xr_platform.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* k_log_started = "log started (console and ";

// The console's lines from the log's first on, as the log holds them (CR LF); empty without it.
std::string logged_part(const std::string& console)
{
	const size_t start = console.find(k_log_started);
	if (start == std::string::npos)
		return {};
	std::string crlf;
	for (char c : console.substr(start))
		crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
	return crlf;
}

// The log file a run names on its console.
std::string log_named(const std::string& console)
{
	const size_t start = console.find(k_log_started);
	if (start == std::string::npos)
		return {};
	const size_t name = start + std::string(k_log_started).size();
	return console.substr(name, console.find(')', name) - name);
}

std::vector<std::string> merge_args(const std::string& out) { return {"-parent", "p", "-child", "c", "-out", out}; }

class concurrent_runs : public testing::Test {
protected:
	void SetUp() override
	{
		for (const auto& [level, seed] : {std::pair{"p", 1}, std::pair{"c", 2}}) {
			tool_run made = run_tool(TERRASTITCH_GENERATOR, game.path(), {game.str(), level, std::to_string(seed), "16"});
			ASSERT_EQ(made.exit_status, 0) << made.err;
		}
	}
	temp_folder game;
};

} // namespace

TEST_F(concurrent_runs, a_run_meeting_a_held_log_writes_the_next_number_and_leaves_the_other_whole)
{
	const fs::path logs = game.path() / "logs";
	fs::create_directories(logs);
	const std::string others = "log started (console and terrastitch.log)\r\nlevel\r\n";
	const int held = xr_platform::create_write_held((logs / "terrastitch.log").string());
	ASSERT_GE(held, 0);
	ASSERT_TRUE(xr_platform::write_all(held, others.data(), others.size()));
	const tool_run run = run_terrastitch(game.path(), merge_args("m"));
	xr_platform::close_file(held);
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_TRUE(run.err.ends_with("\ndone!\n")) << run.err;
	EXPECT_NE(run.err.find("log started (console and terrastitch.2.log)\nterrastitch.log is being written by another "
						   "run; this run's log is terrastitch.2.log\n"),
		std::string::npos)
		<< run.err;
	EXPECT_EQ(read_whole_file(logs / "terrastitch.log"), others);
	EXPECT_EQ(read_whole_file(logs / "terrastitch.2.log"), logged_part(run.err));
}

TEST_F(concurrent_runs, runs_at_once_into_different_outs_keep_every_line_of_each_in_a_log)
{
	constexpr int k_runs = 4;
	// Runs that happen not to meet take the same log one after the other, as they should; the case
	// of runs that met is the one asked for, so the round is run again until some did.
	std::set<std::string> logs_named;
	for (int round = 0; round < 10 && logs_named.size() < 2; ++round) {
		SCOPED_TRACE("round " + std::to_string(round));
		std::vector<tool_run> runs(k_runs);
		std::vector<std::thread> threads;
		for (int i = 0; i < k_runs; ++i) {
			threads.emplace_back([&, i] {
				run_setup setup;
				setup.timeout_seconds = 120;
				setup.capture_name = ".run" + std::to_string(i);
				runs[size_t(i)] = run_terrastitch(game.path(), merge_args("m" + std::to_string(i)), setup);
			});
		}
		for (std::thread& thread : threads)
			thread.join();
		logs_named.clear();
		// Each log holds the whole of the last run that named it.
		std::map<std::string, std::vector<std::string>> lines_by_log;
		for (const tool_run& run : runs) {
			ASSERT_EQ(run.exit_status, 0) << run.err;
			EXPECT_TRUE(run.err.ends_with("\ndone!\n")) << run.err;
			const std::string log = log_named(run.err);
			ASSERT_FALSE(log.empty()) << run.err;
			logs_named.insert(log);
			lines_by_log[log].push_back(logged_part(run.err));
		}
		for (const auto& [log, candidates] : lines_by_log) {
			const std::string held = read_whole_file(game.path() / "logs" / log);
			EXPECT_NE(std::find(candidates.begin(), candidates.end(), held), candidates.end())
				<< log << " holds no run's lines whole:\n" << held;
		}
	}
	EXPECT_GE(logs_named.size(), 2u) << "the runs never met";
}
