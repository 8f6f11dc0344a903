/*
 * Writes one chunk per modifier: a position, 16 drawn values and, in the newer layout, a u16.
 */
#include "tools/sample_level_env_mod.h"

#include "tools/sample_placement.h"

void write_sample_level_env_mod(xr_writer& w, sample_rng& rng, const sample_level_env_mod_shape& shape)
{
	if (shape.version_chunk) {
		w.open_chunk(0);
		w.write_u32(23);
		w.close_chunk();
	}
	// The version occupies chunk 0, so 4 modifiers take chunks 1 to 4, or 0 to 3 without it.
	const uint32_t first = shape.version_chunk ? 1 : 0;
	for (uint32_t k = 0; k < shape.modifiers; ++k) {
		w.open_chunk(first + k);
		w.write_vec3f(sample_position(rng, shape.extent));
		write_sample_values(w, rng, 16);
		if (shape.version_chunk)
			w.write_u16(uint16_t(rng.next()));
		w.close_chunk();
	}
}
