#pragma once

#include <cstdint>

#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.wallmarks holds.
struct sample_level_wallmarks_shape {
	uint32_t sets = 3;
	// Each set gets 0..max_marks marks, each mark 0..max_vertices vertices.
	uint32_t max_marks = 4;
	uint32_t max_vertices = 6;
	// 1, or 0 as older files store it.
	uint32_t chunk_id = 1;
	// Positions lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
};

void write_sample_level_wallmarks(xr_writer& w, sample_rng& rng, const sample_level_wallmarks_shape& shape = {});
