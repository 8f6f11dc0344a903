#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
};

// A top-down picture of the AI map in the x/z plane, +z pointing up the picture: nodes as small
// squares, links as thin lines, the map's box as an outline and a legend. Given the parent's node
// count, the nodes from there on are drawn as the child's and the links between the two levels as
// stitch links; without it every node counts as a parent node. One path element per kind keeps
// large maps small.
map_svg render_map_svg(const xr_level_ai& ai, const std::string& title, std::optional<uint32_t> parent_nodes);
