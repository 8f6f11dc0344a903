#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/xr_types.h"
#include "terrastitch/merge_level_ai.h"
#include "world/xr_level_ai.h"

// The AI maps of a merge that is not run: joined in memory by the merge's own grid join and
// stitching, so its links are exactly the ones the merge would write.
struct ai_join {
	xr_level_ai merged;
	uint32_t parent_nodes = 0;
	// Every pair of border nodes the stitching found close enough, in the order it tried them.
	std::vector<ai_stitch> stitches;
};

// Consumes copies of the two maps, as the merge step would have loaded them.
ai_join join_in_memory(xr_level_ai parent, xr_level_ai child, const vec3f& shift);

// Stitched pairs that got a link at least one way, and those that got it both ways.
size_t linked_stitches(const std::vector<ai_stitch>& stitches);
size_t two_way_stitches(const std::vector<ai_stitch>& stitches);

// The shift as the merge's options, each value printed so that the merge reads back this float.
std::string shift_options(const vec3f& shift);
// A shift value as the merge reads its option.
float shift_value(const std::string& text);
