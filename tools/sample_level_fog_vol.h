#pragma once

#include <cstdint>

#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.fog_vol holds.
struct sample_level_fog_vol_shape {
	// 2 or 3.
	uint16_t version = 3;
	uint32_t volumes = 3;
	// Each volume gets 0..max_sub_transforms sub-transforms.
	uint32_t max_sub_transforms = 3;
	// Translations lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
	// What ends each name: CR LF as the merge writes it, or a lone LF or CR.
	const char* line_end = "\r\n";
};

void write_sample_level_fog_vol(xr_writer& w, sample_rng& rng, const sample_level_fog_vol_shape& shape = {});
