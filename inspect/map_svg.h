#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/seam_pairs.h"

class xr_level_ai;

// What a drawn map holds.
struct map_svg_counts {
	size_t parent_nodes = 0;
	size_t child_nodes = 0;
	// Each undirected link once; a link to a node beyond the map is not drawn.
	size_t parent_links = 0;
	size_t child_links = 0;
	size_t stitch_links = 0;
};

struct map_svg {
	std::string text;
	map_svg_counts counts;
	// Set when cells are too small on the picture to draw one by one: nodes are drawn in square
	// blocks of this many cells a side, and links of one level near the seam only.
	std::optional<uint32_t> block_cells;
};

// A top-down picture of the AI map in the x/z plane, +z pointing up the picture, with coordinate
// ticks, a scale bar and a legend below the map. Where a cell spans a few pixels, nodes are small
// squares and links thin lines; on larger maps the nodes of each level are drawn as runs of
// occupied blocks and only links near the seam are drawn, so the file stays small at any map size.
// Given the parent's node count, the nodes from there on are drawn as the child's and the links
// between the two levels as stitch links; without it every node counts as a parent node. Seam
// pairs are drawn over it in a colour per state. One path element per kind.
map_svg render_map_svg(const xr_level_ai& ai, const std::string& title, std::optional<uint32_t> parent_nodes,
	const std::vector<seam_pair>& seam = {});
