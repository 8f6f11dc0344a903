#pragma once

#include <cstdint>
#include <vector>

#include "entities/xr_entity.h"
#include "entities/xr_level_spawn.h"
#include "tools/sample_file.h"
#include "tools/sample_rng.h"

class xr_writer;

struct sample_level_spawn_shape {
	// Objects of each sample section other than graph points, breakables and ladders.
	uint32_t objects_per_section = 2;
	uint32_t graph_points = 4;
	// Breakable object k is named "meshes\brkbl#<k % breakable_meshes>.ogf" (with at least one mesh).
	uint32_t breakables = 3;
	// The level's mesh files brkbl#0.ogf to brkbl#<breakable_meshes - 1>.ogf.
	uint32_t breakable_meshes = 3;
	// Ladder k is named "clmbl#<k>".
	uint32_t ladders = 2;
	// First location byte of every graph point.
	uint8_t location = 1;
	uint16_t version = k_entity_newest_version;
	// Positions lie in [0, extent) along x and z.
	float extent = 100.0f;
};

// A level.spawn of the sections of sample_entity_sections(), every stored value drawn.
xr_level_spawn make_sample_level_spawn(sample_rng& rng, const sample_level_spawn_shape& shape);
void write_sample_level_spawn(xr_writer& w, sample_rng& rng, const sample_level_spawn_shape& shape);
// The shape's mesh files, named "meshes\brkbl#<n>.ogf" relative to the level's folder.
std::vector<sample_file> make_sample_breakable_meshes(const sample_level_spawn_shape& shape);
