#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/xr_types.h"

class xr_level_ai;
struct xr_ai_node;

// Whether one of the node's four links names the target.
bool links_to(const xr_ai_node& node, uint32_t target);

enum class seam_state { both_ways, one_way, not_linked };

// Why a pair lacks a link: a node had all four slots taken; the nodes lie farther apart than the
// stitch distance across, or only in height; or nothing stood in the way but the merge did not pair
// them (a node that was no border node of its level).
enum class seam_reason { none, no_free_slot, distance, height, not_stitched };

// A parent node and a child node of a merged map that face each other across the seam: every pair
// within the stitch distance (the ones the merge tried), every pair of nearest neighbours within a
// few cells, and every pair a link joins.
struct seam_pair {
	uint32_t parent_node;
	uint32_t child_node;
	vec3f parent_at, child_at;
	bool to_child, to_parent;
	seam_state state;
	seam_reason reason;
};

struct seam_report {
	uint32_t parent_nodes = 0;
	uint32_t child_nodes = 0;
	std::vector<seam_pair> pairs;
	// Child nodes a walk along the links reaches from the parent's nodes, and child nodes from
	// which such a walk reaches a parent node.
	size_t reached_from_parent = 0;
	size_t reaching_parent = 0;

	size_t count(seam_state state) const;
	// Pairs not linked at all, for the reason.
	size_t count(seam_reason reason) const;
	bool connected() const { return reached_from_parent == child_nodes && reaching_parent == child_nodes; }
};

// Nearest neighbours farther apart than this many cells do not face each other.
inline constexpr double k_seam_reach_cells = 4.0;

// The seam of a merged map whose first parent_nodes nodes are the parent's.
seam_report find_seam(const xr_level_ai& merged, uint32_t parent_nodes);

const char* state_name(seam_state state);
const char* reason_name(seam_reason reason);
