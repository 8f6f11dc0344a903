#pragma once

#include <cstdint>

#include "core/xr_types.h"
#include "tools/sample_rng.h"
#include "world/xr_level_ai.h"

class xr_writer;

// A rectangular navigation grid of columns (along x) by rows (along z). Node (i, k) lies at
// origin + (i * cell_size, height, k * cell_size) and has index i * rows + k, so rows is also the
// grid's row length. Its links name its neighbours: slot 0 toward -x, 1 toward +z, 2 toward +x,
// 3 toward -z; a node on the rim leaves the slots toward the outside empty. The box runs from origin
// to the farthest node, with height_range above origin.y.
struct sample_level_ai_shape {
	uint32_t columns = 8;
	uint32_t rows = 8;
	float cell_size = 0.7f;
	vec3f origin = {};
	float height_range = 2.0f;
	// 3 to 10. Versions 3 to 6 store the header alone (their node count field still says
	// columns * rows, which the loader ignores); the identifier from 8 on, wide nodes from 10 on.
	uint32_t version = 8;
	// Drawn 16-bit heights; otherwise every node sits at height 0, on a flat floor at origin.y.
	bool random_heights = true;
};

// The nodes a load of the file gives: 0 before version 7. A level's cross table needs this many
// entries.
uint32_t sample_level_ai_node_count(const sample_level_ai_shape& shape);
// The file, written field by field on its own (not through xr_level_ai::save). Attribute words,
// the four bits above the links, heights (when drawn) and the identifier come from the generator.
void write_sample_level_ai(xr_writer& w, sample_rng& rng, const sample_level_ai_shape& shape = {});
// The same file, loaded.
xr_level_ai make_sample_level_ai(sample_rng& rng, const sample_level_ai_shape& shape = {});
