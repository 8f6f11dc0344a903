/*
 * Finds the node pairs that face each other across the seam of a merged AI map and decides for
 * each whether it is linked and, if not, why. find_seam splits the nodes by index, cuts each side
 * down to those near the other side's box, and collects candidate pairs from distances, links and
 * mutual nearest neighbours, with node_buckets keeping the searches local. classify then judges
 * each distinct pair. Apart from the pairs, child_nodes_reached walks the links of the whole map
 * from the parent's nodes, once forward and once backward. All of this rests on the parent's nodes
 * coming first in the map.
 */
#include "inspect/seam_pairs.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "merge/ai_grid_join.h"
#include "world/xr_level_ai.h"

namespace {

// Stands for "no node found". An index is below a node count that itself fits in 32 bits, so it
// cannot equal this value.
constexpr uint32_t k_none = UINT32_MAX;
// Leaves room below the int32_t limit, so a clamped cell number still fits after near adds or
// subtracts 1.
constexpr double k_bucket_limit = double(1 << 30);

double horizontal(const vec3f& a, const vec3f& b) { return std::hypot(double(a.x) - b.x, double(a.z) - b.z); }

// Nodes sorted into square buckets of the reach, so a node's neighbours within reach lie in the
// 3 by 3 buckets around its own.
class node_buckets {
public:
	// nodes holds indices into at. The constructor copies what it needs into entries_, so neither
	// vector has to outlive it.
	node_buckets(const std::vector<uint32_t>& nodes, const std::vector<vec3f>& at, double size) : size_(size)
	{
		entries_.reserve(nodes.size());
		for (uint32_t i : nodes)
			entries_.push_back({key(at[i].x, at[i].z, 0, 0), i});
		// Sorting brings equal keys together, which lets one index range describe a bucket; the
		// node index as second key makes the order within a bucket fixed.
		std::sort(entries_.begin(), entries_.end(),
			[](const entry& a, const entry& b) { return a.key != b.key ? a.key < b.key : a.node < b.node; });
		for (size_t i = 0; i < entries_.size();) {
			size_t end = i;
			while (end < entries_.size() && entries_[end].key == entries_[i].key)
				++end;
			// A run is half-open: keys 5, 5, 9 give {0, 2} for 5 and {2, 3} for 9.
			runs_.emplace(entries_[i].key, std::pair{i, end});
			i = end;
		}
	}

	// Hands over whatever lies in the nine buckets, which can be farther off than the bucket size,
	// so the callers test the distance themselves.
	template <class F> void near(const vec3f& p, F&& visit) const
	{
		for (int dx = -1; dx <= 1; ++dx)
			for (int dz = -1; dz <= 1; ++dz) {
				auto run = runs_.find(key(p.x, p.z, dx, dz));
				if (run != runs_.end())
					for (size_t i = run->second.first; i < run->second.second; ++i)
						visit(entries_[i].node);
			}
	}

private:
	struct entry {
		uint64_t key;
		uint32_t node;
	};
	uint64_t key(float x, float z, int dx, int dz) const
	{
		// Clamped, so that a far-off node of a damaged map still has a bucket.
		const auto cell = [this](float v, int d) {
			// floor rather than a plain cast, so that with a size of 2 the positions -1 and 1 fall
			// into cells -1 and 0 instead of sharing cell 0.
			return uint32_t(int32_t(std::clamp(std::floor(double(v) / size_), -k_bucket_limit, k_bucket_limit)) + d);
		};
		// The cells are unsigned here, so a negative z cell does not spread its sign bits over the
		// x half of the key.
		return uint64_t(cell(x, dx)) << 32 | cell(z, dz);
	}
	double size_;
	std::vector<entry> entries_;
	std::unordered_map<uint64_t, std::pair<size_t, size_t>> runs_;
};

// Starts inside out, so the first finite point sets all four sides, and a box that got no points
// is near nothing.
struct flat_box {
	double min_x = INFINITY, min_z = INFINITY, max_x = -INFINITY, max_z = -INFINITY;
	void add(const vec3f& p)
	{
		// std::min and std::max keep their first argument when the second is NaN, so a node with
		// such a coordinate does not spoil that side of the box.
		min_x = std::min(min_x, double(p.x));
		max_x = std::max(max_x, double(p.x));
		min_z = std::min(min_z, double(p.z));
		max_z = std::max(max_z, double(p.z));
	}
	bool near(const vec3f& p, double reach) const
	{
		return p.x >= min_x - reach && p.x <= max_x + reach && p.z >= min_z - reach && p.z <= max_z + reach;
	}
};

// Nodes of [first, last) that lie within reach of the other level's box.
std::vector<uint32_t> near_box(const std::vector<vec3f>& at, uint32_t first, uint32_t last, const flat_box& box,
	double reach)
{
	// Nodes whose x or z is NaN or infinite are dropped here, which keeps them out of the buckets.
	std::vector<uint32_t> nodes;
	for (uint32_t i = first; i < last; ++i)
		if (std::isfinite(at[i].x) && std::isfinite(at[i].z) && box.near(at[i], reach))
			nodes.push_back(i);
	return nodes;
}

// For each node of from, its nearest node of to within reach (the lower index on a tie).
std::unordered_map<uint32_t, uint32_t> nearest(const std::vector<uint32_t>& from, const node_buckets& to,
	const std::vector<vec3f>& at, double reach)
{
	std::unordered_map<uint32_t, uint32_t> found;
	for (uint32_t a : from) {
		uint32_t best = k_none;
		// Starting at the reach with best at k_none lets a node at exactly that distance in: it
		// passes the tie test, as its index is below k_none.
		double best_distance = reach;
		to.near(at[a], [&](uint32_t b) {
			const double d = horizontal(at[a], at[b]);
			if (d < best_distance || (d == best_distance && b < best)) {
				best = b;
				best_distance = d;
			}
		});
		if (best != k_none)
			found.emplace(a, best);
	}
	return found;
}

// Nodes from which a walk along the links (or, reversed, against them) reaches a parent node.
size_t child_nodes_reached(const xr_level_ai& map, uint32_t parent_nodes, bool reversed)
{
	const size_t n = map.nodes.size();
	// When reversed, the sources linking to node t sit in targets from first[t] up to first[t +
	// 1]. If nodes 0 and 2 of three link to 1, first becomes 0, 0, 2, 2 and targets holds 0, 2.
	std::vector<uint32_t> first(n + 1, 0), targets;
	if (reversed) {
		// The links turned around, in one array indexed by target.
		for (const xr_ai_node& node : map.nodes)
			for (unsigned k = 0; k < k_ai_link_slots; ++k)
				if (node.link(k) < n)
					++first[node.link(k) + 1];
		for (size_t i = 0; i < n; ++i)
			first[i + 1] += first[i];
		targets.resize(first[n]);
		// A copy serves as the write position of each target, because first is still needed for
		// the bounds during the walk.
		std::vector<uint32_t> fill(first.begin(), first.end() - 1);
		for (uint32_t i = 0; i < n; ++i)
			for (unsigned k = 0; k < k_ai_link_slots; ++k)
				if (map.nodes[i].link(k) < n)
					targets[fill[map.nodes[i].link(k)]++] = i;
	}
	std::vector<uint8_t> seen(n, 0);
	std::vector<uint32_t> queue;
	queue.reserve(n);
	// Parent nodes start out as seen, so they are never added to reached, which counts child nodes
	// alone.
	for (uint32_t i = 0; i < parent_nodes && i < n; ++i) {
		seen[i] = 1;
		queue.push_back(i);
	}
	size_t reached = 0;
	// visit appends to the queue while this loop runs, hence the index and the fresh size test. A
	// node enters at most once, so the loop ends even when links form circles.
	for (size_t head = 0; head < queue.size(); ++head) {
		const uint32_t i = queue[head];
		auto visit = [&](uint32_t j) {
			// A link slot that names no node of the map fails the first test and is skipped before
			// seen is indexed.
			if (j < n && !seen[j]) {
				seen[j] = 1;
				queue.push_back(j);
				++reached;
			}
		};
		if (reversed) {
			for (uint32_t e = first[i]; e < first[i + 1]; ++e)
				visit(targets[e]);
		} else {
			for (unsigned k = 0; k < k_ai_link_slots; ++k)
				visit(map.nodes[i].link(k));
		}
	}
	return reached;
}

seam_pair classify(const xr_level_ai& map, const std::vector<vec3f>& at, uint32_t a, uint32_t b)
{
	seam_pair pair{a, b, at[a], at[b], links_to(map.nodes[a], b), links_to(map.nodes[b], a), seam_state::not_linked,
		seam_reason::none};
	const bool a_full = !map.nodes[a].has_free_link(), b_full = !map.nodes[b].has_free_link();
	if (pair.to_child && pair.to_parent) {
		pair.state = seam_state::both_ways;
	} else if (pair.to_child || pair.to_parent) {
		pair.state = seam_state::one_way;
		// The full slots that matter are those of the node lacking its link: b when the parent
		// links to the child, a in the other case.
		pair.reason = (pair.to_child ? b_full : a_full) ? seam_reason::no_free_slot : seam_reason::not_stitched;
	} else if (!within_stitch_distance(at[a], at[b])) {
		// The stitch test has already said no, so if the flat distance alone is within the limit,
		// the height made the difference.
		pair.reason = horizontal(at[a], at[b]) <= k_ai_stitch_distance ? seam_reason::height : seam_reason::distance;
	} else {
		pair.reason = a_full || b_full ? seam_reason::no_free_slot : seam_reason::not_stitched;
	}
	return pair;
}

} // namespace

bool links_to(const xr_ai_node& node, uint32_t target)
{
	for (unsigned k = 0; k < k_ai_link_slots; ++k)
		if (node.link(k) == target)
			return true;
	return false;
}

size_t seam_report::count(seam_state state) const
{
	return size_t(std::count_if(pairs.begin(), pairs.end(), [state](const seam_pair& p) { return p.state == state; }));
}

size_t seam_report::count(seam_reason reason) const
{
	return size_t(std::count_if(pairs.begin(), pairs.end(),
		[reason](const seam_pair& p) { return p.state == seam_state::not_linked && p.reason == reason; }));
}

seam_report find_seam(const xr_level_ai& merged, uint32_t parent_nodes)
{
	seam_report report;
	// A map without a row length is treated as empty, so no node positions are worked out for it.
	const uint32_t n = merged.row_length ? uint32_t(merged.nodes.size()) : 0;
	// Capped so that the subtraction below cannot wrap: a parent count of 100 against 80 merged
	// nodes gives 80 parent and 0 child nodes.
	report.parent_nodes = std::min(parent_nodes, n);
	report.child_nodes = n - report.parent_nodes;
	if (report.child_nodes == 0 || report.parent_nodes == 0)
		return report;

	std::vector<vec3f> at(n);
	flat_box parent_box, child_box;
	for (uint32_t i = 0; i < n; ++i) {
		at[i] = merged.node_position(merged.nodes[i]);
		(i < report.parent_nodes ? parent_box : child_box).add(at[i]);
	}
	const double reach = k_seam_reach_cells * merged.cell_size;
	const std::vector<uint32_t> parent_side = near_box(at, 0, report.parent_nodes, child_box, reach);
	const std::vector<uint32_t> child_side = near_box(at, report.parent_nodes, n, parent_box, reach);
	const node_buckets parent_buckets(parent_side, at, reach), child_buckets(child_side, at, reach);

	std::vector<uint64_t> keys;
	auto add = [&keys](uint32_t a, uint32_t b) { keys.push_back(uint64_t(a) << 32 | b); };
	// The pairs the stitching tried, and the links it made.
	for (uint32_t a : parent_side) {
		child_buckets.near(at[a], [&](uint32_t b) {
			if (within_stitch_distance(at[a], at[b]))
				add(a, b);
		});
		for (unsigned k = 0; k < k_ai_link_slots; ++k)
			if (const uint32_t b = merged.nodes[a].link(k); b >= report.parent_nodes && b < n)
				add(a, b);
	}
	for (uint32_t b : child_side)
		for (unsigned k = 0; k < k_ai_link_slots; ++k)
			if (const uint32_t a = merged.nodes[b].link(k); a < report.parent_nodes)
				add(a, b);
	// Nodes that face each other: each the other's nearest across.
	const auto parent_nearest = nearest(parent_side, child_buckets, at, reach);
	const auto child_nearest = nearest(child_side, parent_buckets, at, reach);
	// Being nearest must hold both ways: if a's nearest is b but b's nearest is another node, the
	// pair is not added. The map's own order does not matter, as the keys are sorted below.
	for (const auto& [a, b] : parent_nearest) {
		auto back = child_nearest.find(b);
		if (back != child_nearest.end() && back->second == a)
			add(a, b);
	}
	// One pair can be found by distance, by link and as neighbours at once; sorting lets unique
	// drop the repeats. With the parent index in the upper half, the pairs come out ordered by
	// parent node, then child node.
	std::sort(keys.begin(), keys.end());
	keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
	report.pairs.reserve(keys.size());
	for (uint64_t key : keys)
		report.pairs.push_back(classify(merged, at, uint32_t(key >> 32), uint32_t(key)));

	// Both walks are needed because links have a direction: a child node may be reachable from the
	// parent and still offer no way back.
	report.reached_from_parent = child_nodes_reached(merged, report.parent_nodes, false);
	report.reaching_parent = child_nodes_reached(merged, report.parent_nodes, true);
	return report;
}

const char* state_name(seam_state state)
{
	// These words end up in the JSON report through pair_json, so rewording one changes what its
	// readers see.
	switch (state) {
	case seam_state::both_ways: return "both_ways";
	case seam_state::one_way: return "one_way";
	case seam_state::not_linked: return "not_linked";
	}
	return "";
}

const char* reason_name(seam_reason reason)
{
	switch (reason) {
	case seam_reason::none: return "none";
	case seam_reason::no_free_slot: return "no_free_slot";
	case seam_reason::distance: return "distance";
	case seam_reason::height: return "height";
	case seam_reason::not_stitched: return "not_stitched";
	}
	return "";
}
