/*
 * Reads and writes a modifier's fields in one shared order; the version that loading returns is
 * kept for save.
 */
#include "world/xr_level_env_mod.h"

namespace {

constexpr fatal_site k_bad_version = {"xr_level_env_mod", 19};

} // namespace

void env_modifier::load(xr_reader& r, bool versioned)
{
	position = r.read_vec3f();
	for (uint32_t& v : values)
		v = r.read_u32();
	// Without a version the member keeps what it held, 0xffff in a fresh record.
	if (versioned)
		value = r.read_u16();
}

void env_modifier::save(xr_writer& w, bool versioned) const
{
	w.write_vec3f(position);
	for (uint32_t v : values)
		w.write_u32(v);
	if (versioned)
		w.write_u16(value);
}

void xr_level_env_mod::load(xr_reader& r)
{
	version = load_versioned(r, k_env_mod_version, k_bad_version);
}
