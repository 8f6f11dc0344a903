#pragma once

#include <cstdint>

#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.ps_static holds.
struct sample_level_ps_static_shape {
	uint32_t particles = 5;
	// Without it the file is of the older layout: particles from chunk 0, without their u16 value.
	bool version_chunk = true;
	// Translations lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
};

void write_sample_level_ps_static(xr_writer& w, sample_rng& rng, const sample_level_ps_static_shape& shape = {});
