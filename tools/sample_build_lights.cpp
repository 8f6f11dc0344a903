/*
 * Writes chunks 0 to 2 of light records with drawn values.
 */
#include "tools/sample_build_lights.h"

#include "tools/sample_placement.h"

void write_sample_build_lights(xr_writer& w, sample_rng& rng, const sample_build_lights_shape& shape)
{
	for (uint32_t k = 0; k < 3; ++k) {
		w.open_chunk(k);
		for (uint32_t i = 0; i < shape.lights[k]; ++i) {
			w.write_u16(uint16_t(rng.below(3)));
			w.write_u16(uint16_t(rng.below(8)));
			write_sample_values(w, rng, 3);
			w.write_vec3f(sample_position(rng, shape.extent));
			write_sample_values(w, rng, 18);
			// The fields above take 4 + 12 + 12 + 72 = 100 bytes; one more value makes 104.
			if (shape.record_size != 100)
				write_sample_values(w, rng, 1);
		}
		w.close_chunk();
	}
}
