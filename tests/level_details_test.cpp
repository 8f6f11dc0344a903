/*
 * Builds level.details files in memory and checks what loading them yields and what saving writes
 * back. Small helpers make the header, model and slot chunks, which the tests join in varying
 * order and load; a sample generator supplies whole files for the round trips. Saving always gives
 * version 3, so a version 3 file must come back byte for byte, while a version 2 file is compared
 * through its converted slots. The helpers check nothing they are given, which lets the last test
 * build broken files and match the message each one stops with.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_level_details.h"
#include "world/xr_level_details.h"

namespace {

// Six fields of four bytes, 24 in all, in the order the loader reads them. The offsets are signed,
// the counts and sizes are not.
bytes header_chunk(uint32_t version, uint32_t models, int32_t offset_x, int32_t offset_z, uint32_t size_x, uint32_t size_z)
{
	return chunk_file(k_details_chunk_header, [&](xr_writer& w) {
		w.write_u32(version);
		w.write_u32(models);
		w.write_s32(offset_x);
		w.write_s32(offset_z);
		w.write_u32(size_x);
		w.write_u32(size_z);
	});
}

// A triangle whose first vertex is at (tag, 0, 0).
xr_level_dm triangle(float tag, const char* texture = "grass")
{
	xr_level_dm m;
	m.name = "tri";
	m.texture = texture;
	m.flags = 3;
	m.floats = {0.5f, 2.0f};
	m.create_vertices(3);
	m.vertices.points[0] = {tag, 0, 0};
	m.vertices.points[1] = {0, 1, 0};
	m.vertices.points[2] = {1, 0, 0};
	m.vertices.texcoords[1] = {0.25f, 0.75f};
	// A model loads only with an index count that is a multiple of 3 and not 0, so a single
	// triangle is the smallest usable one.
	m.indices.create(3);
	for (uint16_t k = 0; k < 3; ++k)
		m.indices.indices()[k] = k;
	return m;
}

// Each payload becomes a chunk of its own inside the model chunk, numbered from 0 by its place in
// the list. The number of payloads is independent of the header's model count, so a test can make
// the two disagree.
bytes models_chunk(const std::vector<bytes>& payloads)
{
	return chunk_file(k_details_chunk_models, [&](xr_writer& w) {
		for (size_t id = 0; id < payloads.size(); ++id)
			w.write_chunk(uint32_t(id), payloads[id].data(), payloads[id].size());
	});
}

bytes model_payload(const xr_level_dm& m)
{
	return saved(m);
}

// The payload goes in as it is, so its size need not fit the grid or the version.
bytes slots_chunk(const bytes& payload)
{
	return chunk_file(k_details_chunk_slots, [&](xr_writer& w) { w.write_raw(payload.data(), payload.size()); });
}

// A version 2 slot by its meaning: the height range as floats, then four model ids and four
// values. The file interleaves ids and values, so the struct cannot be written out as raw memory.
struct old_slot {
	float lowest, highest;
	uint8_t ids[4];
	uint16_t values[4];
};

// Writes 22 bytes: two floats (8), four pairs of a one-byte id and a two-byte value (12) and two
// closing bytes. Version 3 slots take 16, so the size of the slot chunk depends on the version.
bytes old_slot_bytes(const old_slot& s)
{
	return bytes_of([&](xr_writer& w) {
		w.write_f32(s.lowest);
		w.write_f32(s.highest);
		for (unsigned k = 0; k < 4; ++k) {
			w.write_u8(s.ids[k]);
			w.write_u16(s.values[k]);
		}
		// Two bytes that complete the old slot. The conversion test checks all of the new slot's
		// fields, and none of them is expected to carry this value.
		w.write_u16(0xbeef);
	});
}

// One model and a one-by-one grid holding the given slot bytes.
bytes one_slot_file(uint32_t version, const bytes& slot)
{
	// The header comes last here, so a load that relied on the order of the chunks would fail.
	return concat({models_chunk({model_payload(triangle(1))}), slots_chunk(slot), header_chunk(version, 1, 0, 0, 1, 1)});
}

} // namespace

TEST(xr_level_details, save_reproduces_generated_files_byte_for_byte)
{
	for (uint32_t seed = 1; seed <= 12; ++seed) {
		SCOPED_TRACE(seed);
		sample_level_details_shape shape;
		// The remainder is taken before adding 1, so the count cannot pass 63. Ids then stop at
		// 62, as 63 in a slot's six-bit field means no model.
		shape.models = 1 + seed * 5 % 63;
		shape.shared_models = seed % 4;
		// Over the twelve seeds both offsets take either sign: x runs from -5 to 6 and z from 2
		// down to -9.
		shape.offset_x = int32_t(seed) - 6;
		shape.offset_z = 3 - int32_t(seed);
		shape.size_x = 1 + seed % 7;
		shape.size_z = 1 + seed * 3 % 11;
		shape.ground = -150.0f + float(seed) * 40;
		sample_rng rng(seed);
		const bytes file = bytes_of([&](xr_writer& w) { write_sample_level_details(w, rng, shape); });
		const xr_level_details details = load_as<xr_level_details>(file);
		ASSERT_EQ(details.models.size(), shape.models);
		ASSERT_EQ(details.slots.size(), uint64_t(shape.size_x) * shape.size_z);
		EXPECT_EQ(saved(details), file);
	}
}

TEST(xr_level_details, load_derives_box_and_slot_records_from_header_and_heights)
{
	bytes slots;
	for (uint32_t i = 0; i < 6; ++i) {
		const bytes s = bytes_of([&](xr_writer& w) {
			// Height codes 1000 + 5i (base heights 0, 1, ...), span codes 10i.
			w.write_u32((1000 + 5 * i) | (10 * i) << 12 | 63u << 20 | 63u << 26);
			// The first word packs 12 bits of height, 8 of span and two model ids of 6 bits; this
			// one starts with the other two ids. All four are 63, so the slots are empty but still
			// have heights that count for the box.
			w.write_u32(63 | 63 << 6);
			w.write_u64(0);
		});
		slots.insert(slots.end(), s.begin(), s.end());
	}
	const xr_level_details d = load_as<xr_level_details>(
		concat({header_chunk(3, 1, 5, -2, 3, 2), models_chunk({model_payload(triangle(1))}), slots_chunk(slots)}));
	// Cells are 2 units wide and the offset is subtracted: offset 5 puts the low x edge at -10,
	// and three cells carry it to -4. In z, offset -2 gives 4 and two cells reach 8.
	EXPECT_EQ(d.box.min.x, -10.0f);
	EXPECT_EQ(d.box.max.x, -4.0f);
	EXPECT_EQ(d.box.min.z, 4.0f);
	EXPECT_EQ(d.box.max.z, 8.0f);
	EXPECT_FLOAT_EQ(d.box.min.y, 0.0f);
	// The top of the last slot: base height 5 + span 50 * 0.1 + 0.05.
	EXPECT_FLOAT_EQ(d.box.max.y, 10.05f);
	ASSERT_EQ(d.records.size(), 6u);
	const detail_slot_record& r = d.records[5];
	// Slots run along x first: cell 5 in a grid 3 wide is x 2, z 1. Its position is the box's low
	// corner plus 2 units a cell, -10 + 4 = -6 and 4 + 2 = 6.
	EXPECT_EQ(r.cell_id, 5u);
	EXPECT_EQ(r.x_cell, 2u);
	EXPECT_EQ(r.z_cell, 1u);
	EXPECT_EQ(r.position.x, -6.0f);
	EXPECT_FLOAT_EQ(r.position.y, 5.0f);
	EXPECT_EQ(r.position.z, 6.0f);
	EXPECT_EQ(d.records[1].x_cell, 1u);
	EXPECT_EQ(d.records[1].z_cell, 0u);
}

TEST(xr_level_details, height_codes_survive_the_way_through_world_heights)
{
	// All values of the 12-bit field are tried. Five codes make one unit, and steps of 0.2 have no
	// exact float form, so a conversion that cut off instead of rounding could come back one too
	// low.
	for (uint32_t code = 0; code <= 0xfff; ++code)
		ASSERT_EQ(detail_height_code(detail_base_height(code)), code) << code;
	// Beyond either end the code is held there, not wrapped.
	EXPECT_EQ(detail_height_code(-260.0f), 0u);
	// Code 1000 is height 0, so 5000 would need code 26000, far beyond what 12 bits hold.
	EXPECT_EQ(detail_height_code(5000.0f), 0xfffu);
}

TEST(xr_level_details, load_converts_version_2_slots_and_save_writes_version_3)
{
	struct conversion_case {
		const char* name;
		old_slot slot;
		uint32_t height_code, span_code;
	};
	// Height codes count steps of 0.2 from -200, spans count steps of 0.1 rounded up: 0 gives 1000
	// and a span of 1.05 gives 11; 10 gives 1050 and 0.31 gives 4. A slot whose top is not above
	// its bottom gets 0 for both, so the 3.0 is dropped. A range wholly below -200 also ends as 0
	// and 0, and 700 to 800 is held at 4095 and 255.
	const conversion_case cases[] = {
		{"ground level", {0.0f, 1.05f, {5, 63, 0x47, 62}, {1, 2, 3, 4}}, 1000, 11},
		{"no extent", {3.0f, 3.0f, {0, 1, 2, 3}, {9, 8, 7, 6}}, 0, 0},
		{"upside down", {4.0f, 3.0f, {0, 1, 2, 3}, {9, 8, 7, 6}}, 0, 0},
		{"below the lowest code", {-250.0f, -240.0f, {1, 1, 1, 1}, {0, 0, 0, 0}}, 0, 0},
		{"above the highest code", {700.0f, 800.0f, {1, 1, 1, 1}, {0, 0, 0, 0}}, 4095, 255},
		{"span rounded up", {10.0f, 10.31f, {2, 2, 2, 2}, {0, 0, 0, 0}}, 1050, 4},
	};
	for (const conversion_case& c : cases) {
		SCOPED_TRACE(c.name);
		const xr_level_details d = load_as<xr_level_details>(one_slot_file(2, old_slot_bytes(c.slot)));
		EXPECT_EQ(d.version, 2u);
		ASSERT_EQ(d.slots.size(), 1u);
		const detail_slot& s = d.slots[0];
		EXPECT_EQ(s.height_code(), c.height_code);
		EXPECT_EQ(s.span_code(), c.span_code);
		for (unsigned k = 0; k < 4; ++k) {
			// Only the low six bits of an old id count: 0x47 is 71, which becomes 7.
			EXPECT_EQ(s.model_id(k), c.slot.ids[k] & 63u) << k;
			EXPECT_EQ(s.values[k], c.slot.values[k]) << k;
		}
		// The old slot has nothing to fill these upper 20 bits from, so every converted slot is
		// expected to have the same pattern there.
		EXPECT_EQ(s.word1 & 0xfffff000u, 0x77000u);

		// The loaded object still says version 2; only the saved file says 3. Loading and saving
		// once more must change nothing, or a level would drift each time it is processed.
		const bytes out = saved(d);
		const xr_level_details again = load_as<xr_level_details>(out);
		EXPECT_EQ(again.version, 3u);
		EXPECT_EQ(again.slots, d.slots);
		EXPECT_EQ(saved(again), out);
	}
	// A whole generated version 2 file: every slot becomes 16 bytes and the header says 3.
	sample_level_details_shape shape;
	shape.version = 2;
	sample_rng rng(7);
	const bytes old_file = bytes_of([&](xr_writer& w) { write_sample_level_details(w, rng, shape); });
	const xr_level_details d = load_as<xr_level_details>(old_file);
	const bytes out = saved(d);
	xr_reader r(out.data(), out.size());
	// find_chunk gives the chunk's size and leaves the reader at its start. The default shape is
	// 16 by 16 cells, each now 16 bytes.
	EXPECT_EQ(r.find_chunk(k_details_chunk_slots), 16u * 16 * 16);
	EXPECT_EQ(r.find_chunk(k_details_chunk_header), 24u);
	EXPECT_EQ(r.read_u32(), 3u);
}

TEST(xr_level_details, file_without_models_is_written_back_with_an_all_empty_grid)
{
	// The slot chunk of such a file is not read, whatever it holds.
	const bytes file = concat({header_chunk(3, 0, 1, 2, 3, 2), slots_chunk(bytes(5, 0xaa))});
	const xr_level_details d = load_as<xr_level_details>(file);
	EXPECT_TRUE(d.models.empty());
	EXPECT_TRUE(d.slots.empty());
	// With no slots read, nothing lowers the box's bottom from its starting value, so callers
	// cannot use the height range of such a grid.
	EXPECT_EQ(d.box.min.y, FLT_MAX);

	const bytes out = saved(d);
	xr_reader r(out.data(), out.size());
	// The object holds no slots, so the six come from the header's 3 by 2 cells alone.
	ASSERT_EQ(r.find_chunk(k_details_chunk_slots), 6u * 16);
	for (int i = 0; i < 6; ++i) {
		EXPECT_EQ(r.read_u32(), 63u << 20 | 63u << 26) << i;
		EXPECT_EQ(r.read_u32(), 63u | 63u << 6) << i;
		EXPECT_EQ(r.read_u64(), 0u) << i;
	}
	EXPECT_EQ(r.find_chunk(k_details_chunk_models), 0u);
	EXPECT_EQ(r.find_chunk(k_details_chunk_header), 24u);
	EXPECT_EQ(r.read_u32(), 3u);
	EXPECT_EQ(r.read_u32(), 0u);
	EXPECT_EQ(r.read_s32(), 1);
	EXPECT_EQ(r.read_s32(), 2);
	EXPECT_EQ(r.read_u32(), 3u);
	EXPECT_EQ(r.read_u32(), 2u);
	// The reload skips the slots again because the model count is still 0, and the save rebuilds
	// the same empty grid from the header.
	EXPECT_EQ(saved(load_as<xr_level_details>(out)), out);
}

TEST(xr_level_details, similar_models_agree_in_counts_first_vertex_and_indices)
{
	struct similar_case {
		const char* name;
		void (*change)(xr_level_dm&);
		bool similar;
	};
	const similar_case cases[] = {
		{"identical", [](xr_level_dm&) {}, true},
		{"other names, flags, floats and texture coordinates",
			[](xr_level_dm& m) {
				m.name = "other";
				m.texture = "build_details";
				m.flags = 0;
				m.floats = {9, 9};
				m.vertices.texcoords[0] = {0.5f, 0.5f};
			},
			true},
		{"first vertex off by less than 0.001", [](xr_level_dm& m) { m.vertices.points[0].z += 0.0009f; }, true},
		{"first vertex off by 0.0011", [](xr_level_dm& m) { m.vertices.points[0].y -= 0.0011f; }, false},
		{"a later vertex elsewhere", [](xr_level_dm& m) { m.vertices.points[2] = {50, 50, 50}; }, true},
		{"an index differs", [](xr_level_dm& m) { m.indices.indices()[2] = 1; }, false},
		{"more vertices",
			[](xr_level_dm& m) {
				// The first vertex and the indices are carried over, so the vertex count is the
				// only difference that can make the models dissimilar.
				xr_level_dm bigger = triangle(1);
				bigger.create_vertices(4);
				bigger.vertices.points[0] = m.vertices.points[0];
				bigger.indices = m.indices;
				m = bigger;
			},
			false},
		{"more indices",
			[](xr_level_dm& m) {
				// The first three indices equal the base model's and the rest repeat them, so only
				// the count differs. A comparison running over the shorter list would wrongly
				// accept this one.
				m.indices.create(6);
				for (uint16_t k = 0; k < 6; ++k)
					m.indices.indices()[k] = k % 3;
			},
			false},
	};
	const xr_level_dm base = triangle(1);
	for (const similar_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_level_dm other = triangle(1);
		c.change(other);
		EXPECT_EQ(base.is_similar(other), c.similar);
		// Asked both ways, since the answer must not depend on which model is the one compared
		// against.
		EXPECT_EQ(other.is_similar(base), c.similar);
	}
}

TEST(xr_level_details, load_stops_on_missing_chunks_bad_versions_and_counts_beyond_the_data)
{
	const bytes one_model = models_chunk({model_payload(triangle(1))});
	const bytes slot16 = bytes(16, 0);
	const bytes slot22 = old_slot_bytes({0, 1, {0, 0, 0, 0}, {0, 0, 0, 0}});
	// Written by hand because this model has four indices and no vertices. Names take bytes 0 to
	// 3, flags and floats 4 to 15, the vertex count starts at 16 and the index count at 20.
	bytes bad_indices = bytes_of([](xr_writer& w) {
		w.write_cstr("m");
		w.write_cstr("t");
		w.write_u32(0);
		w.write_f32(0);
		w.write_f32(0);
		w.write_u32(0);
		w.write_u32(4);
		for (uint16_t k = 0; k < 4; ++k)
			w.write_u16(k);
	});
	bytes no_indices = bad_indices;
	// Byte 20 is the low byte of the index count, so 4 turns into 0 and the rest of the payload
	// stays as it was.
	no_indices[12 + 4 + 4] = 0; // index count 0
	bytes many_vertices = model_payload(triangle(1));
	// The count lies after "tri" and "grass" with their NULs (4 + 6) and 12 bytes of flags and
	// floats. 255 vertices would need 5100 bytes, far more than the payload has.
	many_vertices[4 + 6 + 12] = 0xff; // vertex count 255 of 20 bytes each
	bytes short_header = header_chunk(3, 1, 0, 0, 1, 1);
	// Byte 4 is the low byte of the chunk's size, after the four-byte id. Lowering it to 20 and
	// dropping the last four bytes keeps the chunk well formed, with only size_z absent.
	short_header[4] = 20;
	short_header.resize(short_header.size() - 4);

	struct bad_case {
		const char* name;
		bytes file;
		// A regular expression, so brackets are escaped, and "(.|\n)*" spans the lines between a
		// message and the assertion after it. A number after the colon pins the very check that
		// stops the load and has to follow when that check moves; a pattern ending at the colon
		// accepts any check in that file.
		const char* fatal;
	};
	// The huge grids are chosen for how they wrap in 32 bits: 0xffffffff times itself leaves 1,
	// which would match the single slot supplied, and 0x10000 times itself leaves 0. Both must be
	// stopped by a count that does not wrap.
	const bad_case cases[] = {
		{"empty file", {}, "\\[bug\\] unexpected code path at xr_level_details:72"},
		{"no header", concat({one_model, slots_chunk(slot16)}), "\\[bug\\] unexpected code path at xr_level_details:72"},
		{"version 1", concat({header_chunk(1, 1, 0, 0, 1, 1), one_model, slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_level_details:75"},
		{"version 4", concat({header_chunk(4, 1, 0, 0, 1, 1), one_model, slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_level_details:75"},
		{"short header", concat({short_header, one_model, slots_chunk(slot16)}), "\\[bug\\] assertion failed at xr_reader:"},
		{"no model chunk", concat({header_chunk(3, 1, 0, 0, 1, 1), slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_level_details:86"},
		{"fewer models than the header", concat({header_chunk(3, 2, 0, 0, 1, 1), one_model, slots_chunk(slot16)}),
			"level.details: the header names 2 models, the model chunk holds 1"},
		{"more models than the header",
			concat({header_chunk(3, 1, 0, 0, 1, 1), models_chunk({model_payload(triangle(1)), model_payload(triangle(2))}),
				slots_chunk(slot16)}),
			"level.details: the header names 1 models, the model chunk holds 2"},
		{"version 2 without slots", concat({header_chunk(2, 1, 0, 0, 1, 1), one_model}),
			"\\[bug\\] assertion failed at xr_level_details:96"},
		{"version 2 slots cut short", concat({header_chunk(2, 1, 0, 0, 1, 1), one_model, slots_chunk(bytes(21, 0))}),
			"\\[bug\\] assertion failed at xr_level_details:96"},
		{"version 2 with 16-byte slots", concat({header_chunk(2, 1, 0, 0, 1, 1), one_model, slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_level_details:96"},
		{"version 3 without slots", concat({header_chunk(3, 1, 0, 0, 1, 1), one_model}),
			"\\[bug\\] assertion failed at xr_level_details:100"},
		{"version 3 with 22-byte slots", concat({header_chunk(3, 1, 0, 0, 1, 1), one_model, slots_chunk(slot22)}),
			"\\[bug\\] assertion failed at xr_level_details:100"},
		{"more cells than slots", concat({header_chunk(3, 1, 0, 0, 2, 1), one_model, slots_chunk(slot16)}),
			"level.details: 1 slots for a grid of 2 by 1 cells(.|\n)*\\[bug\\] assertion failed at xr_level_details:129"},
		{"grid too large to count", concat({header_chunk(2, 1, 0, 0, 0xffffffff, 0xffffffff), one_model, slots_chunk(slot22)}),
			"level.details: a grid of 4294967295 by 4294967295 cells is too large(.|\n)*\\[bug\\] assertion failed at xr_level_details:"},
		// Found by fuzzing: saving the empty grid of such a header did not end.
		{"grid without models too large to write", header_chunk(3, 0, 0, 0, 0x10000, 0x10000),
			"level.details: a grid of 65536 by 65536 cells is too large(.|\n)*\\[bug\\] assertion failed at xr_level_details:"},
		{"model without NUL", concat({header_chunk(3, 1, 0, 0, 1, 1), models_chunk({bytes{'a', 'b'}}), slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"vertex count beyond the data",
			concat({header_chunk(3, 1, 0, 0, 1, 1), models_chunk({many_vertices}), slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"index count not a multiple of 3",
			concat({header_chunk(3, 1, 0, 0, 1, 1), models_chunk({bad_indices}), slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_geom_buf:"},
		{"index count 0", concat({header_chunk(3, 1, 0, 0, 1, 1), models_chunk({no_indices}), slots_chunk(slot16)}),
			"\\[bug\\] assertion failed at xr_geom_buf:"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_DEATH(load_as<xr_level_details>(c.file), c.fatal);
	}
}
