#include <gtest/gtest.h>

#include "tests/list_test_support.h"
#include "tools/sample_level_snd_static.h"
#include "world/xr_level_snd_static.h"

namespace {

// Eight different values, 0x100 to 0x107, make a misplaced read visible: the last one is right
// only if the name, its NUL and the 12 position bytes were stepped over exactly.
bytes sound_data(const char* name, vec3f position)
{
	return bytes_of([&](xr_writer& w) {
		w.write_cstr(name);
		w.write_vec3f(position);
		for (uint32_t v = 0; v < 8; ++v)
			w.write_u32(0x100 + v);
	});
}

} // namespace

TEST(xr_level_snd_static, load_finds_sound_data_in_first_inner_chunk_0)
{
	// Other inner chunks around the data, and a later chunk 0, are passed over.
	const bytes file = concat({
		chunk(0, concat({chunk(3, {1, 2}), chunk(0, sound_data("ambient\\wind", {1, 2, 3})), chunk(0, {9})})),
		chunk(1, concat({chunk(k_chunk_compressed | 5, {7}), chunk(0, sound_data("b", {-4, 5, 6}))})),
	});
	const auto snd = load_as<xr_level_snd_static>(file);
	ASSERT_EQ(snd.records.size(), 2u);
	EXPECT_EQ(snd.records[0].name, "ambient\\wind");
	EXPECT_EQ(snd.records[0].position, (vec3f{1, 2, 3}));
	EXPECT_EQ(snd.records[0].values[7], 0x107u);
	EXPECT_EQ(snd.records[1].position, (vec3f{-4, 5, 6}));
	// Only the data that was read is written back, so the chunks around it are gone from the saved
	// file.
	EXPECT_EQ(saved(snd), concat({chunk(0, chunk(0, sound_data("ambient\\wind", {1, 2, 3}))),
		chunk(1, chunk(0, sound_data("b", {-4, 5, 6})))}));
}

TEST(xr_level_snd_static, shift_moves_only_the_position)
{
	const auto snd = load_as<xr_level_snd_static>(chunk(0, chunk(0, sound_data("a", {1, 2, 3}))));
	static_sound moved = snd.records[0];
	moved.shift({100, 2, -3});
	// Starting from a copy and changing the position alone makes the comparison cover the name and
	// the values too. The sums are 1 + 100, 2 + 2 and 3 - 3.
	static_sound expected = snd.records[0];
	expected.position = {101, 4, 0};
	EXPECT_EQ(moved, expected);
}

namespace {

std::vector<death_case> snd_static_death_cases()
{
	const std::string bad_data = fatal_at("assertion failed", "xr_level_snd_static", 22);
	const std::string short_read = fatal_pattern("assertion failed", "xr_reader");
	bytes whole = sound_data("a", {1, 2, 3});
	// One byte less cuts into the last 32-bit value, so everything before it can still be read.
	bytes cut(whole.begin(), whole.end() - 1);
	// Four cases end at one and the same check: an inner chunk 0 that is absent, in an empty
	// parent, empty itself or marked compressed. A compressed one is thus refused and not
	// unpacked. The last two cases get past that check and fail in the reader.
	return {
		{"no_inner_chunk_0", loading<xr_level_snd_static>(chunk(0, chunk(1, whole))), bad_data},
		{"empty_top_chunk", loading<xr_level_snd_static>(chunk(0, {})), bad_data},
		{"empty_inner_chunk_0", loading<xr_level_snd_static>(chunk(0, chunk(0, {}))), bad_data},
		{"compressed_inner_chunk_0", loading<xr_level_snd_static>(chunk(0, chunk(k_chunk_compressed, whole))),
			bad_data},
		{"inner_data_cut_short", loading<xr_level_snd_static>(chunk(0, chunk(0, cut))), short_read},
		{"name_without_terminator", loading<xr_level_snd_static>(chunk(0, chunk(0, {'a', 'b'}))), short_read},
	};
}

class xr_level_snd_static_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_level_snd_static_errors, bad_file_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_level_snd_static_errors, testing::ValuesIn(snd_static_death_cases()),
	death_case_name);
