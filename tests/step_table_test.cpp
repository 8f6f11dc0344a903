#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "merge/merge_steps.h"
#include "terrastitch/terrastitch.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// The whole merge in this process, each step handed what its line of `steps` names; exits 0 once
// every step ran.
[[noreturn]] void merge_with(const std::vector<merge_step_entry>& steps, const fs::path& game)
{
	fs::current_path(game);
	const char* argv[] = {"terrastitch", "-parent", "p", "-child", "c", "-x", "21", "-z", "-3", "-out", "m",
		"-remove_fake"};
	merge_run run;
	if (begin_merge(int(std::size(argv)), argv, run) != k_merge_begun)
		std::exit(3);
	for (const merge_step_entry& step : steps) {
		step_context context;
		run_merge_step(step, run, context);
	}
	end_merge();
	std::exit(0);
}

// Generated levels with every file, merged with a shift, so each step reads all it may.
class step_table_test : public testing::Test {
protected:
	void SetUp() override
	{
		make_sample_game(game.path(), {"p", "c"});
		table.assign(merge_steps().begin(), merge_steps().end());
	}

	// On Windows a death test's child is a new run of the test: it must merge where this run looks.
	temp_folder game{temp_folder::shared_with_death_tests};
	std::vector<merge_step_entry> table;
};

} // namespace

TEST_F(step_table_test, every_step_runs_on_the_values_its_line_names)
{
	EXPECT_EXIT(merge_with(table, game.path()), testing::ExitedWithCode(0), "");
	for (const merge_step_entry& step : table)
		EXPECT_TRUE(fs::exists(game.path() / "levels" / "m" / step.file_name)) << step.file_name;
}

// Each value a line names is read by its step: without it the step stops and says what it missed.
TEST_F(step_table_test, a_step_denied_any_value_its_line_names_stops)
{
	size_t denied = 0;
	for (size_t i = 0; i < table.size(); ++i) {
		for (unsigned rest = table[i].inputs; rest != 0; rest &= rest - 1) {
			const unsigned bit = rest & (~rest + 1);
			SCOPED_TRACE(std::string(table[i].file_name) + " without input bit " + std::to_string(std::countr_zero(bit)));
			std::vector<merge_step_entry> smaller = table;
			smaller[i].inputs &= ~bit;
			EXPECT_DEATH(merge_with(smaller, game.path()), "a merge step read .*, which its line of the step table "
				"does not give it");
			++denied;
		}
	}
	// Every step but level.gct reads the run's settings; level, the geometry, collision and details
	// steps more.
	EXPECT_EQ(denied, table.size() - 1 + 5);
}
