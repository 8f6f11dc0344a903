#pragma once

#include <cstddef>

#include "tools/sample_rng.h"

class xr_level_shaders;
class xr_level_sectors;
class xr_level_portals;
class xr_level_lights;
class xr_level_glows;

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
