/*
 * Generates a level geometry file whose counts come from a shape and whose values come from a
 * random generator. geom_writer::file() writes the chunks in order and calls vbuf(), ibuf() or
 * swibuf() for each buffer. A vertex buffer draws its declaration first, and vertex() then walks
 * that same declaration, so the bytes of every vertex match it. The draws form one sequence, so a
 * change in their number or order alters the rest of the file.
 */
#include "tools/sample_geom.h"

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// Texcoord element types of each layout, in the order they are declared before the shuffle.
constexpr uint8_t k_texcoord_layouts[8][2] = {
	{0, 0},
	{k_decl_float2, 0},
	{k_decl_short2, 0},
	{k_decl_float2, k_decl_float2},
	{k_decl_short2, k_decl_short2},
	{k_decl_float2, k_decl_short2},
	{k_decl_short2, k_decl_float2},
	{k_decl_short4, 0},
};

// Holds references only, so the writer, generator and shape must outlive it; write_sample_geom
// uses it as a temporary within one statement.
struct geom_writer {
	xr_writer& w;
	sample_rng& rng;
	const sample_geom_shape& shape;

	uint8_t byte() { return uint8_t(rng.next()); }
	bool coin() { return rng.below(2) == 1; }

	// Stream, offset, method and usage index are arbitrary carried values: vertex() looks only at
	// type and usage and writes the elements one after another.
	vertex_element element(uint8_t type, uint8_t usage)
	{
		vertex_element e;
		e.stream = uint16_t(rng.next());
		e.offset = uint16_t(rng.next());
		e.type = type;
		e.method = byte();
		e.usage = usage;
		e.usage_index = byte();
		return e;
	}

	vertex_declaration declaration(uint32_t layout)
	{
		vertex_declaration decl;
		if (rng.below(8) != 0)
			decl.push_back(element(k_decl_float3, k_usage_position));
		if (coin())
			decl.push_back(element(k_decl_color, k_usage_normal));
		// A zero entry stands for no element. Layout 9 wraps to 1 and adds a single FLOAT2, while
		// layout 3 adds two.
		for (uint8_t type : k_texcoord_layouts[layout % 8]) {
			if (type)
				decl.push_back(element(type, k_usage_texcoord));
		}
		// The fourth tangent and binormal bytes need texture coordinates to belong to.
		if (layout % 8 != 0) {
			if (coin())
				decl.push_back(element(k_decl_color, k_usage_tangent));
			if (coin())
				decl.push_back(element(k_decl_color, k_usage_binormal));
		}
		if (coin())
			decl.push_back(element(k_decl_color, k_usage_color));
		// A Fisher-Yates shuffle: each position from the last down swaps with one at or before it.
		// With two texcoord elements, this also decides which of them comes first.
		for (size_t i = decl.size(); i > 1; --i)
			std::swap(decl[i - 1], decl[rng.below(uint32_t(i))]);
		// The end marker is appended after the shuffle because vertex() stops at it; mixed in, it
		// would cut off the elements behind it.
		decl.push_back(element(k_decl_end, byte()));
		return decl;
	}

	// A quarter of the first-set coordinates lie where the sum with a fraction rounds: a positive
	// power of two steps, or a float a few units in the last place below a power of two. The choice
	// takes spare bits of the value's own draw, so the rest of a generated level stays as it was.
	int16_t first_set_steps()
	{
		const uint32_t x = rng.next();
		// Bits 30 and 31 make the choice and bits 16 to 29 pick a shift of 0 to 14, so the result
		// is at most 16384 and stays positive. A draw of 0x00050000 gives 32; other draws keep
		// their low 16 bits.
		if (x >> 30 == 0)
			return int16_t(1 << ((x >> 16) % 15));
		return int16_t(x);
	}

	float first_set_float()
	{
		const uint32_t x = rng.next();
		// The low eight bits are spare because the ordinary formula below discards them with x >>
		// 8.
		if ((x & 3) == 0) {
			// The edge runs from 1/32 to 4. Subtracting 1 to 8 from the bits of a positive float
			// steps down that many representable values: a draw of 20 picks edge 1.0 and returns
			// the largest float below it.
			const float edge = std::ldexp(1.0f, int((x >> 2) & 7) - 5);
			return std::bit_cast<float>(std::bit_cast<uint32_t>(edge) - 1 - ((x >> 5) & 7));
		}
		// What rng.uniform(-4, 4) makes of the draw.
		return -4.0f + 8.0f * float(x >> 8) * (1.0f / 16777216.0f);
	}

	void vertex(const vertex_declaration& decl)
	{
		unsigned texcoord_sets = 0;
		for (const vertex_element& e : decl) {
			if (e.type == k_decl_end)
				break;
			switch (e.usage) {
			case k_usage_position:
				w.write_vec3f({rng.uniform(-shape.extent, shape.extent), rng.uniform(-shape.extent, shape.extent),
					rng.uniform(-shape.extent, shape.extent)});
				break;
			case k_usage_texcoord:
				if (e.type == k_decl_short4) {
					w.write_s16(first_set_steps());
					w.write_s16(first_set_steps());
					w.write_s16(int16_t(rng.next()));
					w.write_s16(int16_t(rng.next()));
				} else if (e.type == k_decl_short2) {
					// The count restarts for each vertex, so only the first texcoord element in
					// declaration order gets the rounding-prone values; a second one takes plain
					// draws.
					const bool first = ++texcoord_sets == 1;
					w.write_s16(first ? first_set_steps() : int16_t(rng.next()));
					w.write_s16(first ? first_set_steps() : int16_t(rng.next()));
				} else {
					const bool first = ++texcoord_sets == 1;
					w.write_f32(first ? first_set_float() : rng.uniform(-4.0f, 4.0f));
					w.write_f32(first ? first_set_float() : rng.uniform(-4.0f, 4.0f));
				}
				break;
			default:
				// Normal, tangent, binormal and color elements are all declared as k_decl_color,
				// hence four bytes each.
				for (int k = 0; k < 4; ++k)
					w.write_u8(byte());
				break;
			}
		}
	}

	void vbuf(uint32_t layout)
	{
		const vertex_declaration decl = declaration(layout);
		write_declaration(w, decl);
		const uint32_t n = 1 + rng.below(shape.max_vertices);
		w.write_u32(n);
		for (uint32_t i = 0; i < n; ++i)
			vertex(decl);
	}

	void ibuf()
	{
		// Indices come in whole triangles: with the default max_triangles of 16, a buffer holds 3
		// to 48 of them.
		const uint32_t n = 3 * (1 + rng.below(shape.max_triangles));
		w.write_u32(n);
		for (uint32_t i = 0; i < n; ++i)
			w.write_u16(uint16_t(rng.below(shape.max_vertices)));
	}

	void swibuf()
	{
		for (int k = 0; k < 4; ++k)
			w.write_u32(rng.next());
		const uint32_t n = 1 + rng.below(shape.max_swi_records);
		w.write_u32(n);
		for (uint32_t i = 0; i < n; ++i) {
			// With the default max_triangles of 16, the first number is a multiple of three from 0
			// to 45 and the second lies between 1 and 16; the third is unrestricted.
			w.write_u32(3 * rng.below(shape.max_triangles));
			w.write_u16(uint16_t(1 + rng.below(shape.max_triangles)));
			w.write_u16(uint16_t(rng.next()));
		}
	}

	void file()
	{
		w.open_chunk(k_geom_chunk_header);
		w.write_u16(shape.version);
		w.write_u16(shape.header_extra);
		w.close_chunk();
		w.open_chunk(k_geom_chunk_vbufs);
		w.write_u32(shape.vbufs);
		for (uint32_t i = 0; i < shape.vbufs; ++i)
			vbuf(i);
		w.close_chunk();
		w.open_chunk(k_geom_chunk_ibufs);
		w.write_u32(shape.ibufs);
		for (uint32_t i = 0; i < shape.ibufs; ++i)
			ibuf();
		w.close_chunk();
		w.open_chunk(k_geom_chunk_swibufs);
		w.write_u32(shape.swibufs);
		for (uint32_t i = 0; i < shape.swibufs; ++i)
			swibuf();
		w.close_chunk();
	}
};

} // namespace

void write_sample_geom(xr_writer& w, sample_rng& rng, const sample_geom_shape& shape)
{
	geom_writer{w, rng, shape}.file();
}

// Makes the same draws as write_sample_geom, so equal seeds and shapes give the geometry of the
// equivalent file.
xr_level_geom make_sample_geom(sample_rng& rng, const sample_geom_shape& shape)
{
	xr_memory_writer w;
	write_sample_geom(w, rng, shape);
	xr_reader r(w.data(), w.size());
	xr_level_geom geom;
	geom.load(r);
	return geom;
}
