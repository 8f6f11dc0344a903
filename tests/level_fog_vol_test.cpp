/*
 * Checks loading, saving and shifting of fog volumes, which mix a text name with binary
 * transforms. The name has no stored length and ends at a line end, so the hard part is telling
 * that line end from the first bytes of the transform after it. fog_file() writes the expected
 * layout by hand, independent of the saver, and transform_from() chooses the bytes that follow the
 * name. Damaged variants of one good file then feed the death tests.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/list_test_support.h"
#include "tools/sample_level_fog_vol.h"
#include "world/xr_level_fog_vol.h"

namespace {

// A transform whose first four bytes are the little-endian word first_word.
fmatrix transform_from(uint32_t first_word, vec3f t = {7, 8, 9})
{
	fmatrix m;
	// Copies the bits rather than converting the number, so on a little-endian machine 0x3f800a0d
	// is stored as 0d 0a 80 3f and the transform begins with CR LF.
	m.m[0] = std::bit_cast<float>(first_word);
	for (int i = 1; i < 16; ++i)
		m.m[i] = float(i) * 0.25f;
	// The translation lies in elements 12 to 14 and replaces what the loop put there. Element 15
	// stays 3.75, so a loader that assumed 1 there would fail the comparison.
	m.m[12] = t.x;
	m.m[13] = t.y;
	m.m[14] = t.z;
	return m;
}

// Writes a file that claims one volume: a two-byte version, a four-byte count, the name and its
// line end without a NUL, a 64-byte transform, then the count of sub transforms and the transforms
// themselves.
bytes fog_file(uint16_t version, const char* name, const char* line_end, const fmatrix& transform,
	const std::vector<fmatrix>& subs)
{
	return bytes_of([&](xr_writer& w) {
		w.write_u16(version);
		w.write_u32(1);
		w.write_raw(name, std::strlen(name));
		w.write_raw(line_end, std::strlen(line_end));
		w.write_fmatrix(transform);
		w.write_u32(uint32_t(subs.size()));
		for (const fmatrix& m : subs)
			w.write_fmatrix(m);
	});
}

} // namespace

TEST(xr_level_fog_vol, save_writes_name_then_cr_lf_then_transforms)
{
	xr_level_fog_vol fog;
	fog.records.resize(1);
	fog.records[0].name = "a";
	fog.records[0].transform = transform_from(0x3f800000u);
	fog.records[0].sub_transforms = {transform_from(1), transform_from(2)};
	const bytes file = saved(fog);
	ASSERT_EQ(file.size(), 2 + 4 + 3 + 64 + 4 + 128u);
	EXPECT_EQ(bytes(file.begin(), file.begin() + 9), (bytes{3, 0, 1, 0, 0, 0, 'a', '\r', '\n'}));
	EXPECT_EQ(file, fog_file(3, "a", "\r\n", transform_from(0x3f800000u), {transform_from(1), transform_from(2)}));
}

TEST(xr_level_fog_vol, load_consumes_exactly_one_line_end_whatever_the_transform_begins_with)
{
	// First words whose low bytes are CR, LF, CR LF and LF CR.
	const uint32_t first_words[] = {0x3f800000u, 0x3f80000du, 0x3f80000au, 0x3f800a0du, 0x3f800d0au};
	for (const char* line_end : {"\r\n", "\n", "\r"}) {
		for (uint32_t word : first_words) {
			// A lone CR before a transform beginning with LF reads as CR LF: the bytes cannot tell.
			if (std::strcmp(line_end, "\r") == 0 && (word & 0xff) == '\n')
				continue;
			SCOPED_TRACE(testing::Message() << "line end of " << std::strlen(line_end) << " byte(s), first word "
							<< std::hex << word);
			const fmatrix transform = transform_from(word);
			const auto fog = load_as<xr_level_fog_vol>(fog_file(2, "fog_a", line_end, transform, {transform_from(5)}));
			ASSERT_EQ(fog.records.size(), 1u);
			EXPECT_EQ(fog.records[0].name, "fog_a");
			// Compares the bits of the first element, so a line end that took one byte too many or
			// too few shows up here.
			EXPECT_EQ(std::bit_cast<uint32_t>(fog.records[0].transform.m[0]), word);
			EXPECT_EQ(fog.records[0].transform, transform);
			ASSERT_EQ(fog.records[0].sub_transforms.size(), 1u);
			EXPECT_EQ(fog.records[0].sub_transforms[0], transform_from(5));
		}
	}
	// An empty name is a line end alone.
	const auto unnamed = load_as<xr_level_fog_vol>(fog_file(3, "", "\n", transform_from(0xd), {}));
	// The word 0xd puts a CR straight after the LF that ends the empty name. A loader that took LF
	// CR as one line end would lose a byte of the transform.
	EXPECT_EQ(unnamed.records[0].name, "");
	EXPECT_EQ(unnamed.records[0].transform, transform_from(0xd));
}

TEST(xr_level_fog_vol, shift_moves_only_the_translations)
{
	auto fog = load_as<xr_level_fog_vol>(fog_file(3, "a", "\r\n", transform_from(1, {1, 2, 3}),
		{transform_from(2, {10, 20, 30}), transform_from(3, {-1, -2, -3})}));
	fog_volume moved = fog.records[0];
	moved.shift({100, 2, -3});
	fog_volume expected = fog.records[0];
	// The first words 1, 2 and 3 are the same as in the loaded volume, so only the translations
	// may differ. For the main transform that is {1, 2, 3} + {100, 2, -3} = {101, 4, 0}.
	expected.transform = transform_from(1, {101, 4, 0});
	expected.sub_transforms = {transform_from(2, {110, 22, 27}), transform_from(3, {99, 0, -6})};
	EXPECT_EQ(moved, expected);
}

namespace {

std::vector<death_case> fog_vol_death_cases()
{
	const std::string bad_version = fatal_at("assertion failed", "xr_level_fog_vol", 30);
	const std::string short_read = fatal_pattern("assertion failed", "xr_reader");
	const bytes good = fog_file(3, "a", "\r\n", transform_from(1), {transform_from(2)});
	// Overwrites four bytes of a fresh copy, low byte first. Offset 2 is the volume count, and
	// offset 2 + 4 + 3 + 64 = 73 is the sub transform count, which holds only while the name is
	// one letter with a two-byte line end.
	auto with_word = [&](size_t offset, uint32_t value) {
		bytes b = good;
		for (int i = 0; i < 4; ++i)
			b[offset + i] = uint8_t(value >> (8 * i));
		return b;
	};
	// The huge counts check that a size calculation does not wrap: 0x40000000 transforms of 64
	// bytes are 2^36 bytes, which is zero in 32 bits and would pass for an empty list.
	return {
		{"version_1", loading<xr_level_fog_vol>(fog_file(1, "a", "\r\n", transform_from(1), {})), bad_version},
		{"version_4", loading<xr_level_fog_vol>(fog_file(4, "a", "\r\n", transform_from(1), {})), bad_version},
		{"volume_count_beyond_data", loading<xr_level_fog_vol>(with_word(2, 2)), short_read},
		{"volume_count_huge", loading<xr_level_fog_vol>(with_word(2, 0xffffffffu)), short_read},
		{"sub_transform_count_beyond_data", loading<xr_level_fog_vol>(with_word(2 + 4 + 3 + 64, 2)), short_read},
		{"sub_transform_count_huge", loading<xr_level_fog_vol>(with_word(2 + 4 + 3 + 64, 0x40000000u)), short_read},
		{"name_without_line_end", loading<xr_level_fog_vol>(concat({bytes{3, 0, 1, 0, 0, 0}, bytes(80, 'a')})),
			fatal_pattern("assertion failed", "xr_level_fog_vol")},
		{"nothing_after_name", loading<xr_level_fog_vol>(bytes{3, 0, 1, 0, 0, 0, 'a', '\r', '\n'}), short_read},
	};
}

class xr_level_fog_vol_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_level_fog_vol_errors, bad_file_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_level_fog_vol_errors, testing::ValuesIn(fog_vol_death_cases()), death_case_name);
