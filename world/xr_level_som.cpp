/*
 * Gives the occluder triangle its stored layout and hands whole files to the shared array-file
 * code.
 */
#include "world/xr_level_som.h"

namespace {

constexpr array_file_checks k_checks = {{"xr_level_som", 16}, {"xr_level_som", 17}, {"xr_level_som", 20}};

} // namespace

// Three 12-byte corners and two u32 make 44 bytes, so an 88-byte chunk gives two triangles.
void som_triangle::load(xr_reader& r)
{
	for (vec3f& c : corners)
		c = r.read_vec3f();
	for (uint32_t& v : values)
		v = r.read_u32();
}

void som_triangle::save(xr_writer& w) const
{
	for (const vec3f& c : corners)
		w.write_vec3f(c);
	for (uint32_t v : values)
		w.write_u32(v);
}

void som_triangle::shift(const vec3f& by)
{
	for (vec3f& c : corners)
		c += by;
}

void xr_level_som::load(xr_reader& r)
{
	load_array_file(r, k_checks);
}
