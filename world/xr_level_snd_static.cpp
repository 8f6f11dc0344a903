/*
 * Keeps a sound's name, position and values in an inner chunk 0, written in the order they are
 * read.
 */
#include "world/xr_level_snd_static.h"

namespace {

constexpr fatal_site k_bad_sound_data = {"xr_level_snd_static", 22};

} // namespace

void static_sound::load(xr_reader& r)
{
	const auto data = r.locate_chunk(0);
	// The payload is parsed in place, without r.open, so a compressed chunk is refused here.
	check_at(data && data->size != 0 && !data->compressed(), k_bad_sound_data);
	xr_reader s(data->payload, data->size);
	name = s.read_cstr();
	position = s.read_vec3f();
	for (uint32_t& v : values)
		v = s.read_u32();
}

void static_sound::save(xr_writer& w) const
{
	w.open_chunk(0);
	w.write_cstr(name);
	w.write_vec3f(position);
	for (uint32_t v : values)
		w.write_u32(v);
	w.close_chunk();
}
