#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/xr_types.h"

class xr_file_system;

// Vertex indices of one child vertex buffer that must keep their position (tree visuals).
using vertex_set = std::unordered_set<uint32_t>;

// The settings of the run, fixed before the first step and the same for every step.
struct run_settings {
	vec3f shift;
	uint32_t ai_version = 8;
	bool remove_fake = false;
	std::string parent_name;
	std::string child_name;
};

// What the geometry pre-pass counted: the parent's buffers, which the child's visuals are numbered
// behind, and the child's vertex buffers, one unshifted-vertex set each (none where the child lacks
// the file).
struct geometry_counts {
	uint64_t parent_vb = 0;
	uint64_t parent_ib = 0;
	uint64_t parent_swi = 0;
	uint64_t parent_vbx = 0;
	uint64_t parent_ibx = 0;
	size_t child_vb = 0;
	size_t child_vbx = 0;
};

// The child's main sector folded into the parent's, the others numbered behind the parent's.
struct sector_fold {
	uint64_t parent_sector_count = 0;
	uint64_t parent_main_sector = 0;
	uint64_t child_main_sector = 0;

	// Child sector t after the fold.
	uint64_t remap_child_sector(uint64_t t) const
	{
		if (t == child_main_sector)
			return parent_main_sector;
		return t > child_main_sector ? parent_sector_count + t - 1 : parent_sector_count + t;
	}
};

// What the level step hands on: the sector fold, per geometry file the child's vertices that stay
// in place, and how many lines of files left out it printed (a run prints only so many).
struct level_renumbering {
	sector_fold sectors;
	std::vector<vertex_set> vb_unshifted;
	std::vector<vertex_set> vbx_unshifted;
	unsigned left_out_shown = 0;
};

// The values a step may read, one bit each in the step table.
enum step_input : unsigned {
	input_settings = 1u << 0,
	input_geometry_counts = 1u << 1,
	input_geom_vertices = 1u << 2,
	input_geomx_vertices = 1u << 3,
	input_sector_fold = 1u << 4,
	input_left_out_shown = 1u << 5,
};

// What one step is given; reading a value its table line does not name stops the run.
class step_inputs {
public:
	step_inputs() = default;
	// Only the values named in `names`; the others stay out of reach.
	step_inputs(unsigned names, const run_settings* settings, const geometry_counts* counts,
		const level_renumbering* renumbering, xr_file_system* files = nullptr);

	const run_settings& settings() const;
	const geometry_counts& counts() const;
	// The unshifted-vertex sets of the step's own geometry file.
	const std::vector<vertex_set>& unshifted() const;
	const sector_fold& sectors() const;
	// The lines of files left out that the level step printed.
	unsigned left_out_shown() const;
	// The merge's file system, which every step reads and writes through.
	xr_file_system& files() const;

	// For a step that reads the settings alone (tests, benchmarks).
	static step_inputs of(const run_settings& settings, xr_file_system* files = nullptr)
	{
		return {input_settings, &settings, nullptr, nullptr, files};
	}

private:
	const run_settings* settings_ = nullptr;
	const geometry_counts* counts_ = nullptr;
	const std::vector<vertex_set>* unshifted_ = nullptr;
	const sector_fold* sectors_ = nullptr;
	const unsigned* left_out_shown_ = nullptr;
	xr_file_system* files_ = nullptr;
};
