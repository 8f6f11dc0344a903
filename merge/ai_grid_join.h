#pragma once

#include <cstdint>
#include <vector>

#include "core/xr_types.h"
#include "merge/step_facts.h"

class xr_level_ai;
struct ai_level_area;

// Border nodes of the two maps at most this far apart are linked across the seam.
inline constexpr float k_ai_stitch_distance = 1.0f;

// One pair of border nodes the stitching found close enough, by merged index, and which of the two
// adds found a free slot.
struct ai_stitch {
	uint32_t parent_node;
	uint32_t child_node;
	bool to_child;
	bool to_parent;
};

// The stitching's own distance test, in the same float arithmetic.
bool within_stitch_distance(const vec3f& a, const vec3f& b);

// Both maps take the union of their boxes (the child's moved by shift) and the output version;
// every node is re-encoded into the new grid at the world position it had. The border nodes of both
// are collected for the append. Without a parent the child is moved alone. Fatal on an unwritable
// output version, a link beyond its map's nodes, maps of different cell sizes, or a node the new
// grid cannot encode. With parent_levels (a merged world's levels in the parent map) each level's
// border nodes are found against its own box.
step_facts join_ai_grids(xr_level_ai* parent, xr_level_ai& child, const vec3f& shift, uint32_t ai_version,
	const std::vector<ai_level_area>* parent_levels = nullptr);
// After join_ai_grids: the child's node i becomes node parent count + i, its links moved along;
// border nodes of the two maps at most the stitch distance apart are linked both ways, as far as
// free slots allow, each pair tried recorded in stitches when given. The child is left empty. The
// facts count the nodes, the stitch links and the child nodes on parent nodes, and carry the
// warnings (maps off each other's lattice, no stitch link, child nodes on parent nodes).
step_facts append_ai_map(xr_level_ai& parent, xr_level_ai& child, std::vector<ai_stitch>* stitches = nullptr);

// append_ai_map but for the child's nodes, which are left in the parent's appended_nodes, so that
// they follow the parent's in the saved file without the merged list built in memory.
step_facts append_when_saved(xr_level_ai& parent, xr_level_ai& child, std::vector<ai_stitch>* stitches);
