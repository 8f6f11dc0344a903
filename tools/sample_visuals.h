#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_rng.h"

class xr_writer;

// Which chunks a generated visual carries; its values come from the generator.
struct sample_visual_shape {
	uint8_t model_type = 0;
	// Level files from the game's tools put the header first; a saved model puts it last.
	bool header_first = false;
	bool description = true;
	bool texture = true;
	// Geometry types: chunks 7 and 8 instead of chunk 21; with embedded_indices chunk 4 instead of 8.
	bool separate_refs = false;
	bool embedded_indices = false;
	bool fastpath = false;
	bool fastpath_swidata = false;
	// Grouping types: nested models in chunk 9 instead of visual indices in chunk 10.
	bool nested_children = false;
	// With nested children, how many levels of nested hierarchies lie below this one.
	uint32_t nesting_depth = 1;
	uint32_t child_count = 3;
};

// Ranges the generated references stay within, so that a generated level is consistent.
struct sample_visual_limits {
	uint32_t buffers = 4;
	uint32_t buffer_size = 4096;
	uint32_t visuals = 16;
	uint32_t shaders = 8;
	float extent = 500.0f;
};

// The model's chunks, as a level's visual sub-chunk holds them.
void write_sample_visual(xr_writer& w, sample_rng& rng, const sample_visual_shape& shape,
	const sample_visual_limits& limits = {});
// Chunk 3 of a level main file: one sub-chunk per shape.
void write_sample_visual_list(xr_writer& w, sample_rng& rng, const std::vector<sample_visual_shape>& shapes,
	const sample_visual_limits& limits = {});
// One shape for every combination of chunks that a level's visuals can carry and save back.
std::vector<sample_visual_shape> every_sample_visual_shape();
