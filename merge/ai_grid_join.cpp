#include "merge/ai_grid_join.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_shift.h"
#include "world/xr_level_ai.h"

namespace {

// The sites the join's reports have always named: it was the level.ai step's own unit.
constexpr fatal_site k_no_rows_site{"merge_level_ai", 70};
constexpr fatal_site k_cell_sizes_site{"merge_level_ai", 80};
constexpr fatal_site k_node_outside_site{"merge_level_ai", 110};
constexpr fatal_site k_one_append_site{"merge_level_ai", 439};
constexpr fatal_site k_too_many_nodes_site{"merge_level_ai", 445};

constexpr double k_height_step = k_ai_height_step;
constexpr double k_max_height = 65535.0;
constexpr double k_packed_limit = double(1u << 24);
// Buckets twice the stitch distance wide: partners always sit in neighbouring buckets.
constexpr double k_bucket_scale = 0.5;
constexpr double k_bucket_limit = double(1 << 30);

// What a map's header says about where its nodes are, kept from before the header changes.
struct grid_frame {
	vec3f min;
	float cell_size = 0;
	float height_range = 0;
	uint32_t row_length = 1;
};

struct world_point {
	double x, y, z;
};

grid_frame frame_of(const xr_level_ai& map) { return {map.box.min, map.cell_size, map.height_range, map.row_length}; }

// In double, so that a node whose grid does not change is re-encoded to its own cell and height.
// Each coordinate depends on one stored value alone, so the re-encoding can work it out per value.
double decode_x(const grid_frame& f, uint32_t x_cell, float shift)
{
	return double(f.min.x) + double(x_cell) * f.cell_size + shift;
}

double decode_y(const grid_frame& f, uint16_t height, float shift)
{
	return double(f.min.y) + double(height) * k_height_step * f.height_range + shift;
}

double decode_z(const grid_frame& f, uint32_t z_cell, float shift)
{
	return double(f.min.z) + double(z_cell) * f.cell_size + shift;
}

world_point decode(const grid_frame& f, const xr_ai_node& node, const vec3f& shift)
{
	return {
		decode_x(f, node.packed_position / f.row_length, shift.x),
		decode_y(f, node.height, shift.y),
		decode_z(f, node.packed_position % f.row_length, shift.z),
	};
}

void check_rows(const xr_level_ai& map, const char* which)
{
	if (map.nodes.empty() || map.row_length != 0)
		return;
	log_msg("level.ai: the %s map's cell size %g over a box from z %g to %g gives no grid rows", which,
		double(map.cell_size), double(map.box.min.z), double(map.box.max.z));
	report_fatal_at(k_assertion_failed, k_no_rows_site);
}

// Each map keeps its own cell size in memory, but the merged file has the parent's alone.
void check_cell_sizes(const xr_level_ai& parent, const xr_level_ai& child)
{
	if (parent.nodes.empty() || child.nodes.empty() || parent.cell_size == child.cell_size)
		return;
	log_msg("level.ai: the parent's cell size %g and the child's %g differ; grids of different spacing cannot be "
		"joined", double(parent.cell_size), double(child.cell_size));
	report_fatal_at(k_assertion_failed, k_cell_sizes_site);
}

// Height of the highest node above min_y.
double top_of(const xr_level_ai& map, const grid_frame& from, const vec3f& shift, float min_y)
{
	double top = 0;
	for (const xr_ai_node& node : map.nodes)
		top = std::max(top, decode_y(from, node.height, shift.y) - double(min_y));
	return top;
}

// The larger range of the two keeps the finer step; a node beyond its reach (a level moved up)
// raises it just enough, since a 16-bit height cannot hold more.
float fitted_height_range(float range, double top)
{
	const double half_step = 0.5;
	if (!(top > double(range) * k_height_step * (k_max_height + half_step)))
		return range;
	float fitted = float(top / (k_height_step * k_max_height));
	while (double(fitted) * k_height_step * k_max_height < top)
		fitted = std::nextafter(fitted, INFINITY);
	return fitted;
}

[[noreturn]] void refuse_node(const xr_level_ai& map, const char* which, size_t index, const world_point& p)
{
	log_msg("level.ai: %s node %zu at x %g, z %g lies outside what the merged grid can encode (%u rows of %g from x "
		"%g, z %g, 24-bit positions)", which, index, p.x, p.z, map.row_length, double(map.cell_size),
		double(map.box.min.x), double(map.box.min.z));
	report_fatal_at(k_assertion_failed, k_node_outside_site);
}

// A node's new x cell depends on its old row alone, its z cell on its old place in the row and its
// height on its old height: each distinct value is worked out once, in the same double arithmetic
// as a single node's, instead of three divisions per node.
class grid_reencoding {
public:
	static constexpr size_t k_small_row_length = 0x10000;
	static constexpr uint32_t k_heights = 0x10000;

	grid_reencoding(const grid_frame& from, const grid_frame& to, const vec3f& shift, size_t node_count)
		: from_(from), to_(to), shift_(shift), step_(double(to.height_range) * k_height_step)
	{
		// Rows far longer than the map has nodes are worked out per node instead.
		if (from.row_length <= std::max(node_count, k_small_row_length)) {
			z_cells_.resize(from.row_length);
			for (uint32_t z = 0; z < from.row_length; ++z)
				z_cells_[z] = z_cell_of(z);
		}
		for (uint32_t h = 0; h < k_heights; ++h)
			heights_[h] = height_of(uint16_t(h));
	}

	// Nodes come row by row: the last row's cell is kept.
	double x_cell(uint32_t old_x)
	{
		if (old_x != last_x_) {
			last_x_ = old_x;
			last_x_cell_ = x_cell_of(old_x);
		}
		return last_x_cell_;
	}
	double z_cell(uint32_t old_z) const { return z_cells_.empty() ? z_cell_of(old_z) : z_cells_[old_z]; }
	uint16_t height(uint16_t old) const { return heights_[old]; }

private:
	double cell_of(double at, float min) const { return std::floor((at - min) / to_.cell_size + 0.5); }
	double x_cell_of(uint32_t old_x) const { return cell_of(decode_x(from_, old_x, shift_.x), to_.min.x); }
	double z_cell_of(uint32_t old_z) const { return cell_of(decode_z(from_, old_z, shift_.z), to_.min.z); }
	uint16_t height_of(uint16_t old) const
	{
		const double height = std::floor((decode_y(from_, old, shift_.y) - to_.min.y) / step_ + 0.5);
		// Only a node below the box (or a range of 0) falls short of 0.
		return height >= 0 ? uint16_t(std::min(height, k_max_height)) : 0;
	}

	const grid_frame& from_;
	const grid_frame& to_;
	const vec3f shift_;
	const double step_;
	std::vector<double> z_cells_;
	std::vector<uint16_t> heights_ = std::vector<uint16_t>(k_heights);
	uint32_t last_x_ = 0;
	double last_x_cell_ = x_cell_of(0);
};

void reencode(xr_level_ai& map, const grid_frame& from, const vec3f& shift, const char* which)
{
	const grid_frame to = frame_of(map);
	const double rows = to.row_length;
	grid_reencoding cells(from, to, shift, map.nodes.size());
	for (size_t i = 0; i < map.nodes.size(); ++i) {
		xr_ai_node& node = map.nodes[i];
		const double x_cell = cells.x_cell(node.packed_position / from.row_length);
		const double z_cell = cells.z_cell(node.packed_position % from.row_length);
		if (!(x_cell >= 0 && z_cell >= 0 && z_cell < rows && x_cell * rows + z_cell < k_packed_limit))
			refuse_node(map, which, i, decode(from, node, shift));
		node.packed_position = uint32_t(x_cell) * to.row_length + uint32_t(z_cell);
		node.height = cells.height(node.height);
	}
}

void move_into_grid(xr_level_ai& map, const grid_frame& from, const vec3f& shift, float height_range,
	uint32_t ai_version, const char* which)
{
	map.height_range = height_range;
	map.update_row_length();
	check_rows(map, which);
	reencode(map, from, shift, which);
	map.version = ai_version;
}

int32_t bucket(float v)
{
	return int32_t(std::clamp(std::floor(double(v) * k_bucket_scale), -k_bucket_limit, k_bucket_limit));
}

uint64_t bucket_key(int32_t bx, int32_t bz) { return uint64_t(uint32_t(bx)) << 32 | uint32_t(bz); }

bool finite(const vec3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Links every pair of border nodes at most the stitch distance apart, parent borders in order and,
// for each, its child partners in order: the order that decides which adds find a free slot. The
// child's borders are bucketed by position so each parent border looks at its neighbourhood only.
// Returns the pairs linked, one way or both; each pair tried is recorded in stitches when given.
// The child's nodes are its own list, numbered from first_child in the merge.
uint64_t add_border_links(xr_level_ai& parent, xr_level_ai& child, uint32_t first_child,
	std::vector<ai_stitch>* stitches)
{
	struct border {
		uint64_t key;
		uint32_t node;
		vec3f at;
	};
	std::vector<border> borders;
	borders.reserve(child.border_nodes.size());
	for (uint32_t q : child.border_nodes) {
		const vec3f at = child.node_position(child.nodes[q]);
		if (finite(at))
			borders.push_back({bucket_key(bucket(at.x), bucket(at.z)), first_child + q, at});
	}
	std::sort(borders.begin(), borders.end(),
		[](const border& a, const border& b) { return a.key != b.key ? a.key < b.key : a.node < b.node; });
	std::unordered_map<uint64_t, std::pair<size_t, size_t>> runs;
	runs.reserve(borders.size());
	for (size_t i = 0; i < borders.size();) {
		size_t end = i;
		while (end < borders.size() && borders[end].key == borders[i].key)
			++end;
		runs.emplace(borders[i].key, std::pair{i, end});
		i = end;
	}

	std::vector<uint32_t> partners;
	uint64_t links = 0;
	for (uint32_t p : parent.border_nodes) {
		const vec3f at = parent.node_position(parent.nodes[p]);
		if (!finite(at))
			continue;
		partners.clear();
		const int32_t bx = bucket(at.x);
		const int32_t bz = bucket(at.z);
		for (int32_t dx = -1; dx <= 1; ++dx) {
			for (int32_t dz = -1; dz <= 1; ++dz) {
				auto run = runs.find(bucket_key(bx + dx, bz + dz));
				if (run == runs.end())
					continue;
				for (size_t i = run->second.first; i < run->second.second; ++i) {
					if (within_stitch_distance(at, borders[i].at))
						partners.push_back(borders[i].node);
				}
			}
		}
		std::sort(partners.begin(), partners.end());
		for (uint32_t b : partners) {
			// Each side takes the link if it has room: one full node leaves the link one-way.
			const bool to_child = parent.nodes[p].add_link(b);
			const bool to_parent = child.nodes[b - first_child].add_link(p);
			links += to_child || to_parent;
			if (stitches)
				stitches->push_back({p, b, to_child, to_parent});
		}
	}
	return links;
}

// Child nodes (already in the merged grid) on the cell of a parent node, at most the stitch
// distance above or below it: the levels overlap there.
uint64_t count_nodes_on_parent(const xr_level_ai& parent, const xr_level_ai& child)
{
	if (parent.nodes.empty() || child.nodes.empty())
		return 0;
	std::vector<uint64_t> cells;
	cells.reserve(parent.nodes.size());
	for (const xr_ai_node& node : parent.nodes)
		cells.push_back(uint64_t(node.packed_position) << 16 | node.height);
	if (!std::is_sorted(cells.begin(), cells.end()))
		std::sort(cells.begin(), cells.end());
	const uint32_t first = uint32_t(cells.front() >> 16);
	const uint32_t last = uint32_t(cells.back() >> 16);
	const double height_step = double(parent.height_range) * k_height_step;
	const int32_t reach = height_step > 0 ? int32_t(std::min(65535.0, std::floor(k_ai_stitch_distance / height_step))) : 0;
	uint64_t count = 0;
	for (const xr_ai_node& node : child.nodes) {
		if (node.packed_position < first || node.packed_position > last)
			continue;
		const uint64_t low = uint64_t(node.packed_position) << 16 | uint32_t(std::max(0, node.height - reach));
		auto at = std::lower_bound(cells.begin(), cells.end(), low);
		count += at != cells.end() && uint32_t(*at >> 16) == node.packed_position &&
			int32_t(*at & 0xffff) <= node.height + reach;
	}
	return count;
}

// A figure of the lattice warning to a ten-thousandth, as shifts are typed.
double tidy(double v)
{
	const double t = std::round(v * 1e4) / 1e4;
	return t == 0 ? 0 : t;
}

// Whether the shifted child's grid origin lies a whole number of the parent's cells from the
// parent's, along x and along z; where it does not, the child's nodes move to the nearest cells
// while its geometry moves by the shift, so its navigation no longer lies on its geometry.
void check_lattice(const grid_frame& parent, const grid_frame& child, const vec3f& shift, step_facts& facts)
{
	constexpr double k_cell_tolerance = 0.01;
	const double cell = parent.cell_size;
	const double dx = (double(child.min.x) + shift.x - parent.min.x) / cell;
	const double dz = (double(child.min.z) + shift.z - parent.min.z) / cell;
	const double off_x = dx - std::round(dx);
	const double off_z = dz - std::round(dz);
	const bool off_along_x = std::fabs(off_x) > k_cell_tolerance;
	const bool off_along_z = std::fabs(off_z) > k_cell_tolerance;
	if (!off_along_x && !off_along_z)
		return;
	const double nodes_x = tidy(double(shift.x) - off_x * cell), nodes_z = tidy(double(shift.z) - off_z * cell);
	const double apart_x = off_along_x ? std::fabs(off_x) * cell : 0, apart_z = off_along_z ? std::fabs(off_z) * cell : 0;
	char cells[96], nodes[96], geometry[96], apart[128] = "", together[96];
	double distance = tidy(off_along_x ? apart_x : apart_z);
	if (off_along_x && off_along_z) {
		std::snprintf(cells, sizeof(cells), "%.2f cells along x and %.2f along z", std::fabs(off_x), std::fabs(off_z));
		std::snprintf(nodes, sizeof(nodes), "x %g, z %g", nodes_x, nodes_z);
		std::snprintf(geometry, sizeof(geometry), "x %g, z %g", tidy(shift.x), tidy(shift.z));
		distance = tidy(std::sqrt(apart_x * apart_x + apart_z * apart_z));
		std::snprintf(apart, sizeof(apart), " (%g along x, %g along z)", tidy(apart_x), tidy(apart_z));
		std::snprintf(together, sizeof(together), "-x %g -z %g", nodes_x, nodes_z);
	} else {
		const char* axis = off_along_x ? "x" : "z";
		std::snprintf(cells, sizeof(cells), "%.2f cells along %s", std::fabs(off_along_x ? off_x : off_z), axis);
		std::snprintf(nodes, sizeof(nodes), "%s %g", axis, off_along_x ? nodes_x : nodes_z);
		std::snprintf(geometry, sizeof(geometry), "%s %g", axis, tidy(off_along_x ? shift.x : shift.z));
		std::snprintf(together, sizeof(together), "-%s %g", axis, off_along_x ? nodes_x : nodes_z);
	}
	warn(facts, "level.ai: the shift lies %s off the parent's grid of %g: the child's navigation ends up moved by "
		"%s, to the nearest cells, while its geometry moves by %s, %g away from it%s; %s keeps both together", cells,
		cell, nodes, geometry, distance, apart, together);
}

// The nodes' extent along x and z, each map with its own header.
struct node_extent {
	float min_x = INFINITY, max_x = -INFINITY, min_z = INFINITY, max_z = -INFINITY;
};

node_extent extent_of(const xr_level_ai& header, const xr_ai_node* nodes, size_t count)
{
	node_extent e;
	for (size_t i = 0; i < count; ++i) {
		const vec3f at = header.node_position(nodes[i]);
		e.min_x = std::min(e.min_x, at.x);
		e.max_x = std::max(e.max_x, at.x);
		e.min_z = std::min(e.min_z, at.z);
		e.max_z = std::max(e.max_z, at.z);
	}
	return e;
}

// Only on the way to this warning are the maps' extents worked out: whether they lie apart or
// meet without a pair of border nodes close enough.
void warn_unstitched(const xr_level_ai& parent, const xr_level_ai& child, step_facts& facts)
{
	const node_extent p = extent_of(parent, parent.nodes.data(), parent.nodes.size());
	const node_extent c = extent_of(child, child.nodes.data(), child.nodes.size());
	const double gap_x = std::max({0.0, double(c.min_x) - p.max_x, double(p.min_x) - c.max_x});
	const double gap_z = std::max({0.0, double(c.min_z) - p.max_z, double(p.min_z) - c.max_z});
	const double gap = std::sqrt(gap_x * gap_x + gap_z * gap_z);
	if (gap > k_ai_stitch_distance) {
		warn(facts, "level.ai: no stitch link joins the two maps: at this shift their nodes lie %g apart (%g along x, "
			"%g along z); border nodes are linked at most %g apart", gap, gap_x, gap_z, double(k_ai_stitch_distance));
		return;
	}
	warn(facts, "level.ai: no stitch link joins the two maps: they meet, but none of the parent's %zu border nodes lies "
		"within %g of one of the child's %zu", parent.border_nodes.size(), double(k_ai_stitch_distance),
		child.border_nodes.size());
}

} // namespace

bool within_stitch_distance(const vec3f& a, const vec3f& b)
{
	const float dx = a.x - b.x;
	const float dy = a.y - b.y;
	const float dz = a.z - b.z;
	return std::sqrt(dx * dx + dy * dy + dz * dz) <= k_ai_stitch_distance;
}

step_facts join_ai_grids(xr_level_ai* parent, xr_level_ai& child, const vec3f& shift, uint32_t ai_version, const std::vector<ai_level_area>* parent_levels)
{
	step_facts facts;
	facts.parent_ai_nodes = parent ? parent->nodes.size() : 0;
	facts.child_ai_nodes = child.nodes.size();
	check_ai_output_version(ai_version);
	if (parent) {
		parent->check_links("parent");
		check_rows(*parent, "parent");
	}
	child.check_links("child");
	check_rows(child, "child");
	if (parent) {
		check_cell_sizes(*parent, child);
		parent_levels ? parent->find_border_nodes(*parent_levels) : parent->find_border_nodes();
		child.find_border_nodes();
	}

	const grid_frame child_from = frame_of(child);
	const grid_frame parent_from = parent ? frame_of(*parent) : grid_frame{};
	if (!is_zero_shift(shift)) {
		child.box.min += shift;
		child.box.max += shift;
	}
	float height_range = child.height_range;
	double top = 0;
	if (parent) {
		parent->box.merge(child.box);
		child.box = parent->box;
		// A map without nodes has no grid of its own to keep.
		if (parent->nodes.empty())
			parent->cell_size = child.cell_size;
		height_range = std::max(parent->height_range, child.height_range);
		top = top_of(*parent, parent_from, {}, parent->box.min.y);
	}
	top = std::max(top, top_of(child, child_from, shift, child.box.min.y));
	height_range = fitted_height_range(height_range, top);

	if (parent)
		move_into_grid(*parent, parent_from, {}, height_range, ai_version, "parent");
	move_into_grid(child, child_from, shift, height_range, ai_version, "child");
	if (parent && !parent->nodes.empty() && !child.nodes.empty())
		check_lattice(parent_from, child_from, shift, facts);
	return facts;
}

step_facts append_when_saved(xr_level_ai& parent, xr_level_ai& child, std::vector<ai_stitch>* stitches)
{
	// One merge makes one map of two.
	check_at(parent.appended_nodes.empty() && child.appended_nodes.empty(), k_one_append_site);
	step_facts facts;
	const size_t first_child = parent.nodes.size();
	const size_t total = first_child + child.nodes.size();
	if (total > k_ai_no_link) {
		log_msg("level.ai: the merged map would hold %zu nodes; links can name %u at most", total, k_ai_no_link);
		report_fatal_at(k_assertion_failed, k_too_many_nodes_site);
	}
	const uint64_t on_parent = count_nodes_on_parent(parent, child);
	facts.child_ai_nodes_on_parent = on_parent;
	if (on_parent)
		warn(facts, "level.ai: %llu of the child's %zu nodes fall on parent nodes (the same cell, at most %g apart in "
			"height): the levels overlap there", static_cast<unsigned long long>(on_parent), child.nodes.size(),
			double(k_ai_stitch_distance));
	const bool both_have_nodes = first_child != 0 && !child.nodes.empty();
	for (xr_ai_node& node : child.nodes)
		node.shift_links(uint32_t(first_child));
	log_progress(".....add links");
	facts.stitch_links = add_border_links(parent, child, uint32_t(first_child), stitches);
	if (both_have_nodes && facts.stitch_links == 0)
		warn_unstitched(parent, child, facts);
	parent.appended_nodes = std::exchange(child.nodes, {});
	child.border_nodes.clear();
	return facts;
}

step_facts append_ai_map(xr_level_ai& parent, xr_level_ai& child, std::vector<ai_stitch>* stitches)
{
	step_facts facts = append_when_saved(parent, child, stitches);
	parent.join_appended_nodes();
	return facts;
}
