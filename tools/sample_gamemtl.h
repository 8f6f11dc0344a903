#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_rng.h"

class xr_writer;

struct sample_material {
	uint32_t id;
	std::string name;
};

// Eight materials ascending by id (0 to 7): id 2 "materials\fake" and id 4 "materials\death" are
// fake colliders; id 5 "materials\fake_box" and id 7 "materials\Fake" only look like one.
std::vector<sample_material> sample_materials();
// The ids of the list's fake colliders.
std::vector<uint16_t> sample_fake_material_ids(const std::vector<sample_material>& materials);

// A material library (gamemtl.xr) holding the materials in the given order and `pairs` material
// pairs. The other fields are drawn; each optional chunk is written or left out at random.
void write_sample_gamemtl(xr_writer& w, sample_rng& rng, const std::vector<sample_material>& materials,
	uint32_t pairs = 3);
