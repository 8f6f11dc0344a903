/*
 * Checks the sector, portal, light and glow sections of a level, each loaded with the level's
 * version number and saved in the current layout. The version decides which chunk id is searched
 * and how a record is laid out, so many tests load the same content under several versions. Small
 * writers build section bytes by hand, independent of the save code, and generated sections test
 * the round trip. Damaged sections run last, as parameterized death tests.
 */
#include <gtest/gtest.h>

#include "render/xr_level_glows.h"
#include "render/xr_level_lights.h"
#include "render/xr_level_portals.h"
#include "render/xr_level_sectors.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_level_main.h"

namespace {

// Version passed wherever a test does not care about older layouts.
constexpr uint32_t k_current = 12;

// Writes 4 + 48 + 12 + 12 + 28 = 104 bytes, the part shared by all light layouts. Callers put the
// group before it or filler after it.
void write_light_body(xr_writer& w, uint32_t type, float x)
{
	w.write_u32(type);
	for (int i = 0; i < 12; ++i)
		w.write_f32(0.25f * float(i));
	w.write_vec3f({x, 2, 3});
	w.write_vec3f({0, -1, 0});
	for (int i = 0; i < 7; ++i)
		w.write_f32(1.5f + float(i));
}

// The root in chunk 2 goes before the portal ids in chunk 1, the order in which saving writes
// them. An empty list still gives a chunk 1 of size 0.
void write_sector(xr_writer& w, uint32_t id, uint32_t root, const std::vector<uint16_t>& portals)
{
	w.open_chunk(id);
	w.open_chunk(2);
	w.write_u32(root);
	w.close_chunk();
	w.open_chunk(1);
	for (uint16_t p : portals)
		w.write_u16(p);
	w.close_chunk();
	w.close_chunk();
}

// A portal of the current layout whose corner i is (i, 10 + i, 20 + i).
void write_portal(xr_writer& w, uint16_t first, uint16_t second, uint32_t vertex_count, bool count_first = false)
{
	// A record is 80 bytes with all six corners present, whatever vertex_count says. The count
	// sits at byte 76, or at byte 4 with count_first.
	w.write_u16(first);
	w.write_u16(second);
	if (count_first)
		w.write_u32(vertex_count);
	for (int i = 0; i < 6; ++i)
		w.write_vec3f({float(i), 10.0f + float(i), 20.0f + float(i)});
	if (!count_first)
		w.write_u32(vertex_count);
}

} // namespace

TEST(level_sections, save_load_save_reproduces_bytes_for_generated_sections)
{
	for (uint32_t seed = 1; seed <= 40; ++seed) {
		sample_rng rng(seed);
		size_t sector_count = rng.below(8), portal_count = rng.below(12);
		xr_level_sectors sectors;
		xr_level_portals portals;
		xr_level_lights lights;
		xr_level_glows glows;
		// The added 1 here and in the calls below keeps these limits above zero even when the
		// drawn number or sector_count is 0.
		fill_sample_sectors(sectors, rng, sector_count, 1 + rng.below(30), portal_count);
		fill_sample_portals(portals, rng, portal_count, sector_count + 1);
		fill_sample_lights(lights, rng, rng.below(10));
		fill_sample_glows(glows, rng, rng.below(10), 1 + rng.below(20));

		auto check = [seed](const auto& original) {
			// Compares two saved forms rather than two objects, so a field that saving leaves out
			// does not count as a difference.
			auto first = saved(original);
			// original is a reference to const, so its bare type is needed to declare an object
			// that can be loaded into.
			std::remove_cvref_t<decltype(original)> again;
			load_bytes(again, first, k_current);
			EXPECT_EQ(saved(again), first) << "seed " << seed;
		};
		check(sectors);
		check(portals);
		check(lights);
		check(glows);
	}
}

TEST(level_sections, save_writes_pinned_layouts)
{
	xr_level_sectors sectors;
	sectors.sectors.push_back({0x0102, {7}});
	// Each chunk starts with a 4-byte id and a 4-byte size that leaves out these 8 bytes. Sector 0
	// holds 8 + 4 for the root and 8 + 2 for one portal id, 22 in all, and the outer chunk adds a
	// header to make 30.
	EXPECT_EQ(saved(sectors), (std::vector<uint8_t>{8, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0, 2, 0, 0, 0, 4, 0,
		0, 0, 2, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 7, 0}));

	xr_level_glows glows;
	glows.glows.push_back({{1, 0, 0}, 2, 0x1111, 0x0203});
	// 12 + 4 + 2 = 18 bytes per glow. Only the last member, 0x0203, is written as 3, 2; 0x1111
	// does not appear in the file.
	EXPECT_EQ(saved(glows), (std::vector<uint8_t>{7, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0,
		0, 0, 0x40, 3, 2}));

	xr_level_portals portals;
	portals.portals.emplace_back().vertex_count = 3;
	auto bytes = saved(portals);
	ASSERT_EQ(bytes.size(), 8u + 80u);
	// Behind the 8-byte chunk header, the count follows two sector ids and six corners: 4 + 72 =
	// 76.
	EXPECT_EQ(bytes[8 + 76], 3);
}

TEST(level_sections, load_sector_without_portal_chunk_gives_empty_list_saved_as_empty_chunk)
{
	auto file = chunk_file(8, [](xr_writer& w) {
		w.open_chunk(0);
		w.open_chunk(2);
		w.write_u32(9);
		w.close_chunk();
		w.close_chunk();
	});
	xr_level_sectors sectors;
	load_bytes(sectors, file, k_current);
	ASSERT_EQ(sectors.sectors.size(), 1u);
	EXPECT_EQ(sectors.sectors[0].root, 9u);
	EXPECT_TRUE(sectors.sectors[0].portal_ids.empty());
	// Saving adds the portal chunk that the input lacked, so the bytes are compared with a
	// separately built file and not with the input.
	auto expected = chunk_file(8, [](xr_writer& w) { write_sector(w, 0, 9, {}); });
	EXPECT_EQ(saved(sectors), expected);
}

TEST(level_sections, load_sectors_stops_at_first_missing_id)
{
	auto file = chunk_file(8, [](xr_writer& w) {
		write_sector(w, 0, 1, {1, 2});
		write_sector(w, 1, 2, {});
		// Ids are looked up from 0 upwards, and the gap at 2 ends the list. This sector is not
		// loaded.
		write_sector(w, 3, 4, {5});
	});
	xr_level_sectors sectors;
	load_bytes(sectors, file, k_current);
	ASSERT_EQ(sectors.sectors.size(), 2u);
	EXPECT_EQ(sectors.sectors[0].portal_ids, (std::vector<uint16_t>{1, 2}));
	EXPECT_EQ(sectors.sectors[1].root, 2u);
}

TEST(level_sections, load_portals_keeps_unused_corners_and_reorders_oldest_layout)
{
	auto current = chunk_file(4, [](xr_writer& w) {
		write_portal(w, 1, 2, 4);
		write_portal(w, 3, 4, 6);
	});
	xr_level_portals portals;
	load_bytes(portals, current, k_current);
	ASSERT_EQ(portals.portals.size(), 2u);
	EXPECT_EQ(portals.portals[0].vertex_count, 4u);
	// With a count of 4, corner 5 is unused, yet it must survive, or saving would not reproduce
	// the file.
	EXPECT_EQ(portals.portals[0].vertices[5], (vec3f{5, 15, 25}));
	EXPECT_EQ(portals.portals[1].second_sector, 4);
	EXPECT_EQ(saved(portals), current);

	auto oldest = chunk_file(7, [](xr_writer& w) {
		write_portal(w, 1, 2, 4, true);
		write_portal(w, 3, 4, 6, true);
	});
	xr_level_portals converted;
	// Version 5 finds its portals in chunk 7 with the count before the corners; saving moves them
	// to chunk 4 and the count to the end.
	load_bytes(converted, oldest, 5);
	EXPECT_EQ(saved(converted), current);
}

TEST(level_sections, load_portals_leaves_list_empty_without_chunk_or_for_versions_10_and_11)
{
	// Both chunks hold a well-formed portal, so an empty list shows that the version alone makes
	// the loader skip them.
	auto both = bytes_of([](xr_writer& w) {
		for (uint32_t id : {4u, 6u}) {
			w.open_chunk(id);
			write_portal(w, 0, 1, 3);
			w.close_chunk();
		}
	});
	for (uint32_t version : {10u, 11u}) {
		xr_level_portals portals;
		load_bytes(portals, both, version);
		EXPECT_TRUE(portals.portals.empty()) << version;
	}
	xr_level_portals none;
	// A level without a portal chunk is accepted, whereas missing sectors, lights or glows stop
	// the load.
	load_bytes(none, chunk_file(1, [](xr_writer& w) { w.write_u32(0); }), k_current);
	EXPECT_TRUE(none.portals.empty());
}

TEST(level_sections, load_empty_lights_chunk_gives_no_lights_saved_as_empty_chunk)
{
	auto file = chunk_file(6, [](xr_writer&) {});
	xr_level_lights lights;
	load_bytes(lights, file, k_current);
	EXPECT_TRUE(lights.lights.empty());
	EXPECT_EQ(saved(lights), (std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(level_sections, load_old_lights_derives_group_from_type_and_drops_trailing_bytes)
{
	auto v5 = chunk_file(8, [](xr_writer& w) {
		write_light_body(w, 1, 4);
		// A version 5 record is 104 + 20 = 124 bytes. The second light is read correctly only if
		// these 20 bytes are skipped.
		for (int i = 0; i < 20; ++i)
			w.write_u8(0xee);
		write_light_body(w, 3, 5);
		for (int i = 0; i < 20; ++i)
			w.write_u8(0xee);
	});
	auto v8 = chunk_file(7, [](xr_writer& w) {
		write_light_body(w, 3, 6);
		// A version 8 record is 104 + 72 = 176 bytes and lies in chunk 7 instead of 8.
		for (int i = 0; i < 72; ++i)
			w.write_u8(0xee);
	});
	xr_level_lights lights5, lights8;
	load_bytes(lights5, v5, 5);
	load_bytes(lights8, v8, 8);
	ASSERT_EQ(lights5.lights.size(), 2u);
	// Type 1 becomes group 2 and type 3 becomes group 1. Type 2 has no group and stops the load,
	// as the death cases show.
	EXPECT_EQ(lights5.lights[0].group, 2u);
	EXPECT_EQ(lights5.lights[1].group, 1u);
	EXPECT_EQ(lights5.lights[1].light.position, (vec3f{5, 2, 3}));
	// phi is the last of the seven floats behind the vectors: 1.5 + 6.
	EXPECT_FLOAT_EQ(lights5.lights[1].light.phi, 7.5f);
	ASSERT_EQ(lights8.lights.size(), 1u);
	EXPECT_EQ(lights8.lights[0].group, 1u);

	auto expected = chunk_file(6, [](xr_writer& w) {
		w.write_u32(1);
		write_light_body(w, 3, 6);
	});
	EXPECT_EQ(saved(lights8), expected);
	// Version 9 already stores the group, in chunk 8.
	xr_level_lights lights9;
	load_bytes(lights9, chunk_file(8, [](xr_writer& w) {
		w.write_u32(1);
		write_light_body(w, 3, 6);
	}), 9);
	// Chunk 8 is also used by version 5, but with records of 124 bytes instead of 108, so only the
	// version tells them apart.
	EXPECT_EQ(saved(lights9), expected);
}

TEST(level_sections, load_old_glows_takes_both_slots_and_saves_current_layout)
{
	// An old glow takes 24 bytes because it holds two 32-bit ids where the current layout has one
	// of 16 bits.
	auto old_glow = [](xr_writer& w) {
		w.write_vec3f({1, 2, 3});
		w.write_f32(4);
		w.write_u32(6);
		w.write_u32(5);
	};
	// Versions 10 and 11 already use chunk 7, the id of the current layout, but still with the old
	// 24-byte record.
	for (auto [version, chunk_id] : {std::pair{5u, 10u}, {9u, 9u}, {7u, 9u}, {10u, 7u}, {11u, 7u}}) {
		xr_level_glows glows;
		load_bytes(glows, chunk_file(chunk_id, old_glow), version);
		ASSERT_EQ(glows.glows.size(), 1u) << version;
		// The first stored id goes to shader_id2 and the second to shader_id. Only shader_id2 is
		// saved again, narrowed to 16 bits.
		EXPECT_EQ(glows.glows[0].shader_id2, 6);
		EXPECT_EQ(glows.glows[0].shader_id, 5);
		EXPECT_EQ(saved(glows), chunk_file(7, [](xr_writer& w) {
			w.write_vec3f({1, 2, 3});
			w.write_f32(4);
			w.write_u16(6);
		}));
	}
}

TEST(level_sections, load_sectors_finds_chunk_by_version)
{
	for (auto [version, id_of_version] : {std::pair{5u, 11u}, {9u, 10u}, {7u, 10u}, {10u, 8u}, {12u, 8u}, {13u, 8u}}) {
		// Before C++20 a lambda cannot capture a structured binding, so the id is copied into a
		// plain variable.
		uint32_t chunk_id = id_of_version;
		auto file = bytes_of([&](xr_writer& w) {
			// Decoys under the ids other versions use.
			for (uint32_t id : {8u, 10u, 11u}) {
				w.open_chunk(id);
				// Root 77 marks the chunk that belongs to the version; reading a decoy would give
				// root 1.
				write_sector(w, 0, id == chunk_id ? 77 : 1, {});
				w.close_chunk();
			}
		});
		xr_level_sectors sectors;
		load_bytes(sectors, file, version);
		ASSERT_EQ(sectors.sectors.size(), 1u) << version;
		EXPECT_EQ(sectors.sectors[0].root, 77u) << version;
	}
}

namespace {

struct death_case {
	const char* name;
	std::function<void()> load;
	std::string pattern;
};

// The returned function owns its bytes and creates the object when called, so the whole load
// happens inside the death test's child process.
template <class T> std::function<void()> loader(std::vector<uint8_t> bytes, uint32_t version = k_current)
{
	return [bytes = std::move(bytes), version] {
		T object;
		load_bytes(object, bytes, version);
	};
}

// Puts the given content into sector 0 of a current sector chunk, so a case can leave out or
// damage a single inner chunk.
std::vector<uint8_t> sector_file(const std::function<void(xr_writer&)>& sector)
{
	return chunk_file(8, [&](xr_writer& w) {
		w.open_chunk(0);
		sector(w);
		w.close_chunk();
	});
}

// Makes a chunk of n equal bytes for cases where the size or the id is wrong and the content does
// not matter.
std::vector<uint8_t> filler(uint32_t id, size_t n)
{
	return chunk_file(id, [n](xr_writer& w) {
		for (size_t i = 0; i < n; ++i)
			w.write_u8(1);
	});
}

const char* k_assert = "assertion failed";
const char* k_unexpected = "unexpected code path";

std::vector<death_case> section_death_cases()
{
	auto other_chunk = filler(1, 4);
	return {
		{"sectors_missing", loader<xr_level_sectors>(other_chunk), "\\[bug\\] assertion failed at xr_level_sectors:26\n"},
		{"sector_without_root", loader<xr_level_sectors>(sector_file([](xr_writer& w) {
			w.open_chunk(1);
			w.write_u16(1);
			w.close_chunk();
		})), "\\[bug\\] unexpected code path at xr_level_sectors:35\n"},
		{"sector_portal_ids_odd", loader<xr_level_sectors>(sector_file([](xr_writer& w) {
			// Writes a nested chunk 2 of 20 bytes. Its first four bytes serve as a root, so the
			// load gets past the root and fails on the single byte of portal ids.
			write_sector(w, 2, 0, {});
			w.open_chunk(1);
			w.write_u8(1);
			w.close_chunk();
		})), "\\[bug\\] assertion failed at xr_level_sectors:38\n"},
		// The root is read inside its own chunk, never from the bytes behind it.
		{"sector_root_short", loader<xr_level_sectors>(sector_file([](xr_writer& w) {
			w.open_chunk(2);
			w.write_u16(1);
			w.close_chunk();
			w.open_chunk(1);
			w.write_u16(1);
			w.close_chunk();
		})), fatal_pattern(k_assert, "xr_reader")},
		{"portals_size_100", loader<xr_level_portals>(filler(4, 100)), "\\[bug\\] assertion failed at xr_level_portals:38\n"},
		{"lights_missing", loader<xr_level_lights>(other_chunk), fatal_pattern(k_assert, "xr_level_lights")},
		{"lights_size_107", loader<xr_level_lights>(filler(6, 107)), fatal_pattern(k_assert, "xr_level_lights")},
		{"lights_v8_size_108", loader<xr_level_lights>(filler(7, 108), 8), fatal_pattern(k_assert, "xr_level_lights")},
		{"light_v5_type_2", loader<xr_level_lights>(chunk_file(8, [](xr_writer& w) {
			// The record has the full 124 bytes, so the size check passes and the type itself is
			// what stops the load.
			write_light_body(w, 2, 0);
			for (int i = 0; i < 20; ++i)
				w.write_u8(0);
		}), 5), fatal_pattern(k_unexpected, "xr_level_lights")},
		{"glows_missing", loader<xr_level_glows>(other_chunk), "\\[bug\\] assertion failed at xr_level_glows:29\n"},
		{"glows_size_19", loader<xr_level_glows>(filler(7, 19)), "\\[bug\\] assertion failed at xr_level_glows:30\n"},
		{"glows_v10_size_18", loader<xr_level_glows>(filler(7, 18), 10), "\\[bug\\] assertion failed at xr_level_glows:30\n"},
	};
}

class level_section_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(level_section_errors, load_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().load(), GetParam().pattern);
}

// Case names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(cases, level_section_errors, testing::ValuesIn(section_death_cases()),
	[](const testing::TestParamInfo<death_case>& info) { return std::string(info.param.name); });
