/*
 * Generates a level.gct file: a header chunk with version, both counts and two 16-byte
 * identifiers, then a chunk of entries without a count of its own.
 */
#include "tools/sample_level_gct.h"

#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

void write_identifier(xr_writer& w, sample_rng& rng)
{
	for (int i = 0; i < 16; ++i)
		w.write_u8(uint8_t(rng.next()));
}

} // namespace

void write_sample_level_gct(xr_writer& w, sample_rng& rng, const sample_level_gct_shape& shape)
{
	w.open_chunk(k_gct_chunk_header);
	w.write_u32(k_gct_version);
	// Must equal the number of entries written below.
	w.write_u32(shape.ai_nodes);
	w.write_u32(shape.graph_vertices);
	write_identifier(w, rng);
	write_identifier(w, rng);
	w.close_chunk();
	w.open_chunk(k_gct_chunk_entries);
	for (uint32_t i = 0; i < shape.ai_nodes; ++i) {
		// Drawn below the header's vertex count, so each entry names an existing vertex.
		w.write_u16(uint16_t(rng.below(shape.graph_vertices)));
		w.write_f32(rng.uniform(0, 100));
	}
	w.close_chunk();
}

xr_level_gct make_sample_level_gct(sample_rng& rng, const sample_level_gct_shape& shape)
{
	xr_memory_writer w;
	write_sample_level_gct(w, rng, shape);
	xr_reader r(w.data(), w.size());
	xr_level_gct gct;
	gct.load(r);
	return gct;
}
