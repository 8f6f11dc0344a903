#pragma once

#include <cstddef>
#include <vector>

#include "tools/sample_rng.h"
#include "tools/sample_visuals.h"

class xr_level_shaders;
class xr_level_sectors;
class xr_level_portals;
class xr_level_lights;
class xr_level_glows;
class xr_writer;

// Random sections of a level main file in the current layout. References stay inside the sizes
// given, so the sections form a consistent level with that many visuals, portals and sectors.
// Entry 0 of the shader list is the empty entry; with lightmaps, entries carry no, one or two
// lightmaps numbered from 1 to lightmap_pairs.
void fill_sample_shaders(xr_level_shaders& shaders, sample_rng& rng, size_t entries, size_t lightmap_pairs);
void fill_sample_sectors(xr_level_sectors& sectors, sample_rng& rng, size_t count, size_t visual_count,
	size_t portal_count);
void fill_sample_portals(xr_level_portals& portals, sample_rng& rng, size_t count, size_t sector_count);
void fill_sample_lights(xr_level_lights& lights, sample_rng& rng, size_t count);
void fill_sample_glows(xr_level_glows& glows, sample_rng& rng, size_t count, size_t shader_count);

// How many records each section of a generated level main file holds.
struct sample_level_main_sizes {
	size_t shaders = 12;
	size_t lightmap_pairs = 4;
	size_t sectors = 4;
	size_t portals = 6;
	size_t lights = 5;
	size_t glows = 3;
};

// A whole level main file in the current layout and in the chunk order a saved level has, holding
// the given visuals; sector roots, portal sectors and shader slots stay within the generated lists.
void write_sample_level_main(xr_writer& w, sample_rng& rng, const std::vector<sample_visual_shape>& visuals,
	const sample_level_main_sizes& sizes = {});
