/*
 * Computes the shift that puts a child map beside a chosen side of its parent, with both on one
 * cell lattice. Nodes are reduced to cells across and along the side; the outermost cells fix the
 * distance across, and the lowest occupied lines are matched along it. Facing nodes on shared
 * lines then give the median height difference, from which the aligned height comes. The largest
 * gap that can still be stitched is found separately.
 */
#include "inspect/placement.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "inspect/level_location.h"
#include "merge/ai_grid_join.h"
#include "world/xr_level_ai.h"

namespace {

// A printed shift is rounded to this, far below a cell, so that it reads as the lattice step it is.
constexpr double k_shift_resolution = 1e-4;

// A node's place on its own map's lattice: across is the cell along the side's axis, along the
// other one.
struct lattice_cell {
	int64_t across, along;
};

// The edge of a z side runs along x, so this is true for the z sides.
bool along_x(map_side side) { return side == map_side::plus_z || side == map_side::minus_z; }
bool toward_plus(map_side side) { return side == map_side::plus_x || side == map_side::plus_z; }

lattice_cell cell_of(const xr_level_ai& map, const xr_ai_node& node, map_side side)
{
	// A packed position is x * row_length + z: with rows of 10, 37 is x 3, z 7. For a z side that
	// becomes across 7, along 3. A row_length of 0 would divide by zero, so check_placeable must
	// run first.
	const int64_t x = node.packed_position / map.row_length;
	const int64_t z = node.packed_position % map.row_length;
	return along_x(side) ? lattice_cell{z, x} : lattice_cell{x, z};
}

// Per line along the side, the node farthest toward (outward) or away from the side, by index.
std::unordered_map<int64_t, uint32_t> front_nodes(const xr_level_ai& map, map_side side, bool outward)
{
	std::unordered_map<int64_t, uint32_t> front;
	for (uint32_t i = 0; i < map.nodes.size(); ++i) {
		const lattice_cell c = cell_of(map, map.nodes[i], side);
		auto [it, added] = front.try_emplace(c.along, i);
		if (added)
			continue;
		const int64_t held = cell_of(map, map.nodes[it->second], side).across;
		// The larger across wins for the parent on a plus side and for the child on a minus side;
		// otherwise the smaller does. Nodes in the same cell, one above another, keep the lower
		// index.
		if (outward == toward_plus(side) ? c.across > held : c.across < held)
			it->second = i;
	}
	return front;
}

double across_min(const xr_level_ai& map, map_side side) { return along_x(side) ? map.box.min.z : map.box.min.x; }
double along_min(const xr_level_ai& map, map_side side) { return along_x(side) ? map.box.min.x : map.box.min.z; }

void check_placeable(const xr_level_ai& map, const char* which)
{
	if (map.nodes.empty() || map.row_length == 0)
		throw inspect_stop{std::string("the ") + which + "'s level.ai has no nodes to place by"};
}

float rounded(double v) { return float(std::round(v / k_shift_resolution) * k_shift_resolution); }

} // namespace

std::optional<map_side> parse_side(std::string_view text)
{
	// Matching against side_name keeps the accepted spellings equal to the printed ones.
	for (map_side side : {map_side::plus_x, map_side::minus_x, map_side::plus_z, map_side::minus_z})
		if (text == side_name(side))
			return side;
	return std::nullopt;
}

const char* side_name(map_side side)
{
	switch (side) {
	case map_side::plus_x: return "+x";
	case map_side::minus_x: return "-x";
	case map_side::plus_z: return "+z";
	case map_side::minus_z: return "-z";
	}
	return "";
}

placement place_child(const xr_level_ai& parent, const xr_level_ai& child, map_side side, uint32_t gap_cells)
{
	check_placeable(parent, "parent");
	check_placeable(child, "child");
	// With different cell sizes no shift could bring the two lattices into line, so even a slight
	// difference is refused.
	if (parent.cell_size != child.cell_size)
		throw inspect_stop{"the parent's cell size " + std::to_string(parent.cell_size) + " and the child's " +
			std::to_string(child.cell_size) + " differ; the merge cannot join them"};
	const double cell = parent.cell_size;
	const bool plus = toward_plus(side);

	// Each edge starts at the extreme its comparison moves away from, so the first node always
	// replaces it. Both maps have nodes by now, so no start value reaches the arithmetic.
	int64_t parent_edge = plus ? INT64_MIN : INT64_MAX, child_edge = plus ? INT64_MAX : INT64_MIN;
	int64_t parent_low = INT64_MAX, child_low = INT64_MAX;
	for (const xr_ai_node& node : parent.nodes) {
		const lattice_cell c = cell_of(parent, node, side);
		parent_edge = plus ? std::max(parent_edge, c.across) : std::min(parent_edge, c.across);
		parent_low = std::min(parent_low, c.along);
	}
	for (const xr_ai_node& node : child.nodes) {
		const lattice_cell c = cell_of(child, node, side);
		child_edge = plus ? std::min(child_edge, c.across) : std::max(child_edge, c.across);
		child_low = std::min(child_low, c.along);
	}

	// The child's lattice line k lands on the parent's line k + along_offset.
	const int64_t gap = plus ? int64_t(gap_cells) : -int64_t(gap_cells);
	// For +x with cells of 0.7, a parent starting at 0 with edge cell 9, a gap of 1 and a child
	// starting at 100 with edge cell 2, this is 0 + 7 - 100 - 1.4 = -94.4. The child's edge moves
	// from 101.4 to 7, one cell past the parent's 6.3.
	const double across = across_min(parent, side) + double(parent_edge + gap) * cell - across_min(child, side) -
		double(child_edge) * cell;
	// Matches the lowest occupied lines: with the parent's at 4 and the child's at 1 the offset is
	// 3.
	const int64_t along_offset = parent_low - child_low;
	const double along = along_min(parent, side) - along_min(child, side) + double(along_offset) * cell;

	placement result;
	std::vector<double> differences;
	const auto parent_front = front_nodes(parent, side, true);
	for (const auto& [line, node] : front_nodes(child, side, false)) {
		// A child line with no parent node opposite, as where the child is the longer one, has no
		// say in the height.
		auto facing = parent_front.find(line + along_offset);
		if (facing == parent_front.end())
			continue;
		// Parent minus child is how far the child must rise to be level with the node it faces.
		differences.push_back(
			double(parent.node_position(parent.nodes[facing->second]).y) - child.node_position(child.nodes[node]).y);
	}
	result.facing_pairs = differences.size();
	if (!differences.empty()) {
		const size_t mid = differences.size() / 2;
		// After nth_element nothing before mid is larger than it, so for an even count the other
		// middle value is the largest of that lower part: 1, 2, 5, 9 gives (5 + 2) / 2 = 3.5.
		std::nth_element(differences.begin(), differences.begin() + mid, differences.end());
		double median = differences[mid];
		if (differences.size() % 2 == 0)
			median = (median + *std::max_element(differences.begin(), differences.begin() + mid)) / 2;
		result.median_height_difference = median;
	}
	if (result.median_height_difference)
		result.aligned_y = rounded(*result.median_height_difference);
	// The y stays 0 here; callers choose the height through at_height.
	result.shift = along_x(side) ? vec3f{rounded(along), 0, rounded(across)} : vec3f{rounded(across), 0, rounded(along)};
	return result;
}

uint32_t largest_joining_gap(float cell_size)
{
	// Written as a negation so that a NaN size is turned away along with zero and negative ones.
	if (!(cell_size > 0))
		return 0;
	// The stitching's own test, on two nodes that many cells apart.
	uint32_t gap = 0;
	// Tests the next gap before counting it: if 0.7 and 1.4 pass and 2.1 fails, the result is 2,
	// and 0 means even one cell is too far. The first condition bounds the loop whatever the test
	// answers.
	while (gap < k_ai_stitch_distance / cell_size + 1 && within_stitch_distance({}, {float(gap + 1) * cell_size, 0, 0}))
		++gap;
	return gap;
}
