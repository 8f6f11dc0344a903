#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/xr_types.h"

// Vertex indices of one child vertex buffer that must keep their position (tree visuals).
using vertex_set = std::unordered_set<uint32_t>;

// The settings of the run and the counts that earlier steps leave for later ones: the only state
// shared between steps.
struct merge_context {
	uint64_t parent_vb_count = 0;
	uint64_t parent_ib_count = 0;
	uint64_t parent_swi_count = 0;
	uint64_t parent_vbx_count = 0;
	uint64_t parent_ibx_count = 0;
	uint64_t parent_sector_count = 0;
	uint64_t parent_main_sector = 0;
	uint64_t child_main_sector = 0;
	uint32_t ai_version = 0;
	bool geomx_pass = false;
	bool remove_fake = false;
	vec3f shift;
	std::string parent_name;
	std::string child_name;
	std::vector<vertex_set> vb_unshifted;
	std::vector<vertex_set> vbx_unshifted;

	// Child sector t after the child's main sector was folded into the parent's.
	uint64_t remap_child_sector(uint64_t t) const
	{
		if (t == child_main_sector)
			return parent_main_sector;
		return t > child_main_sector ? parent_sector_count + t - 1 : parent_sector_count + t;
	}

	static merge_context& instance();
};

inline merge_context& the_merge_context() { return merge_context::instance(); }
