/*
 * Checks how build.lights is loaded, saved and shifted, using files built in memory from numbered
 * lights. A record takes 100 bytes in the narrow form and 104 in the wide one, and the loader has
 * to tell which from the chunk sizes alone. The helpers therefore take a count and a form for each
 * chunk, and the tests pick counts whose sizes settle the form, leave it open or contradict each
 * other.
 */
#include <gtest/gtest.h>

#include "tests/list_test_support.h"
#include "tools/sample_build_lights.h"
#include "world/xr_build_lights.h"

namespace {

// Light k of a list: heads (k, 2), leading 10..12, position (k, -k, 0.5), trailing 20..37, and in
// the wide form 0xfeed + k.
void write_light(xr_writer& w, uint32_t k, bool wide)
{
	// The fields add up to 4 + 12 + 12 + 72 = 100 bytes, and the wide form's last value makes 104.
	w.write_u16(uint16_t(k));
	w.write_u16(2);
	for (uint32_t v = 10; v < 13; ++v)
		w.write_u32(v);
	w.write_vec3f({float(k), -float(k), 0.5f});
	for (uint32_t v = 20; v < 38; ++v)
		w.write_u32(v);
	if (wide)
		w.write_u32(0xfeed + k);
}

// Numbering restarts at 0 in each chunk, so a record's values depend on its place in its own list.
bytes lights(uint32_t count, bool wide)
{
	return bytes_of([&](xr_writer& w) {
		for (uint32_t k = 0; k < count; ++k)
			write_light(w, k, wide);
	});
}

// A count of 0 still writes its chunk, only with no data in it.
bytes light_file(uint32_t a, uint32_t b, uint32_t c, bool wide)
{
	return concat({chunk(0, lights(a, wide)), chunk(1, lights(b, wide)), chunk(2, lights(c, wide))});
}

std::vector<size_t> counts_of(const xr_build_lights& l)
{
	return {l.lists[0].records.size(), l.lists[1].records.size(), l.lists[2].records.size()};
}

} // namespace

TEST(xr_build_lights, load_tells_record_size_from_chunk_sizes)
{
	// The record size must divide every chunk: 208 and 104 fit only 104, while 200 and 300 fit
	// only 100. Where one chunk has 2600 bytes, the other chunk decides, even though it comes
	// later in the file.
	const struct {
		const char* name;
		bytes file;
		uint32_t record_size;
		std::vector<size_t> counts;
	} cases[] = {
		{"208, 104 and 0 bytes", light_file(2, 1, 0, true), 104, {2, 1, 0}},
		{"200 and 300 bytes", concat({chunk(0, lights(2, false)), chunk(2, lights(3, false))}), 100, {2, 0, 3}},
		// 2600 bytes are 26 narrow or 25 wide records.
		{"2600 bytes wide and 104", concat({chunk(1, lights(25, true)), chunk(0, lights(1, true))}), 104, {1, 25, 0}},
		{"2600 bytes narrow and 100", concat({chunk(2, lights(26, false)), chunk(1, lights(1, false))}), 100,
			{0, 1, 26}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const auto l = load_as<xr_build_lights>(c.file);
		EXPECT_EQ(l.record_size, c.record_size);
		EXPECT_EQ(counts_of(l), c.counts);
	}
	// Light 2 of the list has 20 + 17 = 37 as its last trailing value. The narrow form stores no
	// wide value, so it reads as 0.
	const auto narrow = load_as<xr_build_lights>(cases[1].file);
	EXPECT_EQ(narrow.lists[2].records[2].position, (vec3f{2, -2, 0.5f}));
	EXPECT_EQ(narrow.lists[2].records[2].trailing[17], 37u);
	EXPECT_EQ(narrow.lists[2].records[2].wide_value, 0u);
	const auto wide = load_as<xr_build_lights>(cases[0].file);
	EXPECT_EQ(wide.lists[0].records[1].head[0], 1u);
	EXPECT_EQ(wide.lists[0].records[1].wide_value, 0xfeeeu);
}

TEST(xr_build_lights, load_of_undetectable_sizes_says_so_and_holds_no_lights)
{
	// Here 26 narrow and 25 wide lights both make 2600 bytes in all three chunks, and empty chunks
	// fit either size too, so nothing settles the form.
	for (const bytes& file : {light_file(26, 26, 26, false), light_file(25, 25, 25, true), light_file(0, 0, 0, true),
		     bytes{}}) {
		testing::internal::CaptureStderr();
		const auto l = load_as<xr_build_lights>(file);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't autodetect build.lights version\n");
		EXPECT_EQ(l.record_size, 0u);
		EXPECT_EQ(counts_of(l), (std::vector<size_t>{0, 0, 0}));
		// Saved in the wide form, which here means three empty chunks.
		EXPECT_EQ(saved(l), light_file(0, 0, 0, true));
	}
}

TEST(xr_build_lights, save_writes_the_last_value_only_in_the_wide_form)
{
	// Changing record_size after loading converts the file: narrow drops the wide values that were
	// read, and wide writes 0 for those that never existed.
	auto l = load_as<xr_build_lights>(light_file(2, 0, 1, true));
	l.record_size = k_narrow_light_bytes;
	EXPECT_EQ(saved(l), light_file(2, 0, 1, false));
	l = load_as<xr_build_lights>(light_file(1, 1, 0, false));
	l.record_size = k_wide_light_bytes;
	EXPECT_EQ(saved(l), bytes_of([](xr_writer& w) {
		for (uint32_t k = 0; k < 3; ++k) {
			w.open_chunk(k);
			// The third list is empty, yet its chunk is still expected in the saved file.
			if (k < 2) {
				const bytes narrow = lights(1, false);
				w.write_raw(narrow.data(), narrow.size());
				w.write_u32(0);
			}
			w.close_chunk();
		}
	}));
}

TEST(xr_build_lights, shift_moves_only_the_position)
{
	const auto l = load_as<xr_build_lights>(light_file(0, 2, 0, true));
	// Light 1 stands at (1, -1, 0.5), so the shift gives (11, 19, 30.5). Comparing whole records
	// shows that the other fields stayed as they were.
	build_light moved = l.lists[1].records[1];
	moved.shift({10, 20, 30});
	build_light expected = l.lists[1].records[1];
	expected.position = {11, 19, 30.5f};
	EXPECT_EQ(moved, expected);
}

namespace {

std::vector<death_case> build_lights_death_cases()
{
	// Shared by the two cases without a common record size: 150 is a multiple of neither 100 nor
	// 104, and chunks of 104 and 100 bytes each fit a different one. The compressed chunk is
	// instead reported from xr_reader.
	const std::string bad_sizes = fatal_at("assertion failed", "xr_build_lights", 31);
	return {
		{"chunk_of_150_bytes", loading<xr_build_lights>(concat({chunk(0, lights(2, false)), chunk(1, bytes(150, 0))})),
			bad_sizes},
		{"one_chunk_wide_one_narrow", loading<xr_build_lights>(concat({chunk(0, lights(1, true)),
			chunk(1, lights(1, false))})), bad_sizes},
		{"compressed_chunk", loading<xr_build_lights>(chunk(1 | k_chunk_compressed, k_packed_letter_a)),
			fatal_pattern("assertion failed", "xr_reader")},
	};
}

class xr_build_lights_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_build_lights_errors, bad_file_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_build_lights_errors, testing::ValuesIn(build_lights_death_cases()),
	death_case_name);
