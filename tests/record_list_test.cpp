/*
 * Checks how a list of records is read from and written to two layouts: numbered chunks, one
 * record each, and a count followed by the records. Inputs are built byte by byte from a small
 * record type and compared mostly by tag, so a wrong order or a wrong choice between duplicates
 * shows directly. Broken layouts run as death tests, because the loader ends the process instead
 * of returning an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/list_test_support.h"
#include "world/xr_record_list.h"

namespace {

// A record of one u32 tag and a position.
struct tagged_point {
	// 4 bytes of tag plus three 4-byte floats. It has to change together with load and save, and
	// with the byte count expected of the counted layout.
	static constexpr size_t min_bytes = 16;
	uint32_t tag = 0;
	vec3f p;
	void load(xr_reader& r)
	{
		tag = r.read_u32();
		p = r.read_vec3f();
	}
	void save(xr_writer& w) const
	{
		w.write_u32(tag);
		w.write_vec3f(p);
	}
	void shift(const vec3f& by) { p += by; }
};

// Every point has the same position, so records made here differ by tag alone.
bytes point(uint32_t tag) { return bytes_of([&](xr_writer& w) { tagged_point{tag, {1, 2, 3}}.save(w); }); }

std::vector<uint32_t> tags_of(const xr_record_list<tagged_point>& list)
{
	std::vector<uint32_t> tags;
	for (const tagged_point& p : list.records)
		tags.push_back(p.tag);
	return tags;
}

std::vector<uint32_t> numbered_tags(const bytes& file, uint32_t first_id)
{
	xr_reader r(file.data(), file.size());
	xr_record_list<tagged_point> list;
	list.load_numbered(r, first_id);
	return tags_of(list);
}

} // namespace

TEST(record_list, load_numbered_takes_run_of_numbers_in_id_order_first_chunk_of_a_number_winning)
{
	// In "repeated number" the file holds tags 11, 10, 21 under numbers 1, 0, 1: number 0 gives
	// 10, then the earlier chunk 1 gives 11 and 21 is never taken. In "from 1" chunk 0 has only 4
	// bytes, too few for a record, so reading it as one would fail.
	const struct {
		const char* name;
		bytes file;
		uint32_t first_id;
		std::vector<uint32_t> tags;
	} cases[] = {
		{"in order", concat({chunk(0, point(10)), chunk(1, point(11)), chunk(2, point(12))}), 0, {10, 11, 12}},
		{"gap ends the run", concat({chunk(0, point(10)), chunk(2, point(12))}), 0, {10}},
		{"stored backwards", concat({chunk(2, point(12)), chunk(1, point(11)), chunk(0, point(10))}), 0, {10, 11, 12}},
		{"repeated number", concat({chunk(1, point(11)), chunk(0, point(10)), chunk(1, point(21))}), 0, {10, 11}},
		{"from 1, chunk 0 ignored", concat({chunk(0, {1, 0, 0, 0}), chunk(1, point(11)), chunk(2, point(12))}), 1,
			{11, 12}},
		{"first number missing", concat({chunk(1, point(11))}), 0, {}},
		{"empty file", {}, 0, {}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(numbered_tags(c.file, c.first_id), c.tags) << c.name;
}

TEST(record_list, save_numbered_and_counted_mirror_their_loads)
{
	xr_record_list<tagged_point> list;
	list.records = {{7, {1, 2, 3}}, {8, {4, 5, 6}}};
	const bytes numbered = bytes_of([&](xr_writer& w) { list.save_numbered(w, 1); });
	EXPECT_EQ(numbered, concat({chunk(1, point(7)), chunk(2, bytes_of([](xr_writer& w) {
		tagged_point{8, {4, 5, 6}}.save(w);
	}))}));
	EXPECT_EQ(numbered_tags(numbered, 1), (std::vector<uint32_t>{7, 8}));

	const bytes counted = bytes_of([&](xr_writer& w) { list.save_counted(w); });
	ASSERT_EQ(counted.size(), 4 + 2 * 16u);
	xr_reader r(counted.data(), counted.size());
	xr_record_list<tagged_point> again;
	again.load_counted(r);
	EXPECT_EQ(tags_of(again), (std::vector<uint32_t>{7, 8}));
	EXPECT_EQ(again.records[1].p, (vec3f{4, 5, 6}));
}

TEST(record_list, locate_chunk_tells_empty_from_missing_and_reads_compressed_unpacked)
{
	// Number 6 is stored twice, first with the compression flag set in its id. The lookup has to
	// ignore that flag to match 6, and stop at the first match; the plain chunk holding 9 would
	// fail the compressed() check.
	const bytes file = concat({chunk(4, {}), chunk(6 | k_chunk_compressed, k_packed_letter_a), chunk(6, {9})});
	xr_reader r(file.data(), file.size());
	const auto empty = r.locate_chunk(4);
	ASSERT_TRUE(empty);
	EXPECT_EQ(empty->size, 0u);
	EXPECT_FALSE(r.locate_chunk(5));
	const auto packed = r.locate_chunk(6);
	ASSERT_TRUE(packed);
	EXPECT_TRUE(packed->compressed());
	EXPECT_EQ(r.open(*packed).read_string(), "A");
}

TEST(record_list, append_moves_child_records_behind_parent_and_empties_child)
{
	xr_record_list<tagged_point> parent, child, empty;
	parent.records = {{1, {}}, {2, {}}};
	child.records = {{3, {}}, {4, {}}};
	parent.append(child);
	EXPECT_EQ(tags_of(parent), (std::vector<uint32_t>{1, 2, 3, 4}));
	EXPECT_TRUE(child.records.empty());
	empty.append(parent);
	EXPECT_EQ(tags_of(empty), (std::vector<uint32_t>{1, 2, 3, 4}));
	EXPECT_TRUE(parent.records.empty());
}

TEST(record_list, shift_by_zero_keeps_negative_zero)
{
	xr_record_list<tagged_point> list;
	list.records = {{1, {-0.0f, 5, 0}}};
	// Adding 0.0f to -0.0f gives +0.0f, so passing a zero shift on to each record would lose the
	// sign. Comparing with == cannot see this, hence signbit.
	list.shift({});
	EXPECT_TRUE(std::signbit(list.records[0].p.x));
	list.shift({1, -5, 0.5f});
	EXPECT_EQ(list.records[0].p, (vec3f{1, 0, 0.5f}));
}

namespace {

std::vector<death_case> record_list_death_cases()
{
	const std::string short_read = fatal_pattern("assertion failed", "xr_reader");
	// The last chunk still declares 16 bytes but only 15 remain. Looking for the absent number 3
	// has to pass over it, so the search alone must notice the cut.
	bytes cut = concat({chunk(0, point(1)), chunk(1, point(2))});
	cut.pop_back();
	return {
		{"numbered_chunk_cut_short", [cut] { numbered_tags(cut, 0); }, short_read},
		{"chunk_header_cut_short", [] { numbered_tags(concat({chunk(0, point(1)), bytes{1, 0, 0}}), 0); }, short_read},
		{"locate_past_cut_chunk", [cut] {
			xr_reader r(cut.data(), cut.size());
			r.locate_chunk(3);
		}, short_read},
		{"counted_beyond_data", [] {
			// Three records need 48 bytes, and 32 follow the count.
			const bytes file = concat({bytes{3, 0, 0, 0}, point(1), point(2)});
			xr_reader r(file.data(), file.size());
			xr_record_list<tagged_point> list;
			list.load_counted(r);
		}, short_read},
		{"count_huge", [] {
			// This count asks for almost 64 GiB of records with 16 bytes present; the expected
			// report comes from the reader, not from a failed allocation.
			const bytes file = concat({bytes{0xff, 0xff, 0xff, 0xff}, point(1)});
			xr_reader r(file.data(), file.size());
			xr_record_list<tagged_point> list;
			list.load_counted(r);
		}, short_read},
	};
}

class record_list_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(record_list_errors, bad_layout_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, record_list_errors, testing::ValuesIn(record_list_death_cases()), death_case_name);
