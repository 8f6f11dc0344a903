#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/xr_types.h"

class xr_cform;

// Collision faces of both levels closer than this in height over the same ground are in each
// other's way: about a standing figure's height.
inline constexpr double k_footprint_height_band = 2.0;

// Where the ground under the two levels' collision faces is shared.
struct footprint_overlap {
	// Cells of the ground grid (square, cell wide) over which faces of both levels lie within the
	// height band of each other.
	size_t cells = 0;
	double cell = 0;
	double area() const { return double(cells) * cell * cell; }
	// The bounds of those cells along x and z (y unused).
	bbox3f where;
};

// Cells that all faces together may cover, at most: a bound on the time the grid takes.
inline constexpr size_t k_footprint_cell_visits = size_t(1) << 24;

// The ground cells under both forms, the child's moved by shift: each face covers the cells whose
// centres it lies over, at its height there. The grid starts at the origin and its cells are
// ground_cell wide, made coarser by doubling until the shared extent holds at most max_cells and
// the faces' area seen from above at most k_footprint_cell_visits cells; none when no cell is
// shared.
std::optional<footprint_overlap> overlap_footprints(const xr_cform& parent, const xr_cform& child, const vec3f& shift,
	double ground_cell, size_t max_cells = 128 * 128);

// "the collision faces of both levels lie over the same ground within 2 in height: 9874636 square
// units (4920 cells of 44.8 by 44.8) between x -1568, z -1612.8 and x 1612.8, z 1612.8".
std::string footprint_text(const footprint_overlap& overlap);
