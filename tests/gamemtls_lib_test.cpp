/*
 * Builds game material libraries in memory, loads them into `xr_gamemtls_lib` and checks the
 * fields that come out. The helpers nest: `chunk` wraps a payload callback, the `required_*`
 * functions write the sub-chunks a material or pair cannot do without, and `library` puts lists of
 * such payloads under chosen numbers. Leaving one sub-chunk out through `skip` gives the broken
 * inputs of the parameterised death tests at the end, which match the fatal report down to its
 * line number. Further tests cover the lookup by id and loading through the file system singleton.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "tests/level_test_bytes.h"
#include "tests/test_support.h"
#include "tools/sample_gamemtl.h"
#include "merge/merge_level_cform.h"
#include "world/xr_gamemtls_lib.h"

namespace {

using bytes = std::vector<uint8_t>;
using writes = std::function<void(xr_writer&)>;

// The payload gets the same writer while the chunk is open, so a payload that calls `chunk` again
// produces a nested chunk. This is how materials end up inside the list chunk.
void chunk(xr_writer& w, uint32_t id, const writes& payload)
{
	w.open_chunk(id);
	payload(w);
	w.close_chunk();
}

// The material chunks that must be there, each left out when its id is in `skip`.
void required_material_chunks(xr_writer& w, uint32_t id, const char* name, std::vector<uint32_t> skip = {})
{
	auto wanted = [&](uint32_t c) { return std::find(skip.begin(), skip.end(), c) == skip.end(); };
	if (wanted(k_material_chunk_name))
		chunk(w, k_material_chunk_name, [&](xr_writer& c) {
			c.write_u32(id);
			c.write_cstr(name);
		});
	if (wanted(k_material_chunk_flags))
		chunk(w, k_material_chunk_flags, [](xr_writer& c) { c.write_u32(0x11); });
	// Writes 0, 1, 2, 3, 4, so an element's value equals its index and a shifted read shows at
	// once.
	if (wanted(k_material_chunk_five_floats))
		chunk(w, k_material_chunk_five_floats, [](xr_writer& c) {
			for (int i = 0; i < 5; ++i)
				c.write_f32(float(i));
		});
	// Writes 0, 0.25, 0.5 and 0.75, which a 32-bit float holds exactly; the tests can therefore
	// compare with plain equality.
	if (wanted(k_material_chunk_four_floats))
		chunk(w, k_material_chunk_four_floats, [](xr_writer& c) {
			for (int i = 0; i < 4; ++i)
				c.write_f32(float(i) / 4);
		});
}

void required_pair_chunks(xr_writer& w, std::vector<uint32_t> skip = {})
{
	auto wanted = [&](uint32_t c) { return std::find(skip.begin(), skip.end(), c) == skip.end(); };
	if (wanted(k_pair_chunk_numbers))
		chunk(w, k_pair_chunk_numbers, [](xr_writer& c) {
			for (uint32_t i = 0; i < 5; ++i)
				c.write_u32(10 + i);
		});
	if (wanted(k_pair_chunk_first_string))
		chunk(w, k_pair_chunk_first_string, [](xr_writer& c) { c.write_cstr("one"); });
	if (wanted(k_pair_chunk_second_string))
		chunk(w, k_pair_chunk_second_string, [](xr_writer& c) { c.write_cstr("two"); });
	// The empty string in the middle checks that an empty entry keeps its place: "five" has to
	// arrive as the last of five strings and not move up by one.
	if (wanted(k_pair_chunk_three_strings))
		chunk(w, k_pair_chunk_three_strings, [](xr_writer& c) {
			c.write_cstr("three");
			c.write_cstr("");
			c.write_cstr("five");
		});
}

// A library whose material and pair lists hold the given sub-chunk payloads under their numbers.
bytes library(std::vector<std::pair<uint32_t, writes>> materials, std::vector<std::pair<uint32_t, writes>> pairs = {},
	uint16_t version = 1)
{
	return bytes_of([&](xr_writer& w) {
		chunk(w, k_gamemtl_chunk_version, [&](xr_writer& c) { c.write_u16(version); });
		// The counters 7 and 9 deliberately disagree with the lists. A library with two materials
		// and one pair still has to load, so the counters are carried as data and do not drive the
		// number of entries read.
		chunk(w, k_gamemtl_chunk_counters, [](xr_writer& c) {
			c.write_u32(7);
			c.write_u32(9);
		});
		chunk(w, k_gamemtl_chunk_materials, [&](xr_writer& list) {
			// Entries are written in the order given, under the number given, with no sorting or
			// gap check. Tests use this to store sub-chunks out of order or with a number left
			// out.
			for (auto& [number, payload] : materials)
				chunk(list, number, payload);
		});
		chunk(w, k_gamemtl_chunk_pairs, [&](xr_writer& list) {
			for (auto& [number, payload] : pairs)
				chunk(list, number, payload);
		});
	});
}

xr_game_material named(uint32_t id, std::string name)
{
	xr_game_material m;
	m.id = id;
	m.name = std::move(name);
	return m;
}

// The returned callback runs later, when `library` builds the bytes, so it captures by value. Only
// the pointer to the name is copied, hence the name must outlive the callback; string literals do.
writes material(uint32_t id, const char* name)
{
	return [=](xr_writer& w) { required_material_chunks(w, id, name); };
}

} // namespace

TEST(gamemtls_lib, load_reads_generated_library_in_file_order)
{
	// A fixed seed keeps the generated library the same from run to run.
	sample_rng rng(5);
	const auto materials = sample_materials();
	const xr_gamemtls_lib lib = load_as<xr_gamemtls_lib>(bytes_of([&](xr_writer& w) { write_sample_gamemtl(w, rng, materials, 4); }));
	EXPECT_EQ(lib.first_counter, materials.size());
	EXPECT_EQ(lib.second_counter, 4u);
	ASSERT_EQ(lib.materials.size(), materials.size());
	for (size_t i = 0; i < materials.size(); ++i) {
		EXPECT_EQ(lib.materials[i].id, materials[i].id);
		EXPECT_EQ(lib.materials[i].name, materials[i].name);
		const xr_game_material* found = lib.find_material(materials[i].id);
		ASSERT_NE(found, nullptr);
		EXPECT_EQ(found->name, materials[i].name);
	}
	EXPECT_EQ(lib.find_material(8), nullptr);
	EXPECT_EQ(lib.pairs.size(), 4u);
}

TEST(gamemtls_lib, load_fills_defaults_for_absent_optional_chunks_and_reads_present_ones)
{
	// Material 0 has nothing but the required chunks and must show the defaults; material 1 adds
	// the three optional ones with values that differ from those defaults.
	const bytes file = library({{0, material(3, "materials\\bare")}, {1, [](xr_writer& w) {
		required_material_chunks(w, 4, "materials\\full");
		chunk(w, k_material_chunk_description, [](xr_writer& c) { c.write_cstr("a note"); });
		chunk(w, k_material_chunk_one_float, [](xr_writer& c) { c.write_f32(0.25f); });
		chunk(w, k_material_chunk_value, [](xr_writer& c) { c.write_u32(0xabcdef01); });
	}}}, {{0, [](xr_writer& w) { required_pair_chunks(w); }}});
	const xr_gamemtls_lib lib = load_as<xr_gamemtls_lib>(file);
	ASSERT_EQ(lib.materials.size(), 2u);
	const xr_game_material& bare = lib.materials[0];
	EXPECT_EQ(bare.description, "");
	EXPECT_EQ(bare.one_float, 1.0f);
	EXPECT_EQ(bare.value, 0u);
	EXPECT_EQ(bare.flags, 0x11u);
	EXPECT_EQ(bare.five_floats[4], 4.0f);
	EXPECT_EQ(bare.four_floats[3], 0.75f);
	const xr_game_material& full = lib.materials[1];
	EXPECT_EQ(full.description, "a note");
	EXPECT_EQ(full.one_float, 0.25f);
	EXPECT_EQ(full.value, 0xabcdef01u);
	ASSERT_EQ(lib.pairs.size(), 1u);
	const xr_game_material_pair& pair = lib.pairs[0];
	EXPECT_EQ(pair.numbers[0], 10u);
	EXPECT_EQ(pair.numbers[4], 14u);
	const std::string expected[] = {"one", "two", "three", "", "five"};
	// Three chunks feed one array: the first string goes to index 0, the second to 1, and the
	// chunk of three to 2, 3 and 4.
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(pair.strings[i], expected[i]) << i;
}

TEST(gamemtls_lib, load_takes_sub_chunks_by_number_until_one_is_missing)
{
	// Stored as 1, 0, 3: 0 and 1 are read in number order; 3 is never reached.
	const xr_gamemtls_lib lib = load_as<xr_gamemtls_lib>(library(
		{{1, material(20, "materials\\b")}, {0, material(10, "materials\\a")}, {3, material(30, "materials\\c")}}));
	ASSERT_EQ(lib.materials.size(), 2u);
	EXPECT_EQ(lib.materials[0].name, "materials\\a");
	EXPECT_EQ(lib.materials[1].name, "materials\\b");
	EXPECT_EQ(lib.pairs.size(), 0u);
}

TEST(gamemtls_lib, load_takes_only_first_two_bytes_of_version_and_allows_missing_lists)
{
	const bytes file = bytes_of([](xr_writer& w) {
		// Little-endian, 0xffff0001 is stored as 01 00 ff ff. The first two bytes give version 1,
		// which is accepted; reading all four would give a number that is not 1.
		chunk(w, k_gamemtl_chunk_version, [](xr_writer& c) { c.write_u32(0xffff0001); });
		chunk(w, k_gamemtl_chunk_counters, [](xr_writer& c) {
			c.write_u32(1);
			c.write_u32(2);
		});
	});
	const xr_gamemtls_lib lib = load_as<xr_gamemtls_lib>(file);
	EXPECT_EQ(lib.first_counter, 1u);
	EXPECT_EQ(lib.second_counter, 2u);
	EXPECT_TRUE(lib.materials.empty());
	EXPECT_TRUE(lib.pairs.empty());
}

TEST(gamemtls_lib, find_material_searches_stored_order_as_if_ascending)
{
	xr_gamemtls_lib lib;
	// The last id breaks the ascending order. The first id not below 4 is 5, so a search that
	// relies on the order ends there without a match, whereas a plain scan would reach the 4 and
	// fail the test.
	for (uint32_t id : {2u, 5u, 9u, 4u})
		lib.materials.push_back(named(id, std::string("m") + std::to_string(id)));
	const struct {
		uint32_t id;
		const char* name;
	} cases[] = {{2, "m2"}, {5, "m5"}, {9, "m9"}, {0, nullptr}, {3, nullptr}, {10, nullptr},
		// Out of order, so the search passes it by.
		{4, nullptr}};
	for (const auto& c : cases) {
		const xr_game_material* m = lib.find_material(c.id);
		if (c.name) {
			ASSERT_NE(m, nullptr) << c.id;
			EXPECT_EQ(m->name, c.name);
		} else {
			EXPECT_EQ(m, nullptr) << c.id;
		}
	}
}

TEST(gamemtls_lib, load_from_file_system_returns_false_only_for_missing_file)
{
	temp_folder root;
	xr_file_system& files = xr_file_system::instance();
	// The file system is one shared instance, so it is reset before this test points the alias at
	// its own temporary folder.
	files.clear();
	files.define_alias("$game_data$", root.str(), "");
	xr_gamemtls_lib lib;
	EXPECT_FALSE(load_game_materials(xr_file_system::instance(), lib));
	sample_rng rng(1);
	const bytes file = bytes_of([&](xr_writer& w) { write_sample_gamemtl(w, rng, sample_materials()); });
	// The string is built from a range, not from a C string, so zero bytes in the binary data do
	// not cut it short.
	write_text_file(root.path() / "gamemtl.xr", std::string(file.begin(), file.end()));
	EXPECT_TRUE(load_game_materials(xr_file_system::instance(), lib));
	EXPECT_EQ(lib.materials.size(), sample_materials().size());
}

namespace {

struct gamemtl_death_case {
	const char* name;
	bytes file;
	std::string pattern;
};

std::string at(const char* text, unsigned line)
{
	return std::string("\\[bug\\] ") + text + " at xr_gamemtls_lib:" + std::to_string(line) + "\n";
}

writes material_without(uint32_t chunk_id)
{
	return [=](xr_writer& w) { required_material_chunks(w, 1, "materials\\x", {chunk_id}); };
}

writes pair_without(uint32_t chunk_id)
{
	return [=](xr_writer& w) { required_pair_chunks(w, {chunk_id}); };
}

std::vector<gamemtl_death_case> gamemtl_death_cases()
{
	const char* unexpected = "unexpected code path";
	// One 64-bit zero fills the place of the two 32-bit counters. The counters are valid here,
	// which leaves the absent version as the only fault.
	auto counters_only = bytes_of([](xr_writer& w) {
		chunk(w, k_gamemtl_chunk_counters, [](xr_writer& c) { c.write_u64(0); });
	});
	// The version chunk exists but holds no bytes. The expected report is the same as for an
	// absent chunk.
	auto empty_version = bytes_of([](xr_writer& w) {
		chunk(w, k_gamemtl_chunk_version, [](xr_writer&) {});
		chunk(w, k_gamemtl_chunk_counters, [](xr_writer& c) { c.write_u64(0); });
	});
	auto version_only = bytes_of([](xr_writer& w) {
		chunk(w, k_gamemtl_chunk_version, [](xr_writer& c) { c.write_u16(1); });
	});
	// Holds four of the eight counter bytes. The chunk is found, so the failure comes from the
	// reader when it runs out of data, not from the library's own check for the chunk.
	auto short_counters = bytes_of([](xr_writer& w) {
		chunk(w, k_gamemtl_chunk_version, [](xr_writer& c) { c.write_u16(1); });
		chunk(w, k_gamemtl_chunk_counters, [](xr_writer& c) { c.write_u32(0); });
	});
	return {
		{"version_missing", counters_only, at(unexpected, 91)},
		{"version_empty", empty_version, at(unexpected, 91)},
		{"version_0", library({}, {}, 0), at("assertion failed", 92)},
		{"version_2", library({}, {}, 2), at("assertion failed", 92)},
		{"counters_missing", version_only, at(unexpected, 95)},
		{"counters_short", short_counters, fatal_pattern("assertion failed", "xr_reader")},
		{"material_name_missing", library({{0, material_without(k_material_chunk_name)}}), at(unexpected, 17)},
		{"material_flags_missing", library({{0, material_without(k_material_chunk_flags)}}), at(unexpected, 28)},
		{"material_five_floats_missing", library({{0, material_without(k_material_chunk_five_floats)}}),
			at(unexpected, 33)},
		{"material_four_floats_missing", library({{0, material_without(k_material_chunk_four_floats)}}),
			at(unexpected, 42)},
		{"pair_numbers_missing", library({}, {{0, pair_without(k_pair_chunk_numbers)}}), at(unexpected, 61)},
		{"pair_first_string_missing", library({}, {{0, pair_without(k_pair_chunk_first_string)}}), at(unexpected, 70)},
		{"pair_second_string_missing", library({}, {{0, pair_without(k_pair_chunk_second_string)}}),
			at(unexpected, 75)},
		{"pair_three_strings_missing", library({}, {{0, pair_without(k_pair_chunk_three_strings)}}),
			at(unexpected, 80)},
		// The floats are read inside their own chunk, never from the chunk behind it.
		{"material_four_floats_short", library({{0, [](xr_writer& w) {
			// The four floats need 16 bytes but their chunk holds 4. The 12 payload bytes of the
			// next chunk mean that a read past the boundary would find enough data, so only a
			// limit at the chunk's own end makes this fail.
			required_material_chunks(w, 1, "materials\\x", {k_material_chunk_four_floats});
			chunk(w, k_material_chunk_four_floats, [](xr_writer& c) { c.write_f32(1); });
			chunk(w, k_material_chunk_one_float, [](xr_writer& c) { c.write_u64(0); c.write_u32(0); });
		}}}), fatal_pattern("assertion failed", "xr_reader")},
	};
}

class gamemtl_errors : public testing::TestWithParam<gamemtl_death_case> {};

} // namespace

TEST_P(gamemtl_errors, load_stops_with_fatal_report)
{
	// The load runs in a child process, which is expected to die, so the test process carries on
	// with the next case.
	EXPECT_DEATH(load_as<xr_gamemtls_lib>(GetParam().file), GetParam().pattern);
}

// The case name becomes part of the test name. Google Test accepts only letters, digits and
// underscores there and requires names to be unique, so new cases must follow that.
INSTANTIATE_TEST_SUITE_P(cases, gamemtl_errors, testing::ValuesIn(gamemtl_death_cases()),
	[](const testing::TestParamInfo<gamemtl_death_case>& info) { return std::string(info.param.name); });
