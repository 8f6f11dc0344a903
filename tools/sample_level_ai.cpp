/*
 * Writes an AI grid as a header followed by one record per node of a full rectangle, each node
 * linked to its direct neighbours. Nodes are numbered column by column, and that index serves for
 * both the links and the packed position. Versions below k_ai_first_node_version end after the
 * header, and sample_level_ai_node_count gives 0 for them. make_sample_level_ai loads the written
 * bytes back from memory.
 */
#include "tools/sample_level_ai.h"

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The box reaches from the first node to the last, so 16 rows of 0.7 span 10.5. The zero tests
// keep the unsigned count - 1 from wrapping.
bbox3f grid_box(const sample_level_ai_shape& shape)
{
	const float far_x = shape.columns ? float(shape.columns - 1) * shape.cell_size : 0.0f;
	const float far_z = shape.rows ? float(shape.rows - 1) * shape.cell_size : 0.0f;
	bbox3f box;
	box.min = shape.origin;
	box.max = shape.origin + vec3f{far_x, shape.height_range, far_z};
	return box;
}

// Link bits 0-91 hold the four 23-bit links; bits 92-95 are drawn.
void write_links(xr_writer& w, sample_rng& rng, const uint32_t (&links)[4])
{
	uint8_t bytes[k_ai_link_bytes] = {};
	for (unsigned slot = 0; slot < 4; ++slot) {
		for (unsigned bit = 0; bit < 23; ++bit) {
			// Links are packed without padding and cross byte borders: bit 0 of slot 1 is n = 23,
			// which is bit 7 of byte 2.
			const unsigned n = slot * 23 + bit;
			if (links[slot] >> bit & 1)
				bytes[n / 8] |= uint8_t(1u << (n % 8));
		}
	}
	// The low half of byte 11 already holds the end of the fourth link, so the drawn bits are
	// shifted above it and merged with OR.
	bytes[11] |= uint8_t(rng.below(16) << 4);
	w.write_raw(bytes, sizeof(bytes));
}

} // namespace

uint32_t sample_level_ai_node_count(const sample_level_ai_shape& shape)
{
	return shape.version < k_ai_first_node_version ? 0 : shape.columns * shape.rows;
}

void write_sample_level_ai(xr_writer& w, sample_rng& rng, const sample_level_ai_shape& shape)
{
	const bbox3f box = grid_box(shape);
	// Packed positions use rows as the row length; the header must give the same.
	xr_check(shape.columns * shape.rows == 0 || ai_row_length(box, shape.cell_size) == shape.rows);
	// Every index must stay below the value that marks an absent link; the 64-bit product keeps a
	// huge grid from wrapping past the check.
	xr_check(uint64_t(shape.columns) * shape.rows < k_ai_no_link);
	w.write_u32(shape.version);
	w.write_u32(shape.columns * shape.rows);
	w.write_f32(shape.cell_size);
	w.write_f32(shape.height_range);
	w.write_bbox3f(box);
	if (shape.version >= k_ai_first_identifier_version) {
		for (int i = 0; i < 4; ++i)
			w.write_u32(rng.next());
	}
	if (shape.version < k_ai_first_node_version)
		return;
	const bool wide = shape.version >= k_ai_wide_node_version;
	const uint32_t rows = shape.rows;
	for (uint32_t i = 0; i < shape.columns; ++i) {
		for (uint32_t k = 0; k < rows; ++k) {
			const uint32_t index = i * rows + k;
			// The slots are -x, +z, +x and -z. In a grid of 2 columns and 3 rows, node 4 links to
			// 1, 5, none and 3.
			const uint32_t links[4] = {
				i > 0 ? index - rows : k_ai_no_link,
				k + 1 < rows ? index + 1 : k_ai_no_link,
				i + 1 < shape.columns ? index + rows : k_ai_no_link,
				k > 0 ? index - 1 : k_ai_no_link,
			};
			write_links(w, rng, links);
			const uint16_t attribute1 = uint16_t(rng.next());
			w.write_u16(attribute1);
			if (wide)
				w.write_u16(rng.below(2) ? attribute1 : uint16_t(rng.next()));
			w.write_u16(uint16_t(rng.next()));
			// The position takes three bytes, low 16 bits first: index 70000 is stored as 4464 and
			// 1.
			w.write_u16(uint16_t(index));
			w.write_u8(uint8_t(index >> 16));
			w.write_u16(shape.random_heights ? uint16_t(rng.next()) : uint16_t(0));
		}
	}
}

xr_level_ai make_sample_level_ai(sample_rng& rng, const sample_level_ai_shape& shape)
{
	xr_memory_writer w;
	write_sample_level_ai(w, rng, shape);
	xr_reader r(w.data(), w.size());
	xr_level_ai map;
	map.load(r);
	return map;
}
