#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/xr_types.h"
#include "merge/ai_grid_join.h"
#include "world/xr_level_ai.h"

// The AI maps of a merge that is not run: joined in memory by the merge's own grid join and
// stitching, so its links are exactly the ones the merge would write.
struct ai_join {
	xr_level_ai merged;
	uint32_t parent_nodes = 0;
	// Every pair of border nodes the stitching found close enough, in the order it tried them.
	std::vector<ai_stitch> stitches;
	// What the merge's level.ai step would learn: its figures and its warning lines.
	step_facts facts;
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
// A shift option's value as a command reads it: inspect_stop unless the whole text is a number.
float shift_option(const std::string& name, const std::string& text);

// The AI map of the level behind the alias; inspect_stop when it has none.
xr_level_ai require_level_ai(const std::string& alias, const char* which);

// "16 (10 both ways, 6 one way) from 46 pairs of border nodes in reach".
std::string stitch_text(const std::vector<ai_stitch>& stitches);
// "\"stitch_pairs\": 46, \"stitch_links\": 16, \"both_ways\": 10, \"one_way\": 6", and with links, every
// stitched pair as [parent node, child node, link to the child, link to the parent].
std::string stitch_json(const std::vector<ai_stitch>& stitches, bool links);
