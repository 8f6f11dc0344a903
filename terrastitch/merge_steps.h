#pragma once

#include <span>

#include "terrastitch/merge_step.h"

enum class missing_file { stops, optional };

// One line of the merge: a level file, its format and what a missing copy of it does.
struct merge_step_entry {
	const char* file_name;
	step_factory create;
	missing_file rule;
	bool starts_geomx_pass = false;
};

// The nineteen steps in the order they run.
std::span<const merge_step_entry> merge_steps();

// Runs one step of the table against the merge context the earlier steps left.
step_report run_merge_step(const merge_step_entry& step);
