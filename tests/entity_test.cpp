/*
 * Checks how game objects are stored in spawn records: a header, then a state whose fields depend
 * on the record's version. The helpers work in pairs, record_of with read_raw or read_record on
 * whole records, state_of with read_state on a state alone, and these readers also check that the
 * packet is used up to its last byte. raw_state keeps its state as plain bytes, so header, size
 * and marker rules show without a real class's fields. An object's version picks the layout, so it
 * must be set before a state is read or written alone; spawn_read takes it from the record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/xr_packet.h"
#include "entities/xr_entity.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_world.h"
#include "tools/sample_level_spawn.h"
#include "tools/sample_rng.h"
#include "tests/spawn_record_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// Copies from the start of the buffer to the write position, wherever the read position stands.
bytes written(const xr_packet& p) { return {p.w_buf(), p.w_buf() + p.w_tell()}; }

bytes record_of(cse_abstract& e)
{
	xr_packet p;
	e.spawn_write(p);
	return written(p);
}

// Reads a record into a fresh object of the class; r_pos must end where the record ends.
std::unique_ptr<cse_abstract> read_record(const bytes& record, uint64_t clsid)
{
	auto e = create_entity_of_class(clsid);
	xr_packet p;
	p.init(record.data(), record.size());
	e->spawn_read(p);
	EXPECT_EQ(p.r_tell(), p.w_tell());
	return e;
}

using header = spawn_header;

// A state of raw bytes, so header rules can be seen on their own.
class raw_state final : public cse_abstract {
public:
	// The size counts its own two bytes, so a size of 5 means three bytes of state. spawn_read
	// refuses a size of 2 before it gets here.
	void state_read(xr_packet& p, uint16_t size) override
	{
		state_size = size;
		state.resize(size - 2u);
		p.r_raw(state.data(), state.size());
	}
	void state_write(xr_packet& p) override { p.w_bytes(state.size(), state.data()); }

	uint16_t state_size = 0;
	bytes state;
};


// Reads into an object the caller already has, so a test can see what becomes of values set
// before.
void read_raw(cse_abstract& e, const bytes& r)
{
	xr_packet p;
	p.init(r.data(), r.size());
	e.spawn_read(p);
	EXPECT_EQ(p.r_tell(), r.size());
}

// Sets the version at once, because state_read and state_write choose their fields by it and no
// header is read to supply it.
template <class T> std::unique_ptr<T> make(uint16_t version)
{
	auto e = std::make_unique<T>();
	e->version = version;
	return e;
}

// A state alone, read at the given version from the bytes a writer produced.
bytes state_of(cse_abstract& e)
{
	xr_packet p;
	e.state_write(p);
	return written(p);
}

void read_state(cse_abstract& e, const bytes& state)
{
	xr_packet p;
	p.init(state.data(), state.size());
	// The two bytes added are those of the size field, which a state alone does not have but
	// state_read expects to be counted.
	e.state_read(p, uint16_t(state.size() + 2));
	EXPECT_EQ(p.r_tell(), state.size());
}

} // namespace

TEST(cse_abstract, record_round_trip_is_byte_identical_for_every_world_class_and_version)
{
	// Several versions stand in pairs on both sides of a layout change, such as 112 and 111 or 100
	// and 99. The list ends at 94, since older records can be written only as they were read.
	for (uint16_t version : {128, 127, 123, 122, 121, 120, 119, 118, 112, 111, 100, 99, 97, 96, 94}) {
		SCOPED_TRACE(version);
		// Seeded with the version, so a failure comes back with the same objects.
		sample_rng rng(version);
		sample_level_spawn_shape shape;
		shape.version = version;
		shape.objects_per_section = 2;
		xr_level_spawn spawn = make_sample_level_spawn(rng, shape);
		// With no entities the loop below would pass without checking anything.
		ASSERT_FALSE(spawn.entities.empty());
		for (auto& e : spawn.entities) {
			SCOPED_TRACE(e->section_name);
			const bytes first = record_of(*e);
			auto back = read_record(first, e->clsid);
			// A field read in the wrong order, or skipped on reading, makes the second record
			// differ from the first.
			EXPECT_EQ(record_of(*back), first);
		}
	}
}

TEST(cse_abstract, header_fields_survive_and_flags_gain_bits_0x21)
{
	header h;
	h.flags = 0x20;
	raw_state e;
	read_raw(e, record(h, {1, 2, 3}));
	EXPECT_EQ(e.section_name, "test_section");
	EXPECT_EQ(e.name, "test_name");
	EXPECT_EQ(e.byte_0, 3);
	EXPECT_EQ(e.byte_1, 4);
	// The extra parentheses keep the macro from taking the commas inside the braces as separators
	// of its arguments.
	EXPECT_EQ(e.position, (vec3f{1, 2, 3}));
	EXPECT_EQ(e.angle, (vec3f{0.5f, 0.25f, 0.125f}));
	EXPECT_EQ(e.word_0, 10);
	EXPECT_EQ(e.id_0, 11);
	EXPECT_EQ(e.id_1, 12);
	EXPECT_EQ(e.id_2, 13);
	EXPECT_EQ(e.version, 128);
	EXPECT_EQ(e.word_v121, 0x1211);
	EXPECT_EQ(e.script_version, 6);
	EXPECT_EQ(e.word_v80, 0x8008);
	EXPECT_EQ(e.state, (bytes{1, 2, 3}));
	// The record came in with 0x20 and must go out with 0x21; the rest of it stays as it was.
	h.flags = 0x21;
	EXPECT_EQ(record_of(e), record(h, {1, 2, 3}));
}

TEST(cse_abstract, word_v121_is_read_and_written_only_above_120)
{
	for (uint16_t version : {120, 121}) {
		SCOPED_TRACE(version);
		header h;
		h.version = version;
		const bytes r = record(h, {9});
		raw_state e;
		read_raw(e, r);
		// At 120 the field is not in the record and reads as 0xffff; at 121 it holds the value
		// from the header.
		EXPECT_EQ(e.word_v121, version > 120 ? 0x1211 : 0xffff);
		EXPECT_EQ(record_of(e), r);
	}
	// Without the field in the file the object's own value is not kept either.
	raw_state e;
	e.word_v121 = 0x4444;
	header h;
	h.version = 120;
	read_raw(e, record(h, {9}));
	EXPECT_EQ(e.word_v121, 0xffff);
}

TEST(cse_abstract, legacy_block_is_read_below_112_and_written_with_fixed_values)
{
	header h;
	h.version = 100;
	raw_state e;
	read_raw(e, record(h, {5, 6}));
	const bytes saved = record_of(e);
	xr_packet p;
	p.init(saved.data(), saved.size());
	raw_state again;
	again.spawn_read(p);
	EXPECT_EQ(p.r_tell(), saved.size());
	// The legacy block sits just before the state size: f32, u32, "", u32, u32, u64, u64, u64.
	const size_t legacy = saved.size() - 4 - 41;
	xr_packet fixed;
	fixed.w_float(1.0f);
	fixed.w_u32(31);
	fixed.w_sz("");
	fixed.w_u32(1);
	fixed.w_u32(0);
	fixed.w_u64(0);
	fixed.w_u64(0);
	fixed.w_u64(0);
	EXPECT_EQ(bytes(saved.begin() + ptrdiff_t(legacy), saved.end() - 4), written(fixed));

	h.version = 112;
	const bytes newer = record(h, {5, 6});
	raw_state e112;
	read_raw(e112, newer);
	EXPECT_EQ(record_of(e112), newer);
	// Neither 100 nor 112 has word_v121, so the legacy block is the whole difference between the
	// two records.
	EXPECT_EQ(saved.size(), newer.size() + 41);
}

TEST(cse_abstract, state_size_counts_its_own_two_bytes)
{
	raw_state e;
	e.version = 128;
	e.state = bytes(10, 0xab);
	const bytes r = record_of(e);
	// Ten bytes of state after a two-byte size put the size 12 bytes from the end, low byte first:
	// 12, then 0.
	EXPECT_EQ(r[r.size() - 12], 12);
	EXPECT_EQ(r[r.size() - 11], 0);
	raw_state back;
	read_raw(back, r);
	EXPECT_EQ(back.state_size, 12);
}

TEST(cse_abstract, bad_records_are_fatal)
{
	struct bad_case {
		const char* name;
		std::function<void()> run;
		const char* fatal;
	};
	// Captures copies of the header and the state, so a case can run long after the variables here
	// have changed or gone.
	auto reading = [](header h, bytes state, uint16_t state_size = 0) {
		return [=] {
			raw_state e;
			read_raw(e, record(h, state, state_size));
		};
	};
	header type2;
	type2.type = 2;
	header client;
	client.client_data_size = 1;
	header old_client;
	// With version 93 the client data meets the same check as with the default version 128.
	old_client.version = 93;
	old_client.client_data_size = 1;
	const bad_case cases[] = {
		{"record type 2", reading(type2, {1}), "\\[bug\\] assertion failed at xr_entity:206"},
		{"client data", reading(client, {1}), "\\[bug\\] assertion failed at xr_entity:229"},
		{"one-byte client data", reading(old_client, {1}), "\\[bug\\] assertion failed at xr_entity:229"},
		{"state size 2", reading(header{}, {}, 2), "\\[bug\\] assertion failed at xr_entity:249"},
		{"state size past the packet", reading(header{}, {1}, 0xffff), "\\[bug\\] assertion failed at xr_packet:47"},
		{"empty state written", [] {
			// An empty state would give a size of 2, which the reader refuses, so the writer stops
			// as well.
			raw_state e;
			e.version = 128;
			record_of(e);
		}, "\\[bug\\] assertion failed at xr_entity:292"},
		{"old version written", [] {
			// The version is set by hand and nothing was read, so there is no stored layout to
			// write in.
			raw_state e;
			e.version = 60;
			record_of(e);
		}, "version 60\\): records older than version 94 can be written only as they were read"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		// Each case dies in a child process of its own, so the loop goes on. The number at the end
		// of a pattern tells which check stopped the run, not merely that one did.
		EXPECT_DEATH(c.run(), c.fatal);
	}
}

// Below version 94 the writers' layout is not the one the record's own version reads: such a
// record is written in its own layout, its state as stored, so it reads back the same.
TEST(cse_abstract, records_below_version_94_are_written_in_their_own_layout)
{
	for (uint16_t version : {0, 60, 70, 71, 80, 83, 84, 85, 93}) {
		SCOPED_TRACE(version);
		header h;
		h.version = version;
		// Flag 0x20 goes with a version other than 0; the record of version 0 carries 0x01 alone.
		h.flags = version ? 0x21 : 0x01;
		const bytes state = {1, 2, 3, 4, 5};
		const bytes stored = record(h, state);
		raw_state e;
		read_raw(e, stored);
		const bytes saved = record_of(e);
		raw_state back;
		read_raw(back, saved);
		EXPECT_EQ(back.version, version);
		EXPECT_EQ(back.state, state);
		// Fields that the version lacks read as fixed values: at 60 script_version is 0 and
		// word_v80 is 0xffff, at 70 script_version is there but word_v80 is not, and from 80 both
		// are.
		EXPECT_EQ(back.script_version, version > 69 ? h.script_version : 0);
		EXPECT_EQ(back.word_v80, version > 79 ? h.word_v80 : 0xffff);
		EXPECT_EQ(back.name, "test_name");
		// Written again, it is the same: the layout is its version's.
		EXPECT_EQ(record_of(back), saved);
	}
}

TEST(cse_abstract, old_records_keep_their_state_but_take_the_merged_names_and_locations)
{
	header h;
	h.version = 90;
	// A graph point of version 90: link point, link level, four location bytes.
	const bytes point_state = {'a', 0, 'b', 0, 7, 8, 9, 10};
	cse_alife_graph_point point;
	read_raw(point, record(h, point_state));
	// Changes one location byte of 7, 8, 9, 10 and the position. Written again, the record must
	// carry both changes, while the stored link level and the last location byte, 10, stay.
	point.locations[0] = 3;
	point.position = {4, 5, 6};
	cse_alife_graph_point back;
	read_raw(back, record_of(point));
	EXPECT_EQ(back.locations[0], 3);
	EXPECT_EQ(back.locations[3], 10);
	EXPECT_EQ(back.link_level, "b");
	EXPECT_EQ(back.position, (vec3f{4, 5, 6}));

	// A breakable object of version 90: object part, visual name, a float; the renamed mesh fits in.
	xr_packet p;
	p.w_u16(1);
	p.w_float(2);
	p.w_u32(1);
	p.w_u32(3);
	p.w_u32(4);
	p.w_sz("custom");
	p.w_u32(5);
	p.w_sz("meshes\\brkbl#0");
	p.w_float(1.5f);
	cse_alife_object_breakable breakable;
	read_raw(breakable, record(h, written(p)));
	ASSERT_EQ(breakable.visual_name, "meshes\\brkbl#0");
	// One character longer than the stored name, so the new name cannot simply overwrite the old
	// bytes: the float behind it has to move and the state size has to grow by one.
	breakable.visual_name = "meshes\\brkbl#12";
	cse_alife_object_breakable renamed;
	read_raw(renamed, record_of(breakable));
	EXPECT_EQ(renamed.visual_name, "meshes\\brkbl#12");
}

TEST(cse_abstract, size_markers_bracket_data_from_version_123)
{
	for (uint16_t version : {122, 123}) {
		SCOPED_TRACE(version);
		raw_state e;
		e.version = version;
		xr_packet p;
		p.w_u8(0xaa);
		e.marker_open_write(p, "outer");
		p.w_u32(1);
		e.marker_open_write(p, "inner");
		p.w_u16(2);
		e.marker_close_write(p, "inner");
		e.marker_close_write(p, "outer");
		EXPECT_TRUE(e.markers.empty());
		// Opening writes nothing; closing writes a u16 with the bytes since the opening, its own
		// two left out. Inner covers the u16, so 2; outer covers the u32, the u16 and the inner
		// marker, so 4 + 2 + 2 = 8. At 122 no marker is written.
		const bytes expected = version > 122 ? bytes{0xaa, 1, 0, 0, 0, 2, 0, 2, 0, 8, 0} : bytes{0xaa, 1, 0, 0, 0, 2, 0};
		EXPECT_EQ(written(p), expected);

		// Skips the leading 0xaa, so that outer opens at the same position as it did for the
		// writer.
		p.r_seek(1);
		e.marker_open_read(p, "outer");
		p.r_u32();
		e.marker_open_read(p, "inner");
		p.r_u16();
		e.marker_close_read(p, "inner");
		e.marker_close_read(p, "outer");
		EXPECT_EQ(p.r_tell(), p.w_tell());
		EXPECT_TRUE(e.markers.empty());
	}

	raw_state e;
	e.version = 123;
	xr_packet p;
	// Stays open for the checks below: the closings die in child processes and leave this object's
	// list as it is.
	e.marker_open_write(p, "a");
	EXPECT_DEATH(e.marker_close_write(p, "b"), "\\[bug\\] unexpected code path at xr_entity:309");
	EXPECT_DEATH(e.marker_close_read(p, "b"), "\\[bug\\] unexpected code path at xr_entity:309");
	// Four bytes followed by a marker that claims 3. From the opening at 0 to the read position 4
	// there are 4 bytes, so the closing must refuse it.
	p.w_u32(0);
	p.w_u16(3);
	p.r_seek(4);
	EXPECT_DEATH(e.marker_close_read(p, "a"), "\\[bug\\] unexpected code path at xr_entity:316");
}

TEST(cse_alife_object, object_part_reads_fields_in_file_order)
{
	xr_packet p;
	p.w_u16(0x1234);
	p.w_float(2.5f);
	// A flag other than 1, to show that a number that is not zero reads as true.
	p.w_u32(3);
	p.w_u32(11);
	p.w_u32(22);
	p.w_sz("logic");
	p.w_u32(33);
	p.w_u32(44);
	for (uint16_t version : {128, 111}) {
		SCOPED_TRACE(version);
		cse_alife_dynamic_object_visual e;
		e.version = version;
		p.r_seek(0);
		e.object_read(p);
		EXPECT_EQ(e.object_u16, 0x1234);
		EXPECT_EQ(e.object_f32, 2.5f);
		EXPECT_TRUE(e.object_flag);
		EXPECT_EQ(e.object_u32[0], 11u);
		EXPECT_EQ(e.object_u32[1], 22u);
		EXPECT_EQ(e.custom_text, "logic");
		EXPECT_EQ(e.object_u32[2], 33u);
		// Below 112 the last u32 is not part of the layout: the member keeps 0xffffffff and the
		// read stops four bytes before the end.
		EXPECT_EQ(e.object_u32[3], version >= 112 ? 44u : 0xffffffffu);
		EXPECT_EQ(p.r_tell(), version >= 112 ? p.w_tell() : p.w_tell() - 4);
	}
}

TEST(cse_shape, shape_list_sizes_and_bad_types)
{
	cse_alife_object_climable ladder;
	// At version 99 the ladder has neither an object part nor a material, so its state is the
	// shape list alone.
	ladder.version = 99;
	shape_def sphere;
	sphere.sphere = {{1, 2, 3}, 4};
	ladder.shapes = {sphere, sphere};
	// One count byte, then for each sphere a type byte and four floats: 1 + 16 = 17.
	EXPECT_EQ(state_of(ladder).size(), 1u + 2 * 17);
	shape_def box;
	box.type = shape_box;
	// Only 12 of the 16 values are stored: 1 + 12 * 4 = 49 bytes with the type. Elements 3, 7, 11
	// and 15 are not in the file, so they are set to 0, 0, 0 and 1 here, as the reader fills them
	// in; other values there would not survive.
	for (int i = 0; i < 16; ++i)
		box.box.m[i] = i % 4 == 3 ? (i == 15 ? 1.0f : 0.0f) : float(i);
	ladder.shapes = {box};
	const bytes one_box = state_of(ladder);
	EXPECT_EQ(one_box.size(), 1u + 49);
	cse_alife_object_climable back;
	back.version = 99;
	read_state(back, one_box);
	EXPECT_EQ(back.shapes, ladder.shapes);

	bytes bad = one_box;
	// Byte 0 is the count, byte 1 the type of the first shape; 2 is neither a sphere nor a box.
	bad[1] = 2;
	EXPECT_DEATH(read_state(back, bad), "\\[bug\\] unexpected code path at xr_entity:83");
	ladder.shapes[0].type = 2;
	EXPECT_DEATH(state_of(ladder), "\\[bug\\] unexpected code path at xr_entity:99");
}

TEST(cse_alife_graph_point, version_30_reads_a_number_in_place_of_link_level)
{
	xr_packet p;
	p.w_sz("next_point");
	p.w_u32(77);
	for (uint8_t b : {1, 2, 3, 4})
		p.w_u8(b);
	const bytes state = written(p);
	auto point = make<cse_alife_graph_point>(30);
	read_state(*point, state);
	EXPECT_EQ(point->link_point, "next_point");
	EXPECT_EQ(point->link_level, "");
	EXPECT_EQ(point->locations[3], 4);
	xr_packet out;
	point->state_write(out);
	// The number 77 is dropped and link_level goes out as an empty string: 11 bytes of
	// "next_point" with its zero, 1 for the empty string, 4 locations. The state read had 19
	// bytes, this one has 16.
	EXPECT_EQ(out.w_tell(), 11u + 1 + 4);
}

TEST(cse_alife_object_climable, object_part_and_material_follow_the_version)
{
	struct ladder_case {
		uint16_t version;
		size_t object_bytes;
		bool material;
	};
	// Object part at 100 to 111: u16, f32, 3 x u32, "", u32.
	const ladder_case cases[] = {{90, 0, false}, {99, 0, false}, {100, 23, false}, {127, 27, false}, {128, 27, true}};
	for (const ladder_case& c : cases) {
		SCOPED_TRACE(c.version);
		auto ladder = make<cse_alife_object_climable>(c.version);
		ladder->shapes.resize(1);
		const bytes state = state_of(*ladder);
		// The 18 bytes are the count and one sphere, 1 + 17; the 23 are the 22 characters of the
		// default material and its closing zero. The object part is 2 + 4 + 12 + 1 + 4 = 23 bytes
		// up to 111 and 27 from 112.
		EXPECT_EQ(state.size(), c.object_bytes + 18 + (c.material ? 23 : 0));
		auto back = make<cse_alife_object_climable>(c.version);
		// Cleared first, as the default is the very text expected at 128 and would hide a material
		// that was not read.
		back->material.clear();
		read_state(*back, state);
		EXPECT_EQ(back->material, c.material ? "materials\\fake_ladders" : "");
	}
}

TEST(cse_alife_car, stored_percentage_reads_as_fraction)
{
	// A stored 75 is taken as a percentage, while 0.5 and 1.0 are fractions already; 1.0 must not
	// become 0.01.
	for (auto [stored, read] : {std::pair{75.0f, 0.75f}, std::pair{0.5f, 0.5f}, std::pair{1.0f, 1.0f}}) {
		SCOPED_TRACE(stored);
		auto car = make<cse_alife_car>(128);
		car->car_f32 = stored;
		auto back = make<cse_alife_car>(128);
		read_state(*back, state_of(*car));
		EXPECT_EQ(back->car_f32, read);
		// Written as read.
		auto again = make<cse_alife_car>(128);
		read_state(*again, state_of(*back));
		EXPECT_EQ(again->car_f32, read);
	}
}

TEST(cse_alife_object_hanging_lamp, trailing_fields_follow_the_version)
{
	auto lamp = make<cse_alife_object_hanging_lamp>(119);
	lamp->l17 = "ambient";
	lamp->l18 = 2;
	const size_t v119 = state_of(*lamp).size();
	// The same lamp is measured at falling versions, so a difference in size comes from the layout
	// and not from its values.
	lamp->version = 118;
	const size_t v118 = state_of(*lamp).size();
	lamp->version = 96;
	const size_t v96 = state_of(*lamp).size();
	EXPECT_EQ(v119, v118 + 12);
	// Up to 96 the lamp ends before the string; from 104 the visual part has its flags byte, from
	// 112 the object part one more u32.
	EXPECT_EQ(v118, v96 + 8 + 1 + 4);

	lamp->version = 119;
	auto back = make<cse_alife_object_hanging_lamp>(119);
	read_state(*back, state_of(*lamp));
	EXPECT_EQ(back->l17, "ambient");
	EXPECT_EQ(back->l18, 2.0f);
	lamp->version = 118;
	auto older = make<cse_alife_object_hanging_lamp>(118);
	read_state(*older, state_of(*lamp));
	// At 118 the state has no l18, so the 2 set on the lamp is lost and the reader's object shows
	// 1.
	EXPECT_EQ(older->l18, 1.0f);
}

TEST(cse_alife_object_physic, old_layout_with_further_skeleton_data_is_refused)
{
	// The object part of version 62: two dropped u32, u16, f32, flag, u32, word_v80, a dropped
	// string, u32, custom text, u32.
	xr_packet p;
	p.w_u32(0);
	p.w_u32(0);
	p.w_u16(1);
	p.w_float(0);
	p.w_u32(1);
	p.w_u32(2);
	p.w_u16(3);
	p.w_sz("dropped");
	p.w_u32(4);
	p.w_sz("");
	p.w_u32(5);
	p.w_sz("visual");
	p.w_u32(1);
	p.w_float(2);
	p.w_sz("bones");
	p.w_sz("aux");
	p.w_u8(4);
	p.w_u16(5);
	const bytes state = written(p);
	auto physic = make<cse_alife_object_physic>(62);
	physic->name = "crate";
	// The section is blank and the class unregistered because the object was made directly,
	// without a header or the factory to fill them in.
	EXPECT_DEATH(read_state(*physic, state),
		"object \"crate\" \\(section , class unregistered, version 62\\): skeleton data of this layout is not "
		"supported");
	auto without_flag = make<cse_alife_object_physic>(62);
	bytes plain = state;
	// The third byte from the end is the flags byte, with the u16 source behind it. With no flag
	// set no further skeleton data is announced, and the same layout can be read.
	plain[plain.size() - 3] = 0;
	read_state(*without_flag, plain);
	EXPECT_EQ(without_flag->visual_aux, "aux");
	EXPECT_EQ(without_flag->skeleton_source, 5);
}

TEST(cse_alife_online_offline_group, member_count_beyond_the_packet_is_fatal)
{
	auto group = make<cse_alife_online_offline_group>(128);
	group->members = {1, 2, 3};
	bytes state = state_of(*group);
	auto back = make<cse_alife_online_offline_group>(128);
	read_state(*back, state);
	EXPECT_EQ(back->members, group->members);
	// Three members of two bytes take the last 6 bytes and the four-byte count stands before them,
	// so this and the next line raise the count from 3 to 65535. The read then runs past the
	// packet and is stopped there.
	state[state.size() - 10] = 0xff;
	state[state.size() - 9] = 0xff;
	EXPECT_DEATH(read_state(*back, state), "\\[bug\\] assertion failed at xr_packet:47");
}
