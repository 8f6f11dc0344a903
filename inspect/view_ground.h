#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/xr_types.h"

class xr_cform;

// The collision faces of one level that the view draws, moved by the shift (a child not yet merged).
struct view_ground_input {
	const xr_cform* form = nullptr;
	size_t first_face = 0;
	size_t end_face = 0;
	vec3f shift;
};

// One level's collision seen from above: for each cell, the height of the highest ground face over
// its centre, and the lowest and highest height of the walls (faces steeper than k_wall_slope)
// crossing it, quantized to a byte; 0 where there is none. Both levels' rasters share origin, cell
// size and height scale, so a cell index means the same place in either.
struct ground_raster {
	// First cell along x and z from the shared origin, and the raster's extent in cells.
	int32_t x0 = 0, z0 = 0;
	uint32_t width = 0, depth = 0;
	// width * depth values each, x-major (cell (x, z) at x * depth + z).
	std::vector<uint8_t> heights, wall_low, wall_high;
	bool has_walls = false;

	// The value of one of the three at a cell given from the shared origin; 0 beyond the raster.
	uint8_t at(const std::vector<uint8_t>& values, int64_t x, int64_t z) const
	{
		const int64_t lx = x - x0, lz = z - z0;
		return lx >= 0 && lz >= 0 && lx < int64_t(width) && lz < int64_t(depth) ? values[size_t(lx) * depth + size_t(lz)] : 0;
	}
};

struct ground_rasters {
	double origin_x = 0, origin_z = 0, cell = 1;
	// World height of quantized value q (1 and above): min_y + (q - 1) * height_step.
	double min_y = 0, height_step = 1;
	// A cell overlaps where the two levels' ground lies within this many quantized steps, or one
	// level's ground lies within them of the height a wall of the other spans there.
	uint32_t band_steps = 0;
	ground_raster level[2];
	size_t overlap_cells = 0;
	// The first overlapping cell's centre, for the report's jump.
	bool has_overlap = false;
	vec3f first_overlap;
};

// Ground within this height of the other level's counts as standing on or inside it.
inline constexpr double k_ground_overlap_band = 2.0;
// The cells of both rasters together stay about within this many: the cell grows on large levels.
inline constexpr double k_ground_raster_cells = 360'000.0;
// A face is a wall when its normal's vertical part is below this part of its length (steeper than 60 degrees).
inline constexpr double k_wall_slope = 0.5;
// Quantized heights run from 1 to this; 0 is no ground.
inline constexpr unsigned k_ground_top_value = 255;

// Cells a raster visits at most: levels of large faces get larger cells instead of taking long.
inline constexpr double k_ground_raster_visits = 80'000'000.0;

// The rasters of one or two levels (an input without a form is empty) within the area (x and z of
// the box; the forms' own extent when none), cells no smaller than min_cell.
ground_rasters rasterize_ground(const view_ground_input (&levels)[2], double min_cell, const std::optional<bbox3f>& area);
