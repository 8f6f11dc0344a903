#pragma once

#include <optional>
#include <span>

#include "core/xr_step_context.h"
#include "merge/merge_step.h"
#include "merge/step_inputs.h"

enum class missing_file { stops, optional };

// The inputs the level step's renumbering carries.
inline constexpr unsigned k_renumbering_inputs =
	input_geom_vertices | input_geomx_vertices | input_sector_fold | input_left_out_shown;

// One line of the merge: a level file, its format, what a missing copy of it does and the values
// of earlier steps it reads (step_input bits).
struct merge_step_entry {
	const char* file_name;
	step_factory create;
	missing_file rule;
	unsigned inputs;
};

// The nineteen steps in the order they run.
std::span<const merge_step_entry> merge_steps();

// The geometry steps, whose files the pre-pass reads before the first step.
inline bool read_by_pre_pass(const merge_step_entry& step)
{
	return step.inputs & (input_geom_vertices | input_geomx_vertices);
}

// What the steps of one run are handed: the settings, the pre-pass's counts and geometry files, and
// the level step's renumbering once it ran.
struct merge_run {
	// The merge's file system, made by the driver; every step reads and writes through it.
	xr_file_system* files = nullptr;
	run_settings settings;
	geometry_counts counts;
	preloaded_files geom;
	preloaded_files geomx;
	std::optional<level_renumbering> renumbering;
};

// The values of the run the step's table line names, and nothing else.
step_inputs inputs_of(const merge_step_entry& step, const merge_run& run);

// Runs one step of the table in its context (which speaks for the thread meanwhile) with what its
// line names and the hooks, as run_step does. The level step's renumbering goes to hooks.hand_on,
// or by default into the run for the steps after it.
step_report run_merge_step(const merge_step_entry& step, merge_run& run, step_context& context, step_hooks hooks = {});

enum class scan_result { recorded = 0, child_only = 1, child_missing = 2 };
enum class geometry_file { geom, geomx };

// The geometry pre-pass: loads one geometry file of both levels for its step, in the pre-pass's
// context, and records the buffer counts in the run.
scan_result scan_geometry(geometry_file which, merge_run& run, step_context& context);

// The buffers of a loaded geometry file (a step_object of xr_level_geom).
struct geometry_buffers {
	uint64_t vertex_buffers = 0;
	uint64_t index_buffers = 0;
	uint64_t slide_window_buffers = 0;
};
geometry_buffers buffers_of(const step_object& geometry);
// What the pre-pass records of one geometry file: the child's vertex buffers, and the parent's
// buffers where the parent has the file (null where it has not).
void record_geometry_counts(geometry_file which, const geometry_buffers* parent, const geometry_buffers& child,
	geometry_counts& counts);
