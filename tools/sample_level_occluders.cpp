/*
 * Writes level.hom and level.som through one routine, as they differ only in the number of values
 * after each triangle's three corners.
 */
#include "tools/sample_level_occluders.h"

#include <algorithm>

#include "tools/sample_placement.h"

namespace {

void write_triangles(xr_writer& w, sample_rng& rng, const sample_level_occluders_shape& shape, int values)
{
	w.open_chunk(0);
	w.write_u32(0);
	w.close_chunk();
	w.open_chunk(1);
	// A shape asking for 0 triangles still gets one, because a file without triangles cannot be
	// read.
	for (uint32_t k = 0; k < std::max(shape.triangles, 1u); ++k) {
		for (int c = 0; c < 3; ++c)
			w.write_vec3f(sample_position(rng, shape.extent));
		write_sample_values(w, rng, values);
	}
	w.close_chunk();
}

} // namespace

void write_sample_level_hom(xr_writer& w, sample_rng& rng, const sample_level_occluders_shape& shape)
{
	write_triangles(w, rng, shape, 1);
}

void write_sample_level_som(xr_writer& w, sample_rng& rng, const sample_level_occluders_shape& shape)
{
	write_triangles(w, rng, shape, 2);
}
