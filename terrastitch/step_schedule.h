#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "merge/merge_steps.h"

// How many steps may run at once: TERRASTITCH_THREADS when set to a whole number from 1 (one step
// after another) to k_max_merge_threads, else the machine's cores, at most k_default_merge_threads.
// A setting that is not such a number is named in warning and the default taken.
inline constexpr unsigned k_default_merge_threads = 8;
inline constexpr unsigned k_max_merge_threads = 64;
unsigned merge_threads(const char* setting, unsigned cores, std::string& warning);

// What each step is expected to hold in memory from its start until its objects are let go, in
// bytes of its input files, and what the steps holding memory at once may weigh together.
struct step_weights {
	std::vector<uint64_t> of_step;
	uint64_t budget = 0;
};
// The sizes of both levels' copies of each step's file; the budget is the largest step's, so steps
// side by side hold about what the heaviest holds alone. The step whose turn it is starts whatever
// the others hold.
step_weights weigh_steps(const xr_file_system& fs, std::span<const merge_step_entry> steps);

// Runs the steps of the table, up to `threads` at once where their inputs are ready and the
// weights allow, from construction on. What a user sees is the run of one step after another: each
// step's lines are held and written in step order, files are written in step order, and a stop in
// a step comes after everything of the steps before it and before anything of the steps after it,
// whose work is thrown away. A step the system refuses memory or room on disk is given up and, with
// every step after it, run again alone, so limits change nothing a user sees either.
class side_by_side_steps {
public:
	side_by_side_steps(merge_run& run, unsigned threads, const step_weights& weights);
	// Gives up the steps not yet done and waits for the threads.
	~side_by_side_steps();
	side_by_side_steps(const side_by_side_steps&) = delete;
	side_by_side_steps& operator=(const side_by_side_steps&) = delete;

	// Waits for the step at index in the table, or runs it here; what stopped it (out of memory in
	// a step run alone) is thrown here.
	step_report result_of(size_t index);

	class schedule;

private:
	std::unique_ptr<schedule> schedule_;
};
