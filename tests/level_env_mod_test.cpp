/*
 * Builds small env modifier files in memory, loads them and checks the decoded records, the
 * position shift and the fatal reports for bad files. The tests wrap the payload from modifier()
 * in chunks, with or without a version chunk, and that chunk decides whether the loader expects
 * the trailing value. The death cases form a table of named loads that one parameterised test
 * runs.
 */
#include <gtest/gtest.h>

#include "tests/list_test_support.h"
#include "tools/sample_level_env_mod.h"
#include "world/xr_level_env_mod.h"

namespace {

// Gives 12 bytes of position and 16 words, 76 bytes in all. A value of zero or more adds two
// bytes, so the default of -1 leaves the value out.
bytes modifier(vec3f position, int value = -1)
{
	return bytes_of([&](xr_writer& w) {
		w.write_vec3f(position);
		for (uint32_t v = 0; v < 16; ++v)
			w.write_u32(0xa0 + v);
		if (value >= 0)
			w.write_u16(uint16_t(value));
	});
}

} // namespace

TEST(xr_level_env_mod, load_reads_value_only_after_version_chunk)
{
	const auto with = load_as<xr_level_env_mod>(concat({version_chunk(23), chunk(1, modifier({1, 2, 3}, 0x1234))}));
	ASSERT_EQ(with.records.size(), 1u);
	EXPECT_EQ(with.records[0].position, (vec3f{1, 2, 3}));
	EXPECT_EQ(with.records[0].values[15], 0xafu);
	EXPECT_EQ(with.records[0].value, 0x1234u);

	const auto without =
		load_as<xr_level_env_mod>(concat({chunk(0, modifier({1, 2, 3})), chunk(1, modifier({4, 5, 6}))}));
	EXPECT_EQ(without.version, 0u);
	ASSERT_EQ(without.records.size(), 2u);
	EXPECT_EQ(without.records[0].value, k_env_modifier_no_value);
	EXPECT_EQ(without.records[1].position, (vec3f{4, 5, 6}));
}

TEST(xr_level_env_mod, shift_moves_only_the_position)
{
	const auto env = load_as<xr_level_env_mod>(concat({version_chunk(23), chunk(1, modifier({1, 2, 3}, 9))}));
	env_modifier moved = env.records[0];
	moved.shift({10, 20, 30});
	// Only the position differs from the loaded record, so comparing whole records also catches a
	// shift that touches another field.
	env_modifier expected = env.records[0];
	expected.position = {11, 22, 33};
	EXPECT_EQ(moved, expected);
}

namespace {

std::vector<death_case> env_mod_death_cases()
{
	// An explicit version 0 is refused, although a file without a version chunk loads and reports
	// version 0.
	const std::string bad_version = fatal_at("assertion failed", "xr_level_env_mod", 19);
	const std::string short_read = fatal_pattern("assertion failed", "xr_reader");
	// Cut to 60 bytes, this payload keeps the position and 12 of the 16 words, so the read fails
	// before the value matters.
	const bytes versioned = modifier({}, 1);
	return {
		{"version_22", loading<xr_level_env_mod>(concat({version_chunk(22), chunk(1, versioned)})), bad_version},
		{"version_0", loading<xr_level_env_mod>(version_chunk(0)), bad_version},
		// With a version every modifier needs its two-byte value.
		{"modifier_without_value", loading<xr_level_env_mod>(concat({version_chunk(23), chunk(1, modifier({}))})),
			short_read},
		{"modifier_cut_short", loading<xr_level_env_mod>(chunk(0, bytes(versioned.begin(), versioned.begin() + 60))),
			short_read},
	};
}

class xr_level_env_mod_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_level_env_mod_errors, bad_file_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_level_env_mod_errors, testing::ValuesIn(env_mod_death_cases()), death_case_name);
