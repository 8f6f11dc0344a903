#pragma once

#include <cstdint>

#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.snd_static holds.
struct sample_level_snd_static_shape {
	uint32_t sounds = 6;
	// Sounds lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
};

// One numbered chunk per sound, each holding its data in an inner chunk 0.
void write_sample_level_snd_static(xr_writer& w, sample_rng& rng, const sample_level_snd_static_shape& shape = {});
