/*
 * Checks loading, saving and shifting of static particle files, which come in two layouts. With a
 * version, chunk 0 holds it and particles start at chunk 1 with a 16-bit value in front; without
 * one, particles start at chunk 0 and carry no value. The helpers build both kinds, and the tests
 * compare loaded fields and saved bytes. Damaged files run as parameterized death tests.
 */
#include <gtest/gtest.h>

#include "tests/list_test_support.h"
#include "tools/sample_level_ps_static.h"
#include "world/xr_level_ps_static.h"

namespace {

// Fills the matrix with 0.5 to 15.5 and then sets the translation in elements 12 to 14. All other
// elements differ from each other, so a misplaced or changed one shows in a comparison.
fmatrix transform_at(vec3f t)
{
	fmatrix m;
	for (int i = 0; i < 16; ++i)
		m.m[i] = 0.5f + float(i);
	m.m[12] = t.x;
	m.m[13] = t.y;
	m.m[14] = t.z;
	return m;
}

// A negative value leaves the 16-bit field out, which gives the layout without a version.
bytes particle(const char* name, vec3f t, int value = -1)
{
	return bytes_of([&](xr_writer& w) {
		if (value >= 0)
			w.write_u16(uint16_t(value));
		w.write_cstr(name);
		w.write_fmatrix(transform_at(t));
	});
}

} // namespace

TEST(xr_level_ps_static, load_tells_layout_by_chunk_0_being_exactly_four_bytes)
{
	const struct {
		const char* name;
		bytes file;
		uint32_t version;
		// Expected value of each particle. Files without a version store none, and the loader
		// fills in 0xffff.
		std::vector<uint16_t> values;
		// Empty: the file itself.
		bytes saved_as;
	} cases[] = {
		{"version chunk", concat({version_chunk(1), chunk(1, particle("fire", {1, 2, 3}, 7)),
			chunk(2, particle("smoke", {4, 5, 6}, 0))}), 1, {7, 0}, {}},
		{"no version chunk", concat({chunk(0, particle("fire", {1, 2, 3})), chunk(1, particle("smoke", {4, 5, 6}))}),
			0, {0xffff, 0xffff}, {}},
		{"version chunk stored last", concat({chunk(1, particle("fire", {1, 2, 3}, 3)),
			chunk(2, particle("smoke", {4, 5, 6}, 4)), version_chunk(1)}), 1, {3, 4},
			concat({version_chunk(1), chunk(1, particle("fire", {1, 2, 3}, 3)),
				chunk(2, particle("smoke", {4, 5, 6}, 4))})},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const auto ps = load_as<xr_level_ps_static>(c.file);
		EXPECT_EQ(ps.version, c.version);
		ASSERT_EQ(ps.records.size(), 2u);
		EXPECT_EQ(ps.records[0].value, c.values[0]);
		EXPECT_EQ(ps.records[1].value, c.values[1]);
		EXPECT_EQ(ps.records[0].name, "fire");
		EXPECT_EQ(ps.records[1].transform, transform_at({4, 5, 6}));
		// The third case cannot compare with its input, because saving moves the version chunk to
		// the front.
		EXPECT_EQ(saved(ps), c.saved_as.empty() ? c.file : c.saved_as);
	}
}

TEST(xr_level_ps_static, save_writes_values_only_with_version)
{
	auto ps = load_as<xr_level_ps_static>(concat({version_chunk(1), chunk(1, particle("fire", {1, 2, 3}, 7))}));
	ps.records.push_back(ps.records[0]);
	// The marker is written like a normal value, as 0xffff, when the version is kept.
	ps.records[1].value = k_particle_no_value;
	EXPECT_EQ(saved(ps), concat({version_chunk(1), chunk(1, particle("fire", {1, 2, 3}, 7)),
		chunk(2, particle("fire", {1, 2, 3}, 0xffff))}));
	// Version 0 means no version chunk: ids then start at 0 instead of 1, and the value 7 of the
	// first particle is dropped.
	ps.version = 0;
	EXPECT_EQ(saved(ps), concat({chunk(0, particle("fire", {1, 2, 3})), chunk(1, particle("fire", {1, 2, 3}))}));
}

TEST(xr_level_ps_static, shift_moves_only_the_translation)
{
	const auto ps = load_as<xr_level_ps_static>(concat({version_chunk(1), chunk(1, particle("fire", {10, 0, 5}, 7))}));
	static_particle moved = ps.records[0];
	moved.shift({100, 2, -3});
	static_particle expected = ps.records[0];
	// (10, 0, 5) + (100, 2, -3) = (110, 2, 2); the other thirteen elements, the name and the value
	// must stay as they were.
	expected.transform = transform_at({110, 2, 2});
	EXPECT_EQ(moved, expected);
}

namespace {

std::vector<death_case> ps_static_death_cases()
{
	const std::string short_read = fatal_pattern("assertion failed", "xr_reader");
	const std::string bad_version = fatal_at("assertion failed", "xr_level_ps_static", 19);
	const bytes whole = particle("a", {}, 1);
	// Only the last byte of the matrix is missing, so the name and value still read well.
	const bytes cut(whole.begin(), whole.end() - 1);
	// A stored version of 0 is refused, although version 0 in memory stands for a file without a
	// version chunk. In the last case the bytes 1, 0 are the value, and the name "a" runs into the
	// end of its chunk.
	return {
		{"version_0", loading<xr_level_ps_static>(concat({version_chunk(0), chunk(1, particle("a", {}, 1))})),
			bad_version},
		{"version_2", loading<xr_level_ps_static>(version_chunk(2)), bad_version},
		// Eight bytes are no version chunk, and cannot hold a name and a transform.
		{"chunk_0_of_8_bytes", loading<xr_level_ps_static>(chunk(0, {'a', 0, 1, 2, 3, 4, 5, 6})), short_read},
		{"particle_cut_short", loading<xr_level_ps_static>(concat({version_chunk(1), chunk(1, cut)})), short_read},
		{"name_without_terminator", loading<xr_level_ps_static>(concat({version_chunk(1), chunk(1, {1, 0, 'a'})})),
			short_read},
	};
}

class xr_level_ps_static_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_level_ps_static_errors, bad_file_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_level_ps_static_errors, testing::ValuesIn(ps_static_death_cases()),
	death_case_name);
