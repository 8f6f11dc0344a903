#pragma once

#include <cstdint>

#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.hom or level.som holds.
struct sample_level_occluders_shape {
	// At least one: a file without triangles cannot be read.
	uint32_t triangles = 8;
	// Corners lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
};

// The version chunk and chunk 1 with triangles of one (level.hom) or two (level.som) trailing values.
void write_sample_level_hom(xr_writer& w, sample_rng& rng, const sample_level_occluders_shape& shape = {});
void write_sample_level_som(xr_writer& w, sample_rng& rng, const sample_level_occluders_shape& shape = {});
