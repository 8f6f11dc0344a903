/*
 * Stores an occluder triangle as three corners and a 32-bit value, 3 * 12 + 4 = 40 bytes, and
 * loads the list through the shared array-file routine.
 */
#include "world/xr_level_hom.h"

namespace {

constexpr array_file_checks k_checks = {{"xr_level_hom", 16}, {"xr_level_hom", 17}, {"xr_level_hom", 19}};

} // namespace

void hom_triangle::load(xr_reader& r)
{
	for (vec3f& c : corners)
		c = r.read_vec3f();
	value = r.read_u32();
}

void hom_triangle::save(xr_writer& w) const
{
	for (const vec3f& c : corners)
		w.write_vec3f(c);
	w.write_u32(value);
}

void hom_triangle::shift(const vec3f& by)
{
	for (vec3f& c : corners)
		c += by;
}

void xr_level_hom::load(xr_reader& r)
{
	load_array_file(r, k_checks);
}
