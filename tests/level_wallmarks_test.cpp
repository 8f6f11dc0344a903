#include <gtest/gtest.h>

#include "tests/list_test_support.h"
#include "tools/sample_level_wallmarks.h"
#include "world/xr_level_wallmarks.h"

namespace {

// One set "wm\a"/"fx\b" with marks of the given vertex counts; mark m sits at (m, 0, 0) with value
// m + 0.5, its vertex v at (m, v, 1) followed by the bytes 0..11 offset by v.
bytes one_set(std::vector<uint32_t> vertex_counts)
{
	return bytes_of([&](xr_writer& w) {
		// The data opens with the number of sets. The mark count of a set stands before its two
		// names, not after them.
		w.write_u32(1);
		w.write_u32(uint32_t(vertex_counts.size()));
		w.write_cstr("wm\\a");
		w.write_cstr("fx\\b");
		for (uint32_t m = 0; m < vertex_counts.size(); ++m) {
			w.write_vec3f({float(m), 0, 0});
			w.write_f32(float(m) + 0.5f);
			// Each mark is followed directly by its own vertices, although the loaded set keeps
			// the vertices of its marks in one flat list.
			w.write_u32(vertex_counts[m]);
			for (uint32_t v = 0; v < vertex_counts[m]; ++v) {
				w.write_vec3f({float(m), float(v), 1});
				// Vertex 0 gets the bytes 0 to 11 and vertex 1 gets 1 to 12. With its position a
				// vertex takes 24 bytes.
				for (uint8_t b = 0; b < 12; ++b)
					w.write_u8(uint8_t(b + v));
			}
		}
	});
}

} // namespace

TEST(xr_level_wallmarks, load_reads_chunk_1_else_chunk_0_else_nothing_and_saves_chunk_1)
{
	// The middle mark has no vertices, which tests that the marks after it still find theirs. The
	// other set has one mark instead of three, so reading the wrong chunk shows in the mark count.
	const bytes data = one_set({2, 0, 1});
	const bytes other = one_set({1});
	// Chunk 1 wins even when it stands behind chunk 0, and an empty chunk 1 counts as absent, so
	// chunk 0 is read instead.
	const struct {
		const char* name;
		bytes file;
		size_t marks;
	} cases[] = {
		{"chunk 1", chunk(1, data), 3},
		{"chunk 0", chunk(0, data), 3},
		{"chunk 1 before chunk 0", concat({chunk(0, other), chunk(1, data)}), 3},
		{"empty chunk 1", concat({chunk(1, {}), chunk(0, data)}), 3},
		{"neither chunk", chunk(2, other), 0},
		{"empty file", {}, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const auto wm = load_as<xr_level_wallmarks>(c.file);
		if (c.marks == 0) {
			EXPECT_TRUE(wm.records.empty());
			// Without sets the save still writes chunk 1, holding a set count of zero.
			EXPECT_EQ(saved(wm), chunk(1, {0, 0, 0, 0}));
			continue;
		}
		ASSERT_EQ(wm.records.size(), 1u);
		const wallmark_set& set = wm.records[0];
		EXPECT_EQ(set.first_name, "wm\\a");
		EXPECT_EQ(set.second_name, "fx\\b");
		ASSERT_EQ(set.marks.size(), c.marks);
		EXPECT_EQ(set.marks[2].value, 2.5f);
		EXPECT_EQ(set.marks[2].vertex_count, 1u);
		ASSERT_EQ(set.vertices.size(), 3u);
		// Mark 0 owns vertices 0 and 1, mark 1 owns none, so vertex 2 is the first of mark 2 and
		// sits at x 2.
		EXPECT_EQ(set.vertices[1].position, (vec3f{0, 1, 1}));
		EXPECT_EQ(set.vertices[2].position, (vec3f{2, 0, 1}));
		EXPECT_EQ(set.vertices[1].rest[11], 12u);
		// Data that was read from chunk 0 also goes out as chunk 1.
		EXPECT_EQ(saved(wm), chunk(1, data));
	}
}

TEST(xr_level_wallmarks, shift_moves_marks_and_vertex_positions_only)
{
	const auto wm = load_as<xr_level_wallmarks>(chunk(1, one_set({1, 2})));
	// The shift works on a copy, which leaves the loaded set as the base for the expected one.
	wallmark_set moved = wm.records[0];
	moved.shift({10, 20, 30});
	// Comparing whole sets also checks that names, values, vertex counts and the trailing vertex
	// bytes stay as they were.
	wallmark_set expected = wm.records[0];
	expected.marks[0].position = {10, 20, 30};
	expected.marks[1].position = {11, 20, 30};
	expected.vertices[0].position = {10, 20, 31};
	expected.vertices[1].position = {11, 20, 31};
	expected.vertices[2].position = {11, 21, 31};
	EXPECT_EQ(moved, expected);
}

namespace {

std::vector<death_case> wallmarks_death_cases()
{
	// Huge counts have to meet the same reader assertion as counts that are too large by one.
	const std::string short_read = fatal_pattern("assertion failed", "xr_reader");
	// Overwrites four bytes of the set data, low byte first: the value 3 at offset 34 turns the
	// vertex count of 2 into 3 while the data still holds two vertices.
	auto with_word = [](size_t offset, uint32_t value) {
		bytes b = one_set({2});
		for (int i = 0; i < 4; ++i)
			b[offset + i] = uint8_t(value >> (8 * i));
		return chunk(1, b);
	};
	// Offsets in the set data: set count 0, mark count 4, names 8..17, vertex count 18 + 16.
	return {
		{"set_count_beyond_data", loading<xr_level_wallmarks>(with_word(0, 2)), short_read},
		{"set_count_huge", loading<xr_level_wallmarks>(with_word(0, 0xffffffffu)), short_read},
		{"mark_count_huge", loading<xr_level_wallmarks>(with_word(4, 0x10000000u)), short_read},
		{"vertex_count_beyond_data", loading<xr_level_wallmarks>(with_word(34, 3)), short_read},
		{"vertex_count_huge", loading<xr_level_wallmarks>(with_word(34, 0xfffffff0u)), short_read},
		{"counts_not_covering_vertices", [] {
			auto wm = load_as<xr_level_wallmarks>(chunk(1, one_set({2})));
			// The mark still claims two vertices but one is left, so the save has to stop in its
			// own unit instead of writing a file that cannot be read back.
			wm.records[0].vertices.pop_back();
			saved(wm);
		}, fatal_pattern("assertion failed", "xr_level_wallmarks")},
	};
}

class xr_level_wallmarks_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_level_wallmarks_errors, bad_file_stops_with_fatal_report)
{
	// The table holds functions, so a case does its loading here, inside the child process, and
	// not when the table is built.
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_level_wallmarks_errors, testing::ValuesIn(wallmarks_death_cases()),
	death_case_name);
