#pragma once

#include <cstdint>

#include "render/xr_level_glows.h"
#include "render/xr_level_lights.h"
#include "render/xr_level_portals.h"
#include "render/xr_level_sectors.h"
#include "render/xr_level_shaders.h"
#include "render/xr_level_visuals.h"

class xr_reader;
class xr_writer;

// The level main file: a header and one object per section.
class xr_level {
public:
	// Each section finds its chunk by the version's layout.
	void load(xr_reader& whole_file);
	// Always in the current layout, in a fixed chunk order; levels older than version 12 are refused.
	void save(xr_writer& w) const;

	// The sector whose root visual has the largest box (sum of its extents); the first of equals.
	uint16_t main_sector() const;
	// The root visual of a sector; a root beyond the visual list is a fatal data error.
	xr_ogf& root_visual(size_t sector);
	const xr_ogf& root_visual(size_t sector) const;
	// Moves the child's sectors, portals, visuals, lights and glows behind this level's. The shader
	// list is merged separately (xr_level_shaders::merge_shaders).
	void append_child(xr_level& child);
	// Empties the five lists after append_child moved their records away.
	void release_lists();

	uint16_t version = k_level_version_current;
	uint16_t header_extra = 0;
	xr_level_visuals visuals;
	xr_level_shaders shaders;
	xr_level_sectors sectors;
	xr_level_portals portals;
	xr_level_lights lights;
	xr_level_glows glows;
};
