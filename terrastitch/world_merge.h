#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terrastitch/world_plan.h"
#include "terrastitch/world_steps.h"

class xr_file_system;

// What a world's run takes besides its plan: the console's quiet, -strict, and the warnings its
// caller said while the options were read (counted in the summary).
struct world_options {
	bool quiet = false;
	bool strict = false;
	std::vector<std::string> warnings;
};

// Merges the plan's levels in one run into plan.out, as the chain of pair merges would (the root
// first, every other level stitched against each level before it), staged and swapped in as a
// pair merge is. The file system must be initialized (the plan was read through it). The exit
// status.
int merge_world(xr_file_system& fs, const world_plan& plan, const world_options& options);

// What the merge of the plan makes of the AI maps, worked out by the merge's own level.ai step
// without writing anything (the file system must be initialized), index i for level i (0 the
// root's): the seams with the earlier levels it reaches, how many of its nodes fall on nodes of
// earlier levels (the same cell, at most the stitch distance apart in height: where that is not 0,
// the level overlaps the world placed before it), its nodes, and the merged map itself.
struct world_ai_preview {
	std::vector<std::vector<seam_link>> seams;
	std::vector<uint64_t> nodes_on_earlier;
	std::vector<uint64_t> ai_nodes;
	std::optional<xr_level_ai> merged;
};
world_ai_preview preview_world_ai(xr_file_system& fs, const world_plan& plan);
