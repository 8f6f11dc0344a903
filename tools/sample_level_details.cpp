/*
 * Generates a level.details file whose contents follow from the shape and the generator. Three
 * chunks are written in turn: the models, the slots and, last, the header with the version, model
 * count and grid. Slots refer to models by their position in the models chunk, so an item id is
 * drawn below the model count or is the empty id. The loading variant writes the same bytes to
 * memory and reads them back.
 */
#include "tools/sample_level_details.h"

#include <cassert>
#include <cmath>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// Crossed quads, one more per model number, so models differ in their vertex and index counts.
void fill_geometry(xr_level_dm& model, sample_rng& rng, uint32_t quads)
{
	// Each quad owns its four vertices; none are shared, so the vertex count is 4 * quads and the
	// index count 6 * quads.
	model.create_vertices(4 * quads);
	for (uint32_t q = 0; q < quads; ++q) {
		const float size = rng.uniform(0.2f, 1.5f);
		// Spreads the quads evenly over half a turn, as a quad seen from behind covers the other
		// half: 2 quads stand at 0 and 90 degrees.
		const float angle = float(q) * 3.14159265f / float(quads);
		const float dx = std::cos(angle) * size, dz = std::sin(angle) * size;
		const vec3f corners[4] = {{-dx, 0, -dz}, {dx, 0, dz}, {dx, size, dz}, {-dx, size, -dz}};
		const uv2f uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
		for (uint32_t k = 0; k < 4; ++k) {
			model.vertices.points[4 * q + k] = corners[k];
			model.vertices.texcoords[4 * q + k] = uvs[k];
		}
	}
	model.indices.create(6 * quads);
	uint16_t* indices = model.indices.indices();
	for (uint32_t q = 0; q < quads; ++q) {
		const uint16_t base = uint16_t(4 * q);
		// Two triangles per quad over its own corners: quad 1 gives 4, 5, 6 and 4, 6, 7.
		const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
		for (uint32_t k = 0; k < 6; ++k)
			indices[6 * q + k] = quad[k];
	}
}

void fill_model(xr_level_dm& model, sample_rng& rng, uint32_t number, const std::string& texture)
{
	model.name = "detail_" + std::to_string(number);
	model.texture = texture;
	model.flags = rng.below(4);
	model.floats = {rng.uniform(0.5f, 1.0f), rng.uniform(1.0f, 2.0f)};
	// Cycles through 1 to 4 quads: number 6 gives 3 quads, so 12 vertices and 18 indices.
	fill_geometry(model, rng, 1 + number % 4);
}

uint32_t item_id(sample_rng& rng, const sample_level_details_shape& shape)
{
	// The test for no models comes first, so that case yields empty items without a draw.
	if (shape.models == 0 || rng.below(256) < shape.empty_items)
		return k_detail_empty_id;
	return rng.below(shape.models);
}

void write_slot(xr_writer& w, sample_rng& rng, const sample_level_details_shape& shape)
{
	const float base = shape.ground + rng.uniform(0, shape.relief);
	// The height of the slot above its base, in steps: the old layout stores it as a top height
	// 0.1 units per step higher, so 25 puts the top 2.5 above the base.
	const uint32_t span = rng.below(40);
	uint32_t ids[4];
	uint16_t values[4];
	for (unsigned k = 0; k < 4; ++k) {
		ids[k] = item_id(rng, shape);
		values[k] = uint16_t(rng.next());
	}
	if (shape.version == k_details_version_old) {
		w.write_f32(base);
		w.write_f32(base + float(span) * 0.1f);
		for (unsigned k = 0; k < 4; ++k) {
			w.write_u8(uint8_t(ids[k]));
			w.write_u16(values[k]);
		}
		w.write_u16(0);
		return;
	}
	// Ids take 6 bits each, at bits 20 and 26 here and at bits 0 and 6 of the next word. A larger
	// id would spill into its neighbour, which is why the model count is limited. The span stays
	// below 40 and so clear of bit 20.
	w.write_u32(detail_height_code(base) | span << 12 | ids[0] << 20 | ids[1] << 26);
	w.write_u32((rng.next() & 0xfffff000u) | ids[2] | ids[3] << 6);
	for (uint16_t v : values)
		w.write_u16(v);
}

} // namespace

xr_level_dm make_sample_detail_model(uint32_t number, const std::string& texture)
{
	// A generator of its own, seeded by the number alone, keeps the model independent of the
	// caller's generator and of earlier draws.
	sample_rng rng(0x5eed0000u + number);
	xr_level_dm model;
	fill_model(model, rng, number, texture);
	return model;
}

void write_sample_level_details(xr_writer& w, sample_rng& rng, const sample_level_details_shape& shape)
{
	assert(shape.models <= k_detail_model_limit);
	assert(shape.version == k_details_version || shape.version == k_details_version_old);
	w.open_chunk(k_details_chunk_models);
	for (uint32_t id = 0; id < shape.models; ++id) {
		xr_level_dm model;
		if (id < shape.shared_models)
			model = make_sample_detail_model(id, shape.texture);
		else
			fill_model(model, rng, 100 + rng.below(1000), shape.texture);
		w.open_chunk(id);
		model.save(w);
		w.close_chunk();
	}
	w.close_chunk();
	w.open_chunk(k_details_chunk_slots);
	// Widened before multiplying, so large grids do not wrap at 32 bits.
	const uint64_t cells = uint64_t(shape.size_x) * shape.size_z;
	for (uint64_t i = 0; i < cells; ++i)
		write_slot(w, rng, shape);
	w.close_chunk();
	w.open_chunk(k_details_chunk_header);
	w.write_u32(shape.version);
	w.write_u32(shape.models);
	w.write_s32(shape.offset_x);
	w.write_s32(shape.offset_z);
	w.write_u32(shape.size_x);
	w.write_u32(shape.size_z);
	w.close_chunk();
}

xr_level_details make_sample_level_details(sample_rng& rng, const sample_level_details_shape& shape)
{
	xr_memory_writer w;
	write_sample_level_details(w, rng, shape);
	xr_reader r(w.data(), w.size());
	xr_level_details details;
	details.load(r);
	return details;
}
