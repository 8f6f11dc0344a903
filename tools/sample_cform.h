#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_rng.h"
#include "world/xr_level_cform.h"

class xr_writer;

// What a generated level.cform holds.
struct sample_cform_shape {
	uint32_t vertices = 64;
	// Written only when there is a vertex for them to use.
	uint32_t faces = 96;
	// Face sector ids are drawn below this count (at least 1): the level's sector count.
	uint32_t sectors = 4;
	// Face material ids are drawn from these (each below 0x4000); empty means 0 everywhere.
	std::vector<uint16_t> material_ids = {0};
	// Vertices lie within +-extent on x and z and within 0..extent/10 on y.
	float extent = 500.0f;
	// 2 and 3 write the old 32-byte faces: the sector at offset 26, drawn filler elsewhere.
	uint32_t version = 4;
};

// A consistent collision form: every face points at existing vertices, carries a sector below the
// count and one of the material ids (with drawn flag bits in the newest layout); the box is the
// vertices' bounds.
void write_sample_cform(xr_writer& w, sample_rng& rng, const sample_cform_shape& shape = {});
// The same file, loaded.
xr_level_cform make_sample_cform(sample_rng& rng, const sample_cform_shape& shape = {});
