#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/xr_types.h"
#include "world/xr_ai_node.h"

class xr_reader;
class xr_writer;

inline constexpr uint32_t k_ai_oldest_version = 3;
// Versions before this one carry no nodes that can be read.
inline constexpr uint32_t k_ai_first_node_version = 7;
inline constexpr uint32_t k_ai_first_identifier_version = 8;
// A version 7 file written here does not read back, so writing starts at 8.
inline constexpr uint32_t k_ai_oldest_output_version = 8;
inline constexpr uint32_t k_ai_wide_node_version = 10;
inline constexpr uint32_t k_ai_newest_version = 10;
inline constexpr size_t k_ai_node_bytes = 21;
inline constexpr size_t k_ai_wide_node_bytes = 23;
// A node's world height is min.y + height * this * height range.
inline constexpr float k_ai_height_step = 1.5259022e-05f;
// Nodes this close to an edge of the box, with a free link, may meet the other level's grid.
inline constexpr float k_ai_border_width = 20.0f;

// The nodes one level of a merged world holds in its map (from first, count of them) and the box
// of that level's own map, where it was placed.
struct ai_level_area {
	size_t first = 0;
	size_t count = 0;
	bbox3f box;
};

// Whether a point lies within the border width of an edge of the box, along x or z.
inline bool near_box_edge(const vec3f& p, const bbox3f& box)
{
	return p.x - box.min.x < k_ai_border_width || p.x - box.max.x > -k_ai_border_width ||
		p.z - box.min.z < k_ai_border_width || p.z - box.max.z > -k_ai_border_width;
}

// level.ai: the navigation grid, nodes on a regular horizontal grid over the box, each with up to
// four links to neighbours.
class xr_level_ai {
public:
	xr_level_ai() = default;
	xr_level_ai(xr_level_ai&&) = default;
	xr_level_ai& operator=(xr_level_ai&&) = default;

	// Versions 3 to 6 give a map without nodes.
	void load(xr_reader& r);
	// Versions 8 to 10; wide nodes from 10 on, as the loader reads them.
	void save(xr_writer& w) const;

	// With this map's header.
	vec3f node_position(const xr_ai_node& node) const;
	// From the box and the cell size.
	void update_row_length();
	// Collects, in index order, the nodes with a free link lying within the border width of an edge
	// of the box, and reports their number.
	void find_border_nodes();
	// The same for a merged world's map, each level's nodes judged against its own box, so that a
	// seam inside the world is a border too.
	void find_border_nodes(const std::vector<ai_level_area>& levels);
	// Fatal when a link names a node beyond the list; which names the map in the message.
	void check_links(const char* which) const;

	uint32_t version = 8;
	float cell_size = 0.7f;
	float height_range = 1.0f;
	bbox3f box;
	std::array<uint32_t, 4> identifier = {0x55555555u, 0x55555555u, 0x55555555u, 0x55555555u};
	// Grid rows along z; not stored.
	uint32_t row_length = 1;
	std::vector<xr_ai_node> nodes;
	// Nodes that follow nodes in the file and in numbering: a merge's child nodes, saved behind the
	// parent's so that the merged list is never built in memory. Emptied by load.
	std::vector<xr_ai_node> appended_nodes;
	// Not stored; filled by find_border_nodes.
	std::vector<uint32_t> border_nodes;

	// Moves appended_nodes to the end of nodes, for readers of the whole list.
	void join_appended_nodes();
};

// A copy of every field, made on purpose: the class moves but does not copy, as its maps are large.
xr_level_ai copy_of(const xr_level_ai& map);

// floor(depth along z / cell size + 1.501); 0 when that is no positive number.
uint32_t ai_row_length(const bbox3f& box, float cell_size);
// Fatal unless save can write the version.
void check_ai_output_version(uint32_t version);
constexpr bool is_ai_output_version(uint32_t version)
{
	return version >= k_ai_oldest_output_version && version <= k_ai_newest_version;
}
