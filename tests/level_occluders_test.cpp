/*
 * Checks two occluder file types, xr_level_hom and xr_level_som, which share one shape: a version
 * in chunk 0 and an array of triangles in chunk 1. They differ in the number of values behind the
 * corners, one for the first and two for the second, so the same helper writes input for both.
 * Loading, saving and shifting are tested directly. Damaged files are listed once and run for both
 * types as parameterized death tests.
 */
#include <gtest/gtest.h>

#include "tests/list_test_support.h"
#include "tools/sample_level_occluders.h"
#include "world/xr_level_hom.h"
#include "world/xr_level_som.h"

namespace {

// Triangle k: corners (k, 1, 2), (3, k, 5), (6, 7, k), then values 0xv0 + k.
bytes triangles(uint32_t count, int values)
{
	// A record is 36 bytes of corners plus 4 per value: 40 bytes with one value, 44 with two.
	return bytes_of([&](xr_writer& w) {
		for (uint32_t k = 0; k < count; ++k) {
			const float f = float(k);
			w.write_vec3f({f, 1, 2});
			w.write_vec3f({3, f, 5});
			w.write_vec3f({6, 7, f});
			for (int v = 0; v < values; ++v)
				w.write_u32(0x10 * uint32_t(v + 1) + k);
		}
	});
}

} // namespace

TEST(xr_level_occluders, load_reads_whole_triangles_of_chunk_1_after_version_chunk_in_any_order)
{
	const auto hom = load_as<xr_level_hom>(concat({chunk(1, triangles(3, 1)), version_chunk(0)}));
	ASSERT_EQ(hom.records.size(), 3u);
	// Triangle 2 has k = 2, so its second corner is (3, 2, 5) and its value 0x10 + 2.
	EXPECT_EQ(hom.records[2].corners[1], (vec3f{3, 2, 5}));
	EXPECT_EQ(hom.records[2].value, 0x12u);
	// The version chunk was stored last in the input, but saving puts it first.
	EXPECT_EQ(saved(hom), concat({version_chunk(0), chunk(1, triangles(3, 1))}));

	// Only the first four bytes of chunk 0 are the version.
	const auto som = load_as<xr_level_som>(concat({chunk(0, {0, 0, 0, 0, 9, 9}), chunk(1, triangles(2, 2))}));
	ASSERT_EQ(som.records.size(), 2u);
	EXPECT_EQ(som.records[1].values[0], 0x11u);
	EXPECT_EQ(som.records[1].values[1], 0x21u);
	// The two extra bytes of chunk 0 are not kept; saving writes a plain version chunk.
	EXPECT_EQ(saved(som), concat({version_chunk(0), chunk(1, triangles(2, 2))}));
}

TEST(xr_level_occluders, shift_moves_every_corner_and_keeps_values)
{
	const auto hom = load_as<xr_level_hom>(concat({version_chunk(0), chunk(1, triangles(2, 1))}));
	hom_triangle moved = hom.records[1];
	moved.shift({10, 20, 30});
	// Starting from a copy of the whole record, the comparison also fails if shift touches the
	// value.
	hom_triangle expected = hom.records[1];
	expected.corners[0] = {11, 21, 32};
	expected.corners[1] = {13, 21, 35};
	expected.corners[2] = {16, 27, 31};
	EXPECT_EQ(moved, expected);

	const auto som = load_as<xr_level_som>(concat({version_chunk(0), chunk(1, triangles(1, 2))}));
	som_triangle moved_som = som.records[0];
	moved_som.shift({-1, 0, 1});
	som_triangle expected_som = som.records[0];
	expected_som.corners[0] = {-1, 1, 3};
	expected_som.corners[1] = {2, 0, 6};
	expected_som.corners[2] = {5, 7, 1};
	EXPECT_EQ(moved_som, expected_som);
}

namespace {

std::vector<death_case> occluder_death_cases()
{
	std::vector<death_case> cases;
	const struct {
		const char* unit;
		unsigned records_line;
		int values;
		bool som;
	} files[] = {{"xr_level_hom", 19, 1, false}, {"xr_level_som", 20, 2, true}};
	// Line numbers are part of the expected reports, so they must follow when the checks in either
	// unit move.
	for (const auto& f : files) {
		auto load = [som = f.som](bytes file) {
			return som ? loading<xr_level_som>(std::move(file)) : loading<xr_level_hom>(std::move(file));
		};
		const std::string prefix = f.som ? "som_" : "hom_";
		const bytes one = triangles(1, f.values);
		const std::string no_version = fatal_at("unexpected code path", f.unit, 16);
		const std::string bad_version = fatal_at("assertion failed", f.unit, 17);
		const std::string bad_records = fatal_at("assertion failed", f.unit, f.records_line);
		// Without its last value a triangle is 36 or 40 bytes long, not a whole record.
		const bytes part(one.begin(), one.end() - 4);
		// Two records and 20 bytes: 100 is no multiple of 40, and 108 none of 44.
		const bytes two_and_a_bit = concat({one, one, bytes(20, 0)});
		// An absent chunk 0 and an empty one must end in the same report, while one of 2 bytes
		// gets as far as the reader and fails there.
		const std::pair<const char*, std::pair<bytes, std::string>> rows[] = {
			{"no_chunk_0", {chunk(1, one), no_version}},
			{"empty_chunk_0", {concat({chunk(0, {}), chunk(1, one)}), no_version}},
			{"version_1", {concat({version_chunk(1), chunk(1, one)}), bad_version}},
			{"chunk_0_of_2_bytes", {concat({chunk(0, {0, 0}), chunk(1, one)}),
				fatal_pattern("assertion failed", "xr_reader")}},
			{"no_chunk_1", {version_chunk(0), bad_records}},
			{"empty_chunk_1", {concat({version_chunk(0), chunk(1, {})}), bad_records}},
			{"chunk_1_part_of_a_triangle", {concat({version_chunk(0), chunk(1, part)}), bad_records}},
			{"chunk_1_not_whole_triangles", {concat({version_chunk(0), chunk(1, two_and_a_bit)}), bad_records}},
		};
		// The prefix keeps the eight rows of both types apart, as in hom_no_chunk_1 and
		// som_no_chunk_1.
		for (const auto& [name, row] : rows)
			cases.push_back({prefix + name, load(row.first), row.second});
	}
	return cases;
}

class xr_level_occluders_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_level_occluders_errors, bad_file_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_level_occluders_errors, testing::ValuesIn(occluder_death_cases()),
	death_case_name);
