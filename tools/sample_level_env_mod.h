#pragma once

#include <cstdint>

#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.env_mod holds.
struct sample_level_env_mod_shape {
	uint32_t modifiers = 4;
	// Without it the file is of the older layout: modifiers from chunk 0, without their u16 value.
	bool version_chunk = true;
	// Positions lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
};

void write_sample_level_env_mod(xr_writer& w, sample_rng& rng, const sample_level_env_mod_shape& shape = {});
