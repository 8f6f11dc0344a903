/*
 * Writes one chunk of wallmark sets, each with its marks and their vertices nested inside it. Each
 * count is drawn and written before the records it covers.
 */
#include "tools/sample_level_wallmarks.h"

#include "tools/sample_placement.h"

void write_sample_level_wallmarks(xr_writer& w, sample_rng& rng, const sample_level_wallmarks_shape& shape)
{
	w.open_chunk(shape.chunk_id);
	w.write_u32(shape.sets);
	for (uint32_t s = 0; s < shape.sets; ++s) {
		// The + 1 makes the maximum reachable: 4 gives 0 to 4 marks.
		const uint32_t marks = rng.below(shape.max_marks + 1);
		w.write_u32(marks);
		w.write_cstr(sample_name(rng, "wm", "wm_bullet"));
		w.write_cstr(sample_name(rng, "effects", "wallmark"));
		for (uint32_t m = 0; m < marks; ++m) {
			const vec3f centre = sample_position(rng, shape.extent);
			w.write_vec3f(centre);
			w.write_f32(rng.uniform(0.1f, 2.0f));
			const uint32_t vertices = rng.below(shape.max_vertices + 1);
			w.write_u32(vertices);
			for (uint32_t v = 0; v < vertices; ++v) {
				w.write_vec3f(centre + vec3f{rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)});
				write_sample_values(w, rng, 3);
			}
		}
	}
	w.close_chunk();
}
