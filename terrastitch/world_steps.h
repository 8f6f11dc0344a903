#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "merge/ai_grid_join.h"
#include "merge/merge_level_ai.h"
#include "merge/merge_step.h"
#include "merge/merge_steps.h"
#include "terrastitch/world_plan.h"
#include "world/xr_level_ai.h"

// The alias of the world's root level throughout a world's run.
inline constexpr const char* k_world_root_alias = "$world_root_level$";

// The stitch links one level's seam with an earlier level of the world holds.
struct seam_link {
	// The earlier level, by its place in the plan.
	size_t earlier = 0;
	uint64_t links = 0;
	// Every pair of border nodes of the seam within the stitch distance, in the order the stitching
	// tried them, linked or not.
	std::vector<ai_stitch> stitches;
};

// What each merge of a world is handed, as the chain of pair merges would hand it: merge i takes
// level i of the plan into the world of the levels before it.
struct world_run {
	const world_plan* plan = nullptr;
	// The merge's file system, which every merge of the world reads and writes through.
	xr_file_system* files = nullptr;
	// The folder the world is written into, under $game_levels$; the parent of merges 2 and on.
	std::string dest_name;
	// Index i for merge i (0 unused): its settings, geometry counts and the level step's renumbering.
	std::vector<merge_run> merges;
	// Each level's geometry files, read by the pre-pass (null where a level lacks one).
	std::vector<std::unique_ptr<step_object>> geom;
	std::vector<std::unique_ptr<step_object>> geomx;
};

// What one step made of the world.
struct world_step_report {
	// Index i for merge i (0 unused). The merge that first reads the root's file (the world's
	// parent as read) holds the root's digest and counts as its parent's.
	std::vector<step_report> merges;
	// The file the world wrote (none where it copied the root's file through, or wrote nothing).
	std::optional<file_digest> written;
	// The level.ai step: index i for level i, its seams with earlier levels whose border nodes it
	// reaches, in the order of the earlier levels.
	std::vector<std::vector<seam_link>> seams;
	// The level.ai step: each level's nodes.
	std::vector<uint64_t> ai_nodes;
	// How many levels have the file.
	size_t levels_with_file = 0;
	// Without save: the merged file as it would have been written (null where no level has it).
	std::unique_ptr<step_object> unsaved;
};

// The parent name merge i takes in the chain: the root's, then the chain's intermediate levels
// "<out>_1", "<out>_2", ...
std::string chain_parent_name(const world_plan& plan, size_t merge);

// The run's settings for each merge of the plan, written into dest_name.
world_run make_world_run(const world_plan& plan, std::string dest_name, xr_file_system& fs);

// The nine level aliases of merge i: the root (merge 1) or the world written so far as the parent,
// level i as the child. $world_root_level$ names the root throughout.
void define_world_aliases(const world_run& run, size_t merge);

// Loads every level's geometry files and records each merge's geometry counts. False when the root
// has no level.geom.
bool scan_world_geometry(world_run& run);

// One step of the table over the whole world: every level's file read once, merged in plan order
// into the world so far exactly as the chain of pair merges would merge it, then written once (or,
// without save, only worked out).
world_step_report run_world_step(const merge_step_entry& step, world_run& run, bool save = true);
