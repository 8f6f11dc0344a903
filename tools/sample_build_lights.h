#pragma once

#include <cstdint>

#include "tools/sample_rng.h"

class xr_writer;

// What a generated build.lights holds.
struct sample_build_lights_shape {
	// 100 or 104 bytes a light.
	uint32_t record_size = 104;
	// Lights in chunks 0, 1 and 2. With counts that are all multiples of 26 (of 25 in the wide
	// form) the record size cannot be told from the file.
	uint32_t lights[3] = {3, 2, 1};
	// Positions lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
};

void write_sample_build_lights(xr_writer& w, sample_rng& rng, const sample_build_lights_shape& shape = {});
