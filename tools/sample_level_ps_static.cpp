/*
 * Writes one chunk per static particle: an optional u16, a drawn name and a transform.
 */
#include "tools/sample_level_ps_static.h"

#include "tools/sample_placement.h"

void write_sample_level_ps_static(xr_writer& w, sample_rng& rng, const sample_level_ps_static_shape& shape)
{
	if (shape.version_chunk) {
		w.open_chunk(0);
		w.write_u32(1);
		w.close_chunk();
	}
	// Chunk 0 is taken when the version is written, so 5 particles fill chunks 1 to 5.
	const uint32_t first = shape.version_chunk ? 1 : 0;
	for (uint32_t k = 0; k < shape.particles; ++k) {
		w.open_chunk(first + k);
		if (shape.version_chunk)
			w.write_u16(uint16_t(rng.below(4)));
		w.write_cstr(sample_name(rng, "static", "fire"));
		w.write_fmatrix(sample_transform(rng, shape.extent));
		w.close_chunk();
	}
}
