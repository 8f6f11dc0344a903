#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_log.h"

// What a step run beside others holds until its turn: its lines, and what it does on disk at its
// turn (files put in place), in the order it said and did them.
struct held_output {
	std::vector<held_line> lines;
	std::vector<std::function<void()>> at_turn;

	// Writes the lines, then runs the actions; on whatever thread has the step's turn. False, with
	// nothing written or run, when the log file had no room for the lines (short_of_resources).
	bool release();
	// The lines alone, as release writes them.
	bool release_lines();
	// Runs the actions held, in order.
	void run_actions();
};

// Thrown in a step running beside others that the system refused memory, address space or room on
// disk before the step's turn: the others may have taken them, so the step is not heard, and runs
// again alone once the steps before it are done (terrastitch/step_schedule.h).
struct short_of_resources {};
