#pragma once

#include <cstdint>

#include "tools/sample_cform.h"
#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.snd_env holds.
struct sample_level_snd_env_shape {
	// Environment names in chunk 0.
	uint32_t names = 3;
	// The collision form of chunk 1 (its vertex, face and sector counts, its extent and version);
	// its material ids are replaced by the name positions 0..names-1.
	sample_cform_shape form;
};

void write_sample_level_snd_env(xr_writer& w, sample_rng& rng, const sample_level_snd_env_shape& shape = {});
