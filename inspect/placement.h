#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/xr_types.h"

class xr_level_ai;

// The side of the parent's AI map the child goes to.
enum class map_side { plus_x, minus_x, plus_z, minus_z };

// "+x", "-x", "+z" or "-z".
std::optional<map_side> parse_side(std::string_view text);
const char* side_name(map_side side);

struct placement {
	// y is 0.
	vec3f shift;
	// Grid lines across the side on which both maps have a node: each gives one facing pair, the
	// parent's outermost node toward the child and the child's outermost toward the parent.
	size_t facing_pairs = 0;
	// Median of parent height minus child height over the facing pairs; none without pairs.
	std::optional<double> median_height_difference;
	// The median height difference as a shift's y, rounded as a printed shift is; 0 without pairs.
	float aligned_y = 0;

	vec3f at_height(float y) const { return {shift.x, y, shift.z}; }
};

// The shift that puts the child's nodes gap_cells cells beyond the parent's outermost nodes on that
// side, on the parent's cell lattice, the two maps' low ends lined up along the side, and the height
// that lines up the facing pairs. Both maps need nodes and one cell size (inspect_stop otherwise).
placement place_child(const xr_level_ai& parent, const xr_level_ai& child, map_side side, uint32_t gap_cells);

// The most cells of gap at which facing nodes on one height still lie within the stitch distance;
// 0 when a single cell is wider than that.
uint32_t largest_joining_gap(float cell_size);
