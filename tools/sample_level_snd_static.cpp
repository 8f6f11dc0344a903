/*
 * Writes a numbered chunk per sound, whose inner chunk gets a drawn name, a position and eight raw
 * words, in that order.
 */
#include "tools/sample_level_snd_static.h"

#include "tools/sample_placement.h"

void write_sample_level_snd_static(xr_writer& w, sample_rng& rng, const sample_level_snd_static_shape& shape)
{
	for (uint32_t k = 0; k < shape.sounds; ++k) {
		w.open_chunk(k);
		w.open_chunk(0);
		w.write_cstr(sample_name(rng, "ambient", "wind"));
		w.write_vec3f(sample_position(rng, shape.extent));
		write_sample_values(w, rng, 8);
		w.close_chunk();
		w.close_chunk();
	}
}
