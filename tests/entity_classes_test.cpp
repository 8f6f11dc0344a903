/*
 * Checks that entity objects read stored level-spawn states of many versions and write back
 * exactly the expected bytes, and that states or layouts they can't handle stop the process with a
 * known message. The bytes come either from the sample generator or from a small chained builder
 * that spells a state out field by field. They pass through one helper that creates an object by
 * class id, sets its version numbers and reads the state, and another that writes it to a fresh
 * packet for comparison. Versions must be set before reading or writing, because they select the
 * layout. Table-driven cases cover old layouts, refusals while reading and refusals while writing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_packet.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_script.h"
#include "entities/xr_level_spawn.h"
#include "tests/test_support.h"
#include "tools/sample_entities.h"

namespace {

using bytes = std::vector<uint8_t>;

// A hand-made state, field by field, with fixed values.
class build {
public:
	// The comma expression writes first and then yields the builder itself, so calls chain and the
	// bytes land in call order.
	build& u8(uint8_t v) { return w_.write_u8(v), *this; }
	build& u16(uint16_t v) { return w_.write_u16(v), *this; }
	build& u32(uint32_t v) { return w_.write_u32(v), *this; }
	build& s32(int32_t v) { return w_.write_s32(v), *this; }
	build& u64(uint64_t v) { return w_.write_u64(v), *this; }
	build& f32(float v) { return w_.write_f32(v), *this; }
	build& sz(const char* text) { return w_.write_cstr(text), *this; }
	build& vec3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
	// Appends the bytes without a count, so a case that needs a length in front has to write it
	// itself.
	build& raw(const bytes& b) { return w_.write_raw(b.data(), b.size()), *this; }

	// The object part as stored at version v.
	build& object_in(uint16_t v)
	{
		// Each condition is the version range in which a field is stored. Version 50, for example,
		// gives 0x83 twice, 0x0102, 2.5, 1, 11, 0x8080, "dropped" and 12, which is 36 bytes; the
		// section text starts only at 58.
		if (v > 0 && v <= 24)
			u8(0x24);
		if (v > 24 && v < 83)
			u32(0x83);
		if (v > 0 && v < 83)
			u32(0x83);
		if (v > 0 && v < 4)
			u16(0x04);
		if (v > 0)
			u16(0x0102).f32(2.5f);
		if (v > 3)
			u32(1);
		if (v > 7)
			u32(11);
		// This word and the "dropped" text below have no counterpart in object_out, so a reader
		// must step over them and a writer must leave them out.
		if (v > 22 && v < 80)
			u16(0x8080);
		if (v > 23 && v < 84)
			sz("dropped");
		if (v >= 50)
			u32(12);
		if (v > 57)
			sz("[section]");
		if (v > 61)
			u32(13);
		if (v >= 112)
			u32(14);
		return *this;
	}
	// The object part as written back for version v.
	build& object_out(uint16_t v)
	{
		// Fields that version v did not store are written with their defaults, 0xffffffff or an
		// empty string. Version 36 gives 0x0102, 2.5, 1, 11, 0xffffffff, "" and 0xffffffff. From
		// version 84 on the result equals object_in, which is why later cases use object_in for
		// the expected bytes too. The leading fields assume a version above 3, where all three are
		// stored.
		u16(0x0102).f32(2.5f).u32(1).u32(v > 7 ? 11 : 0xffffffff).u32(v >= 50 ? 12 : 0xffffffff);
		sz(v > 57 ? "[section]" : "").u32(v > 61 ? 13 : 0xffffffff);
		if (v >= 112)
			u32(14);
		return *this;
	}
	build& visual(uint16_t v)
	{
		// Nothing is stored for the visual before version 32, while visual_out still writes an
		// empty string there.
		if (v >= 32)
			sz("models\\box");
		if (v > 103)
			u8(3);
		return *this;
	}
	build& visual_out(uint16_t v)
	{
		// The string is present at every version here, because the written layout has no way to
		// leave it out; only its content depends on v.
		sz(v >= 32 ? "models\\box" : "");
		if (v > 103)
			u8(3);
		return *this;
	}
	// One sphere.
	build& shape() { return u8(1).u8(0).vec3(1, 2, 3).f32(4); }
	build& skeleton() { return sz("skeleton").u8(5).u16(6); }
	// Creature fields from C1 on, for versions from 95 on.
	build& creature_tail(uint16_t v, float c4)
	{
		// The caller passes c4 in the unit the version stores: a percentage below 115, such as 80,
		// and a fraction from 115 on, such as 0.8. The closing 0x95 is written unconditionally, so
		// older states such as version 94 have to be spelled out by hand.
		u8(1).u8(2).u8(3).f32(c4).u32(1).u16(7).u32(0).u16(0x95);
		if (v >= 116)
			u64(0x116);
		return *this;
	}
	// The trader part as written for v, from 98 on.
	build& trader(uint16_t v)
	{
		// The zero word exists only before 108, and a reader refuses any other value there. Trader
		// classes place this part after the object and visual parts, whereas stalker states begin
		// with it.
		if (v < 108)
			u32(0);
		u32(1).sz("text_a").u32(3).sz("text_b").s32(-5).s32(6).s32(7);
		if (v > 104)
			sz("text_c");
		if (v >= 128)
			u8(9).u8(10);
		return *this;
	}
	build& monster_strings(uint16_t v)
	{
		// Before 112 this is just the two strings, so cases for versions 100 to 111 write them
		// directly.
		sz("out").sz("in");
		if (v >= 112)
			u16(0x112);
		if (v >= 114)
			u8(1);
		return *this;
	}
	// Both byte lists carry their length in front, 5 and then 4. Other lengths are refused, as the
	// stalker cases with 6 first bytes and 3 second bytes show.
	build& human_bytes() { return u32(5).raw({1, 2, 3, 4, 5}).u32(4).raw({6, 7, 8, 9}); }
	build& restrictor(uint16_t v, uint8_t r1)
	{
		// The last byte exists only from version 75 on. Because it starts with object_in, this
		// serves as expected output only from version 84; older cases combine object_out, shape
		// and an explicit zero byte instead.
		object_in(v).shape();
		if (v > 74)
			u8(r1);
		return *this;
	}

	bytes done() const { return w_.buffer(); }

private:
	xr_memory_writer w_;
};

// The pointers can't convert to byte values, so the braces select the iterator-range constructor
// and copy the bytes from the start of the buffer up to the write position.
bytes written(const xr_packet& p) { return {p.w_buf(), p.w_buf() + p.w_tell()}; }

// A fresh object of the class id, its state read at version v and script version s.
std::unique_ptr<cse_abstract> read_state(const char* class_id, uint16_t v, uint16_t s, const bytes& state,
	size_t* consumed = nullptr)
{
	auto e = create_entity_of_class(make_clsid(class_id));
	// ASSERT macros need a function returning void, so a failed creation is recorded here and a
	// null pointer handed back, which callers have to check before using it.
	EXPECT_TRUE(e) << class_id;
	if (!e)
		return e;
	// The name and section are fixed because they show up in the refusal text for objects that
	// can't be written back, as in the case monster_117_loads_but_cannot_be_written.
	e->name = "sample";
	e->section_name = "sample_section";
	// Both versions must be in place before state_read, which picks the layout from them.
	e->version = v;
	e->script_version = s;
	xr_packet p;
	p.init(state.data(), state.size());
	// The size passed is two more than the bytes supplied, so a 10-byte state is announced as 12.
	// A state may hold at most 65533 bytes for the sum to fit in 16 bits.
	e->state_read(p, uint16_t(state.size() + 2));
	// A caller that passes a pointer takes over the check of the read position; otherwise leftover
	// bytes count as a failure, so a reader that skips a trailing field is noticed even when its
	// output looks right.
	if (consumed)
		*consumed = p.r_tell();
	else
		EXPECT_EQ(p.r_tell(), state.size()) << class_id << " at " << v;
	return e;
}

bytes write_state(cse_abstract& e)
{
	// The packet is new for each call, so the result holds this one state alone and the same
	// object can be written several times in a test.
	xr_packet p;
	e.state_write(p);
	return written(p);
}

} // namespace

// Walks the factory's own items instead of a fixed list, so a newly registered class without a
// sample fails here.
TEST(entity_classes, every_registered_class_reads_and_writes_its_release_layouts_unchanged)
{
	// Remembers class names, not class ids, since several ids may create the same class.
	std::set<std::string> classes_done;
	for (const auto& item : entity_factory_items()) {
		const std::string class_name = item->class_name;
		SCOPED_TRACE(class_name);
		const std::vector<uint16_t> versions = sample_entity_versions(class_name);
		// Must stop the test, because versions.back() below is undefined on an empty list.
		ASSERT_FALSE(versions.empty()) << "no sample for " << class_name;
		// Every class id at the newest layout; each class once at every release layout.
		const bool first_of_class = classes_done.insert(class_name).second;
		// The sample versions must end with the newest one. With versions 101, 115 and 128, the
		// first id of a class would run all three and a second id of that class only 128.
		for (uint16_t v : versions) {
			if (!first_of_class && v != versions.back())
				continue;
			SCOPED_TRACE(v);
			const bytes state = make_sample_entity_state(class_name, v, 1000u + v);
			auto e = item->create();
			e->version = v;
			e->script_version = sample_script_version(v);
			xr_packet p;
			p.init(state.data(), state.size());
			e->state_read(p, uint16_t(state.size() + 2));
			EXPECT_EQ(p.r_tell(), state.size());
			// Release layouts have to survive a round trip byte for byte, with no defaults filled
			// in and nothing dropped.
			EXPECT_EQ(write_state(*e), state);
		}
	}
	// Catches the opposite gap to the empty-list check: a class that has a sample but that no
	// factory item creates.
	EXPECT_EQ(classes_done.size(), sample_entity_class_names().size());
}

// Compares whole spawn files in two ways: loaded from bytes and saved again, and built directly
// from the same records and saved. Both must produce the same buffer.
TEST(entity_classes, sample_spawn_file_of_every_class_loads_and_saves_unchanged)
{
	temp_folder root;
	// The file system is a shared instance, so it is cleared before use and again at the end;
	// otherwise an alias to this test's temporary folder would reach later tests.
	xr_file_system::instance().clear();
	sample_entity_options options;
	options.world_objects = true;
	options.per_class = 2;
	const std::vector<sample_entity_record> records = make_sample_entity_records(options);
	write_text_file(root.path() / "config" / "system.ltx", make_sample_entity_config(options));
	// The alias has to point at the folder holding system.ltx before the spawn is loaded.
	xr_file_system::instance().define_alias("$game_config$", root.str(), "config");

	xr_memory_writer file;
	// The chunk number is the record's index, so the order of the records is part of the
	// comparison with the saved file.
	for (uint32_t i = 0; i < records.size(); ++i) {
		const bytes record = make_sample_spawn_record(records[i]);
		file.write_chunk(i, record.data(), record.size());
	}
	xr_reader reader(file.data(), file.size());
	xr_level_spawn spawn;
	prepare_test_load(spawn);
	// The capture wraps only the load and must be ended by GetCapturedStderr before another can
	// begin. An empty text means that loading gave no warnings.
	testing::internal::CaptureStderr();
	spawn.load(reader);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(spawn.entities.size(), records.size());
	xr_memory_writer saved;
	spawn.save(saved);
	EXPECT_EQ(saved.buffer(), file.buffer());

	// This spawn never sees the file bytes, so a difference here alone points to how records are
	// turned into objects rather than to reading.
	xr_level_spawn appended;
	append_sample_entity_records(appended, records);
	xr_memory_writer saved_appended;
	appended.save(saved_appended);
	EXPECT_EQ(saved_appended.buffer(), file.buffer());
	xr_file_system::instance().clear();
}

namespace {

// One old record and the bytes it must turn into. The cases are copied into the test generator and
// outlive the function that built them, so the plain pointers must refer to string literals, while
// the byte vectors own their data.
struct layout_case {
	// Used as the test name, so it must be unique within its suite and hold only letters, digits
	// and underscores.
	const char* name;
	const char* class_id;
	uint16_t version;
	uint16_t script_version;
	bytes stored;
	bytes written;
};

bytes terrain_t4_set()
{
	// The fourth byte after the restrictor part is 1, which ends the reading; the text behind it
	// is there to show that the reader leaves it alone.
	return build().restrictor(128, 0).u8(2).u8(0).u8(2).u8(1).sz("never read").done();
}

std::vector<layout_case> layout_cases()
{
	// Heads shared by the stored and the written side of a case, so that the two sides visibly
	// differ only in the part under test.
	const bytes anomalous_102_head = build().restrictor(102, 7).f32(3).done();
	const bytes trader_117 = build().object_in(117).visual(117).trader(117).done();
	// Leaves the trader part out, because the stalker case puts it in front of these bytes.
	const bytes stalker_100_monster = build()
		.object_in(100).visual(100).creature_tail(100, 50.0f).sz("out").sz("in").done();
	// Where the two sides are equal, the layout must be kept; where they differ, the writer fills
	// in defaults or drops fields. The single angle 6 of level changer 50 becomes the vector 0, 6,
	// 0. Custom zone 112 stores 9.5, 77 and 88 but writes 0, 1000 and 0. Binocular 36 skips 1, 2
	// and 3, two words and a byte, and then yields the same output as the other weapon, including
	// a leading 1.0 that neither record stored.
	return {
		{"trader_117_writes_placeholders_for_dropped_lists", "AI_TRADE", 117, 0,
			build().raw(trader_117).u32(9).u32(1).sz("entry").u32(2).u32(1).sz("item").u32(3).u32(4)
				.u32(1).sz("entry").u32(5).u32(6).u32(7).done(),
			build().raw(trader_117).u32(0xffffffff).u32(0).u32(0).done()},
		{"monster_114_keeps_its_stored_percentages", "AI_FLESH", 114, 0,
			build().object_in(114).visual(114).creature_tail(114, 80.0f).monster_strings(114).skeleton().u16(9).done(),
			build().object_in(114).visual(114).creature_tail(114, 80.0f).monster_strings(114).skeleton().u16(9).done()},
		{"level_changer_50_widens_its_single_angle", "LVL_CHNG", 50, 0,
			build().restrictor(50, 0).u16(1).u32(2).vec3(3, 4, 5).f32(6).sz("level").sz("point").done(),
			build().object_out(50).shape().u8(0).u16(1).u32(2).vec3(3, 4, 5).vec3(0, 6, 0).sz("level").sz("point")
				.done()},
		{"level_changer_30_drops_two_numbers_and_keeps_defaults", "LVL_CHNG", 30, 0,
			build().restrictor(30, 0).u32(8).u32(9).sz("level").sz("point").done(),
			build().object_out(30).shape().u8(0).u16(0xffff).u32(0xffffffff).vec3(0, 0, 0).vec3(0, 0, 0)
				.sz("level").sz("point").done()},
		{"restrictor_74_gains_a_zero_byte", "SPACE_RS", 74, 0, build().restrictor(74, 0).done(),
			build().object_out(74).shape().u8(0).done()},
		{"custom_zone_112_writes_fixed_placeholders", "Z_ZONE", 112, 0,
			build().restrictor(112, 7).f32(3).f32(9.5f).u32(77).u32(88).u32(1).u32(2).u32(3).u32(4).done(),
			build().restrictor(112, 7).f32(3).f32(0).u32(1000).u32(0).u32(1).u32(2).u32(3).u32(4).done()},
		{"anomalous_zone_102_ends_with_a_zero_number", "Z_MBALD", 102, 0,
			build().raw(anomalous_102_head).f32(1).u32(55).u32(66).f32(2).f32(8).u16(0).u16(3).u32(4)
				.f32(9).f32(9).f32(9).f32(9).u32(99).done(),
			build().raw(anomalous_102_head).f32(0).u32(1000).u32(0).f32(2).f32(0).u16(0).u16(3).u32(4)
				.f32(0).f32(0).f32(0).f32(0).u32(0).done()},
		{"anomalous_zone_110_drops_its_artefact_list", "Z_MBALD", 110, 0,
			build().restrictor(110, 7).f32(3).f32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).f32(2).f32(8).u16(2)
				.sz("entry_a").u32(1).sz("entry_b").u32(2).u16(3).u32(4).f32(9).f32(9).f32(9).f32(9).done(),
			build().restrictor(110, 7).f32(3).f32(0).u32(1000).u32(0).u32(4).u32(5).u32(6).u32(7).f32(2).f32(0).u16(0)
				.u16(3).u32(4).f32(0).f32(0).f32(0).f32(0).done()},
		{"binocular_36_skips_five_bytes", "W_BINOC", 36, 0,
			build().object_in(36).visual(36).u16(1).u16(2).u8(3).u16(30).u16(31).u8(32).done(),
			build().object_out(36).visual_out(36).f32(1).u16(30).u16(31).u8(32).u8(0).u8(0).done()},
		{"other_weapon_36_skips_nothing", "W_SVD", 36, 0,
			build().object_in(36).visual(36).u16(30).u16(31).u8(32).done(),
			build().object_out(36).visual_out(36).f32(1).u16(30).u16(31).u8(32).u8(0).u8(0).done()},
		{"item_123_has_no_upgrade_list", "II_MEDKI", 123, 0, build().object_in(123).visual(123).f32(0.5f).done(),
			build().object_in(123).visual(123).f32(0.5f).done()},
		{"item_124_writes_its_upgrades", "II_MEDKI", 124, 0,
			build().object_in(124).visual(124).f32(0.5f).u32(2).sz("upgrade_a").sz("upgrade_b").done(),
			build().object_in(124).visual(124).f32(0.5f).u32(2).sz("upgrade_a").sz("upgrade_b").done()},
		{"weapon_122_writes_five_fields", "W_AK74", 122, 0,
			build().object_in(122).visual(122).f32(1).u16(1).u16(2).u8(3).u8(4).u8(5).done(),
			build().object_in(122).visual(122).f32(1).u16(1).u16(2).u8(3).u8(4).u8(5).done()},
		{"weapon_123_writes_six_fields", "W_AK74", 123, 0,
			build().object_in(123).visual(123).f32(1).u16(1).u16(2).u8(3).u8(4).u8(5).u8(6).done(),
			build().object_in(123).visual(123).f32(1).u16(1).u16(2).u8(3).u8(4).u8(5).u8(6).done()},
		{"pda_95_keeps_its_two_numbers_in_place", "D_PDA", 95, 0,
			build().object_in(95).visual(95).f32(1).u16(4).u32(5).u32(6).done(),
			build().object_in(95).visual(95).f32(1).u16(4).u32(5).u32(6).done()},
		{"document_96_keeps_its_number_in_place", "II_DOC", 96, 0,
			build().object_in(96).visual(96).f32(1).u16(4).done(),
			build().object_in(96).visual(96).f32(1).u16(4).done()},
		{"torch_45_drops_its_old_fields", "D_TORCH", 45, 0,
			build().object_in(45).visual(45).u32(1).sz("a").sz("b").u32(2).u8(3).u32(4).sz("c").u32(5).u16(6)
				.done(),
			build().object_out(45).visual_out(45).f32(1).done()},
		{"detector_20_has_no_item_part", "D_SIMDET", 20, 0, bytes{},
			build().u16(0xffff).f32(0).u32(0).u32(0xffffffff).u32(0xffffffff).sz("").u32(0xffffffff).sz("").f32(1)
				.done()},
		{"phantom_94_ends_before_the_id", "AI_PHANT", 94, 0,
			build().object_in(94).visual(94).u8(1).u8(2).u8(3).f32(40).u32(0).u32(0).done(),
			build().object_in(94).visual(94).u8(1).u8(2).u8(3).f32(40).u32(0).u32(0).done()},
		{"stalker_100_writes_its_old_human_fields_empty", "AI_STL", 100, 0,
			build().trader(100).raw(stalker_100_monster).u32(1).u32(2).u32(3).sz("old").u32(1).u32(4)
				.human_bytes().skeleton().u8(1).done(),
			build().trader(100).raw(stalker_100_monster).u32(0).u32(0).sz("").u32(0).human_bytes().skeleton().u8(0)
				.done()},
		{"stalker_111_writes_its_word_after_the_bytes", "AI_STL", 111, 0,
			build().trader(111).object_in(111).visual(111).creature_tail(111, 50.0f).sz("out").sz("in").u32(0)
				.human_bytes().u16(0x111).skeleton().done(),
			build().trader(111).object_in(111).visual(111).creature_tail(111, 50.0f).sz("out").sz("in").u32(0)
				.human_bytes().u16(0x111).skeleton().done()},
		{"script_monster_118_keeps_the_text_of_a_high_kind", "SM_BLOOD", 118, 6,
			build().object_in(118).visual(118).creature_tail(118, 0.5f).monster_strings(118).skeleton().u16(9)
				.u8(3).sz("kind text").u8(1).done(),
			build().object_in(118).visual(118).creature_tail(118, 0.5f).monster_strings(118).skeleton().u16(9)
				.u8(3).sz("kind text").u8(1).done()},
		{"script_monster_101_of_script_version_1_has_no_script_part", "SM_BLOOD", 101, 1,
			build().object_in(101).visual(101).creature_tail(101, 50.0f).sz("out").sz("in").skeleton().done(),
			build().object_in(101).visual(101).creature_tail(101, 50.0f).sz("out").sz("in").skeleton().done()},
		{"script_anomaly_30_gains_its_byte", "ZS_MBALD", 30, 0,
			build().restrictor(30, 0).f32(3).f32(1).u32(2).f32(4).f32(5).u16(0).u16(6).u32(7).u32(8).done(),
			build().object_out(30).shape().u8(0).f32(3).f32(0).u32(1000).u32(0).f32(4).f32(0).u16(0).u16(6).u32(7)
				.f32(0).f32(0).f32(0).f32(0).u8(0).done()},
		{"script_level_changer_122_has_no_script_part", "LVL_CHNG", 122, 8,
			build().restrictor(122, 1).u16(1).u32(2).vec3(3, 4, 5).vec3(6, 7, 8).sz("l").sz("p").u8(1).done(),
			build().restrictor(122, 1).u16(1).u32(2).vec3(3, 4, 5).vec3(6, 7, 8).sz("l").sz("p").u8(1).done()},
	};
}

// GoogleTest finds this overload through the namespace of the type and prints the case name in
// place of a raw dump of the struct.
void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

class entity_old_layouts : public testing::TestWithParam<layout_case> {};

} // namespace

// Reading also checks that the stored bytes are used up completely, so a case fails if either the
// input or the output side of the layout is wrong.
TEST_P(entity_old_layouts, old_record_is_written_in_the_newest_layout)
{
	const layout_case& c = GetParam();
	auto e = read_state(c.class_id, c.version, c.script_version, c.stored);
	ASSERT_TRUE(e);
	EXPECT_EQ(write_state(*e), c.written);
}

INSTANTIATE_TEST_SUITE_P(cases, entity_old_layouts, testing::ValuesIn(layout_cases()),
	[](const testing::TestParamInfo<layout_case>& info) { return std::string(info.param.name); });

// Below version 115 the stored number is a percentage and is divided by 100 on reading, so 75
// becomes 0.75; from 115 on it is a fraction already and stays as it is.
TEST(entity_classes, creature_percentage_is_a_fraction_in_memory_and_stored_as_read)
{
	struct {
		uint16_t version;
		float stored;
		float fraction;
	} cases[] = {{114, 80.0f, 0.8f}, {114, 60.0f, 0.6f}, {101, 75.0f, 0.75f}, {115, 0.8f, 0.8f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.version);
		const bytes state = build().object_in(c.version).visual(c.version).creature_tail(c.version, c.stored).done();
		auto e = read_state("AI_PHANT", c.version, 0, state);
		auto& creature = dynamic_cast<cse_alife_creature_abstract&>(*e);
		EXPECT_NEAR(creature.creature_f32, c.fraction, 1e-6f);
		// The bytes must match exactly although 0.6 has no exact float form, so rounding drift on
		// the way from 60 to 0.6 and back would fail here.
		EXPECT_EQ(write_state(*e), state);
		// A changed fraction is stored as a percentage again.
		creature.creature_f32 = 0.25f;
		// 0.25 is exact in binary, so the expected values are exact too: 25 for versions 101 and
		// 114, and 0.25 for 115.
		const bytes changed = build().object_in(c.version).visual(c.version)
			.creature_tail(c.version, c.version < 115 ? 25.0f : 0.25f).done();
		EXPECT_EQ(write_state(*e), changed);
	}
}

TEST(entity_classes, smart_terrain_stops_reading_after_a_set_fourth_byte)
{
	const bytes stored = terrain_t4_set();
	size_t consumed = 0;
	// Passing a place for the read position turns off the check that the whole state was used,
	// since this state deliberately has bytes left over.
	auto e = read_state("SMRTTRRN", 128, 12, stored, &consumed);
	auto& terrain = dynamic_cast<se_smart_terrain&>(*e);
	// The unread tail is the 10 letters of the text and its terminator, 11 bytes together.
	EXPECT_EQ(consumed, stored.size() - std::strlen("never read") - 1);
	EXPECT_EQ(terrain.terrain_u8[4], 0);
	EXPECT_EQ(terrain.terrain_u8[5], 0);
	EXPECT_TRUE(terrain.markers.empty());
	// Written whole: the two defaults, then the marker's size.
	EXPECT_EQ(write_state(*e), build().restrictor(128, 0).u8(2).u8(0).u8(2).u8(1).u8(0).u8(0).u16(6).done());
}

namespace {

// One record whose reading must end the process, with a pattern for the message it leaves behind.
struct refusal_case {
	const char* name;
	const char* class_id;
	uint16_t version;
	uint16_t script_version;
	bytes stored;
	// A regular expression searched for in the error output of the dying process, so it may cover
	// just a part of that output.
	std::string fatal;
};

std::string fatal(const char* text, const char* unit, unsigned line)
{
	// The brackets are escaped because the text is used as a pattern. The closing newline pins the
	// whole number, so a message ending in 281 can't satisfy a case that expects 28.
	return std::string("\\[bug\\] ") + text + " at " + unit + ":" + std::to_string(line) + "\n";
}

constexpr const char* k_assert = "assertion failed";
constexpr const char* k_unimpl = "unimplemented code path";
constexpr const char* k_unexpected = "unexpected code path";

// An engine state from the samples followed by the script part given.
bytes engine_then(const char* engine_class, uint16_t v, const bytes& script = {})
{
	// With script left empty, the state ends where the script part would begin. An argument such
	// as {2} is a vector of one byte with value 2, not of two zero bytes.
	return build().raw(make_sample_entity_state(engine_class, v, 7)).raw(script).done();
}

bytes changed(bytes b, size_t at, uint8_t value)
{
	// Works on its own copy, so one sample can serve several cases. at() throws on an offset
	// outside the state instead of writing past it.
	b.at(at) = value;
	return b;
}

size_t offset_of(const bytes& b, const std::string& text)
{
	// Finds the first match. A missing text is recorded as a failure and gives the size of b as
	// the offset.
	auto it = std::search(b.begin(), b.end(), text.begin(), text.end());
	EXPECT_NE(it, b.end()) << text;
	return size_t(it - b.begin());
}

std::vector<refusal_case> refusal_cases()
{
	// Valid sample states, each broken below in a single byte, so that the refusal can only come
	// from that byte.
	const bytes actor_124 = make_sample_entity_state("se_actor", 124, 7);
	// The name takes 15 letters and a terminator, so the change at offset 30 lands in data behind
	// it, while the one at offset -8 lands in front of it.
	const size_t crowkiller = offset_of(actor_124, "test_crowkiller");
	const bytes terrain_122 = make_sample_entity_state("se_smart_terrain", 122, 7);
	const bytes faction_122 = make_sample_entity_state("se_sim_faction", 122, 7);
	// Spelled out by hand because creature_tail holds only from version 95 on.
	const bytes monster_40 = build().object_in(40).visual(40).u8(1).u8(2).u8(3).f32(50).done();
	const bytes monster_50 = build().object_in(50).visual(50).u8(1).u8(2).u8(3).f32(50).done();
	// Shared by two stalker cases that differ only in the byte lists behind it: the first has 6
	// bytes where 5 are required, the second has 5 and then 3 where 4 are required.
	const bytes monster_120 = build().object_in(120).visual(120).creature_tail(120, 0.5f).monster_strings(120).done();
	// Cases for one class often step through successive checks: trader 100 fails on a lead of 1,
	// trader 30 passes that with 0 and fails on its version, and trader 80 gets past both and
	// fails on a later range. List counts such as 4294967295 must be refused against the bytes
	// left in the record. That remainder is matched as [0-9]+, so these patterns don't depend on
	// the record's exact size.
	return {
		{"trader_with_non_zero_lead", "AI_TRADE", 100, 0, build().object_in(100).visual(100).u32(1).done(),
			fatal(k_assert, "xr_entity", 1317)},
		{"trader_before_36", "AI_TRADE", 30, 0, build().object_in(30).visual(30).u32(0).done(),
			fatal(k_unimpl, "xr_entity", 1320)},
		{"trader_from_76_to_97", "AI_TRADE", 80, 0, build().object_in(80).visual(80).u32(0).u32(1).done(),
			fatal(k_unimpl, "xr_entity", 1324)},
		{"trader_list_beyond_the_record", "AI_TRADE", 110, 0,
			build().object_in(110).visual(110).trader(110).u32(0).u32(0xffffffff).done(),
			"trade entry count 4294967295 is beyond the [0-9]+ bytes left in its record\n"
			"\\[bug\\] assertion failed at xr_entity_parts_lists:[0-9]+"},
		{"stalker_with_six_first_bytes", "AI_STL", 120, 0,
			build().trader(120).raw(monster_120).u32(6).raw({1, 2, 3, 4, 5, 6}).done(),
			fatal(k_assert, "xr_entity", 1457)},
		{"stalker_with_three_second_bytes", "AI_STL", 120, 0,
			build().trader(120).raw(monster_120).u32(5).raw({1, 2, 3, 4, 5}).u32(3).raw({1, 2, 3}).done(),
			fatal(k_assert, "xr_entity", 1459)},
		{"item_upgrades_beyond_the_record", "II_MEDKI", 124, 0,
			build().object_in(124).visual(124).f32(1).u32(5000).done(),
			"upgrade count 5000 is beyond the [0-9]+ bytes left in its record\n"
			"\\[bug\\] assertion failed at xr_entity_parts_lists:[0-9]+"},

		{"actor_with_another_game_name", "S_ACTOR", 124, 8, changed(actor_124, crowkiller + 30, 'V'),
			fatal(k_unimpl, "xr_entity_script", 84)},
		// The third word of the second zero-word check starts 8 bytes before the first game's name.
		{"actor_with_non_zero_word", "S_ACTOR", 124, 8, changed(actor_124, crowkiller - 8, 1),
			fatal(k_unimpl, "xr_entity_script", 28)},
		{"actor_with_wrong_marker_size", "S_ACTOR", 124, 8, changed(actor_124, actor_124.size() - 1, 0xe7),
			fatal(k_unexpected, "xr_entity", 316)},
		{"actor_119", "S_ACTOR", 119, 6, make_sample_entity_state("se_actor", 119, 7),
			fatal(k_unimpl, "xr_entity_script", 162)},
		{"actor_100_loads_but_cannot_be_written", "S_ACTOR", 100, 6, make_sample_entity_state("se_actor", 100, 7),
			fatal(k_unimpl, "xr_entity_script", 247)},
		{"actor_126", "S_ACTOR", 126, 8, make_sample_entity_state("se_actor", 126, 7),
			fatal(k_assert, "xr_entity_script", 52)},
		{"actor_129_loads_but_cannot_be_written", "S_ACTOR", 129, 12, make_sample_entity_state("se_actor", 129, 7),
			fatal(k_assert, "xr_entity_script", 170)},

		{"monster_117_loads_but_cannot_be_written", "SM_BLOOD", 117, 4,
			engine_then("cse_alife_monster_base", 117, {2}),
			"level.spawn: object \"sample\" \\(section sample_section, class se_monster, version 117, script "
			"version 4\\) can't be written back in its layout\n" +
				fatal(k_unimpl, "xr_entity_script", 325)},
		{"monster_104_loads_but_cannot_be_written", "SM_BLOOD", 104, 3,
			engine_then("cse_alife_monster_base", 104, {2}), fatal(k_unimpl, "xr_entity_script", 325)},
		{"monster_40_loads_but_cannot_be_written", "SM_BLOOD", 40, 0, monster_40,
			fatal(k_unimpl, "xr_entity_script", 325)},
		{"monster_50", "SM_BLOOD", 50, 0, monster_50, fatal(k_unimpl, "xr_entity_script", 294)},
		{"monster_126", "SM_BLOOD", 126, 8, engine_then("cse_alife_monster_base", 126),
			fatal(k_assert, "xr_entity_script", 266)},
		{"monster_130", "SM_BLOOD", 130, 8, engine_then("cse_alife_monster_base", 130),
			fatal(k_assert, "xr_entity_script", 260)},
		{"monster_122_with_a_high_kind", "SM_BLOOD", 122, 8,
			engine_then("cse_alife_monster_base", 122, build().u8(3).sz("kind").sz("terrain").u8(0).done()),
			fatal(k_unexpected, "xr_entity_script", 311)},
		{"stalker_117_loads_but_cannot_be_written", "AI_STL_S", 117, 3,
			engine_then("cse_alife_human_stalker", 117, {2}), fatal(k_unimpl, "xr_entity_script", 408)},
		{"stalker_100", "AI_STL_S", 100, 6, engine_then("cse_alife_human_stalker", 100),
			fatal(k_unimpl, "xr_entity_script", 374)},
		{"stalker_126", "AI_STL_S", 126, 8, engine_then("cse_alife_human_stalker", 126),
			fatal(k_assert, "xr_entity_script", 344)},
		{"stalker_130", "AI_STL_S", 130, 8, engine_then("cse_alife_human_stalker", 130),
			fatal(k_assert, "xr_entity_script", 338)},
		{"stalker_122_with_a_high_kind", "AI_STL_S", 122, 8,
			engine_then("cse_alife_human_stalker", 122, build().u8(3).sz("kind").u8(0).sz("terrain").u8(0).done()),
			fatal(k_unexpected, "xr_entity_script", 391)},

		{"terrain_104_loads_but_cannot_be_written", "SMRTTRRN", 104, 3, engine_then("cse_alife_smart_zone", 104),
			fatal(k_unimpl, "xr_entity_script", 578)},
		{"terrain_110", "SMRTTRRN", 110, 3, engine_then("cse_alife_smart_zone", 110),
			fatal(k_unimpl, "xr_entity_script", 519)},
		{"terrain_126", "SMRTTRRN", 126, 8, engine_then("cse_alife_smart_zone", 126),
			fatal(k_assert, "xr_entity_script", 464)},
		{"terrain_130", "SMRTTRRN", 130, 8, engine_then("cse_alife_smart_zone", 130),
			fatal(k_assert, "xr_entity_script", 446)},
		{"terrain_118_with_a_set_byte", "SMRTTRRN", 118, 6, engine_then("cse_alife_smart_zone", 118, {0, 1, 0}),
			fatal(k_unimpl, "xr_entity_script", 11)},
		{"terrain_118_with_a_set_last_byte", "SMRTTRRN", 118, 6, engine_then("cse_alife_smart_zone", 118, {0, 2, 1}),
			fatal(k_unimpl, "xr_entity_script", 507)},
		{"terrain_101_with_a_set_last_byte", "SMRTTRRN", 101, 2,
			engine_then("cse_alife_smart_zone", 101, {1, 0, 0, 1}), fatal(k_unimpl, "xr_entity_script", 517)},
		// The fixed 0xffff of the combat manager starts 14 bytes before the end.
		{"terrain_122_with_another_fixed_word", "SMRTTRRN", 122, 8, changed(terrain_122, terrain_122.size() - 14, 0),
			fatal(k_unimpl, "xr_entity_script", 475)},
		{"faction_128", "SFACTION", 128, 12, engine_then("cse_alife_smart_zone", 128),
			fatal(k_assert, "xr_entity_script", 588)},
		{"faction_110", "SFACTION", 110, 6, engine_then("cse_alife_smart_zone", 110),
			fatal(k_unimpl, "xr_entity_script", 609)},
		{"faction_122_with_a_set_byte", "SFACTION", 122, 8, changed(faction_122, faction_122.size() - 6, 1),
			fatal(k_unimpl, "xr_entity_script", 11)},
		{"faction_122_with_another_last_word", "SFACTION", 122, 8, changed(faction_122, faction_122.size() - 1, 1),
			fatal(k_unimpl, "xr_entity_script", 604)},
		{"respawn_110_loads_but_cannot_be_written", "RE_SPAWN", 110, 6,
			engine_then("cse_alife_smart_zone", 110, build().u8(1).u16(5).done()),
			fatal(k_unimpl, "xr_entity_script", 436)},
		{"respawn_102", "RE_SPAWN", 102, 6, engine_then("cse_alife_smart_zone", 102),
			fatal(k_unimpl, "xr_entity_script", 422)},
		{"anomaly_with_a_set_byte", "ZS_MBALD", 128, 12, engine_then("cse_alife_anomalous_zone", 128, {1}),
			fatal(k_unimpl, "xr_entity_script", 644)},
		{"visual_zone_with_a_set_byte", "ZS_BFUZZ", 128, 12, engine_then("cse_alife_zone_visual", 128, {1}),
			fatal(k_unimpl, "xr_entity_script", 660)},
		{"anomaly_field_that_is_set", "ANOMFLD1", 128, 12, engine_then("cse_alife_space_restrictor", 128, {1}),
			fatal(k_assert, "xr_entity_script", 28)},
	};
}

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class entity_refusals : public testing::TestWithParam<refusal_case> {};

} // namespace

// Only reading takes place here, so records that load but can't be written must also be stopped
// inside read_state, before a later save could fail on them.
TEST_P(entity_refusals, unreadable_or_unwritable_record_stops_the_load)
{
	const refusal_case& c = GetParam();
	// The statement runs in a child process, so the expected abort doesn't end the test run. If
	// reading returns normally, the test fails.
	EXPECT_DEATH(read_state(c.class_id, c.version, c.script_version, c.stored), c.fatal);
}

// Names like actor_126 appear again in the write suite; the differing suite names keep the full
// test names apart.
INSTANTIATE_TEST_SUITE_P(cases, entity_refusals, testing::ValuesIn(refusal_cases()),
	[](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

namespace {

// Holds no stored bytes and no script version, because these objects are never read from a state.
struct write_refusal_case {
	const char* name;
	const char* class_id;
	uint16_t version;
	std::string fatal;
};

void PrintTo(const write_refusal_case& c, std::ostream* os) { *os << c.name; }

// Layouts that no record read from a file reaches a writer with, set on fresh objects.
std::vector<write_refusal_case> write_refusal_cases()
{
	// Writers check the version separately from readers, hence other numbers for the same version:
	// actor 126 is refused with 52 on reading and with 177 on writing. The 247 of actor 119 is
	// also the number expected for actor 100 in the reading cases, where the layout can be read
	// but not written.
	return {
		{"actor_126", "S_ACTOR", 126, fatal(k_assert, "xr_entity_script", 177)},
		{"actor_119", "S_ACTOR", 119, fatal(k_unimpl, "xr_entity_script", 247)},
		{"monster_126", "SM_BLOOD", 126, fatal(k_assert, "xr_entity_script", 308)},
		{"monster_130", "SM_BLOOD", 130, fatal(k_assert, "xr_entity_script", 302)},
		{"stalker_126", "AI_STL_S", 126, fatal(k_assert, "xr_entity_script", 388)},
		{"stalker_130", "AI_STL_S", 130, fatal(k_assert, "xr_entity_script", 382)},
		{"terrain_126", "SMRTTRRN", 126, fatal(k_assert, "xr_entity_script", 541)},
		{"terrain_130", "SMRTTRRN", 130, fatal(k_assert, "xr_entity_script", 527)},
		{"faction_128", "SFACTION", 128, fatal(k_assert, "xr_entity_script", 617)},
		{"faction_110", "SFACTION", 110, fatal(k_unimpl, "xr_entity_script", 633)},
		{"respawn_102", "RE_SPAWN", 102, fatal(k_unimpl, "xr_entity_script", 436)},
	};
}

class entity_write_refusals : public testing::TestWithParam<write_refusal_case> {};

} // namespace

TEST_P(entity_write_refusals, unwritable_layout_stops_the_save)
{
	const write_refusal_case& c = GetParam();
	// Creation stays outside the death check, so a failure to create the object can't pass for the
	// expected refusal.
	auto e = create_entity_of_class(make_clsid(c.class_id));
	ASSERT_TRUE(e);
	// Setting the version by hand is the only way to this layout, since reading would have stopped
	// first. The other fields keep the values they were created with.
	e->version = c.version;
	EXPECT_DEATH(write_state(*e), c.fatal);
}

INSTANTIATE_TEST_SUITE_P(cases, entity_write_refusals, testing::ValuesIn(write_refusal_cases()),
	[](const testing::TestParamInfo<write_refusal_case>& info) { return std::string(info.param.name); });
