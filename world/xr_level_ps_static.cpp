/*
 * Reads and writes static particles and keeps the version that loading returns for save.
 */
#include "world/xr_level_ps_static.h"

namespace {

constexpr fatal_site k_bad_version = {"xr_level_ps_static", 19};

} // namespace

void static_particle::load(xr_reader& r, bool versioned)
{
	// The optional value precedes the name, so a wrong flag would misread everything after it.
	if (versioned)
		value = r.read_u16();
	name = r.read_cstr();
	transform = r.read_fmatrix();
}

void static_particle::save(xr_writer& w, bool versioned) const
{
	if (versioned)
		w.write_u16(value);
	w.write_cstr(name);
	w.write_fmatrix(transform);
}

void xr_level_ps_static::load(xr_reader& r)
{
	version = load_versioned(r, k_ps_static_version, k_bad_version);
}
