/*
 * Checks the binary reader on small buffers built in memory: looking up and opening chunks,
 * walking them in order, reading primitives and strings, and stopping when input is damaged. The
 * plain lookup, the walk and the numbered sequence are run over the same bytes and must agree on
 * what they find. Stops are tested as death tests, which run the statement in a child process, so
 * the reader in the test itself stays unchanged and can be used again. Many expected texts hold
 * byte offsets or check numbers, so a change to the test bytes or to the reader's checks has to be
 * carried into them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/xr_reader.h"
#include "core/xr_reading_file.h"
#include "core/xr_step_context.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "tests/test_support.h"

namespace {

// One literal 'A' with the initial tree: unpacked size 1, then the bit stream.
const std::string k_packed(k_packed_letter_a.begin(), k_packed_letter_a.end());

// Each chunk is an 8-byte header, id then size as little-endian 32-bit values, followed by its
// payload. The offsets expected below are sums of these: a one-byte chunk takes 9 bytes, so the
// next payload starts at 17.
std::vector<uint8_t> chunks(std::initializer_list<std::pair<uint32_t, std::string>> list)
{
	xr_memory_writer w;
	for (auto& [id, payload] : list)
		w.write_chunk(id, payload.data(), payload.size());
	return w.buffer();
}

// Has no check number, for tests where it does not matter which of the reader's checks stops the
// run.
const char* k_reader_fatal = "\\[bug\\] assertion failed at xr_reader:";

} // namespace

TEST(xr_reader, lookups_fail_on_empty_range)
{
	// A null pointer with length 0 must be answered from the length alone, without touching
	// memory.
	xr_reader r(nullptr, 0);
	EXPECT_EQ(r.find_chunk(1), 0u);
	EXPECT_FALSE(r.open_chunk(1));
	EXPECT_FALSE(r.locate_chunk(1));
	xr_chunk_walk walk(r);
	EXPECT_FALSE(walk.next());
}

// The ids of a reader's chunks as the walk passes them, each opened as an in-order reader would.
std::vector<std::pair<uint32_t, size_t>> walked(const xr_reader& r)
{
	std::vector<std::pair<uint32_t, size_t>> seen;
	// The id is the stored one, with the compressed flag still in it, while the size is taken
	// after opening and so counts unpacked bytes.
	for (xr_chunk_walk walk(r); const auto c = walk.next();)
		seen.emplace_back(c->stored_id, r.open(*c).size());
	return seen;
}

TEST(xr_reader, lookups_take_first_of_duplicate_ids)
{
	auto bytes = chunks({{7, "x"}, {3, "first"}, {3, "second"}});
	xr_reader r(bytes.data(), bytes.size());
	// find_chunk returns the payload size and moves the cursor, unlike open_chunk and
	// locate_chunk, which leave it where it is.
	EXPECT_EQ(r.find_chunk(3), 5u);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.pointer()), 5), "first");
	// The cursor sits at the payload, for a header read in place.
	EXPECT_EQ(r.tell(), 8 + 1 + 8u);
	auto c = r.open_chunk(3);
	ASSERT_TRUE(c);
	EXPECT_EQ(c->size(), 5u);
	EXPECT_EQ(c->read_u8(), 'f');
	const auto located = r.locate_chunk(3);
	ASSERT_TRUE(located);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(located->payload), located->size), "first");
	// Opening a chunk leaves the reader's cursor alone.
	EXPECT_EQ(r.tell(), 8 + 1 + 8u);
}

TEST(xr_reader, chunk_of_size_zero_is_none_for_open_but_empty_for_iteration)
{
	auto bytes = chunks({{1, ""}, {2, "ab"}});
	xr_reader r(bytes.data(), bytes.size());
	// find_chunk answers 0 for an empty chunk as it does for a missing one. Only locate_chunk and
	// the walk tell the two apart.
	EXPECT_EQ(r.find_chunk(1), 0u);
	EXPECT_FALSE(r.open_chunk(1));
	const auto located = r.locate_chunk(1);
	ASSERT_TRUE(located);
	EXPECT_EQ(located->size, 0u);
	EXPECT_EQ(walked(r), (std::vector<std::pair<uint32_t, size_t>>{{1, 0}, {2, 2}}));
	xr_chunk_sequence numbered(r);
	EXPECT_FALSE(numbered.open(1));
	ASSERT_TRUE(numbered.locate(1));
	EXPECT_EQ(numbered.locate(1)->size, 0u);
}

TEST(xr_reader, compressed_chunk_is_unpacked_by_open_and_located_raw)
{
	auto bytes = chunks({{5 | k_chunk_compressed, k_packed}});
	xr_reader r(bytes.data(), bytes.size());
	auto c = r.open_chunk(5);
	ASSERT_TRUE(c);
	ASSERT_EQ(c->size(), 1u);
	EXPECT_EQ(c->read_u8(), 'A');
	const auto located = r.locate_chunk(5);
	ASSERT_TRUE(located);
	EXPECT_TRUE(located->compressed());
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(located->payload), located->size), k_packed);
	EXPECT_EQ(walked(r), (std::vector<std::pair<uint32_t, size_t>>{{5 | k_chunk_compressed, 1}}));
	// find_chunk would leave the cursor on packed bytes to be read in place, so a compressed chunk
	// stops it rather than being unpacked.
	EXPECT_DEATH(r.find_chunk(5), "\\[bug\\] assertion failed at xr_reader:72");
	// A compressed chunk that does not unpack is fatal when it is opened, not when it is passed.
	auto broken = chunks({{2, "ok"}, {5 | k_chunk_compressed, std::string("\xff\xff\xff\x7f", 4)}});
	xr_reader b(broken.data(), broken.size());
	xr_chunk_walk walk(b);
	ASSERT_TRUE(walk.next());
	// Stepping onto the damaged chunk has to succeed, because the walk needs only its header. The
	// payload is unpacked by open.
	const auto bad = walk.next();
	ASSERT_TRUE(bad);
	EXPECT_DEATH(b.open(*bad), "\\[bug\\]");
}

TEST(xr_chunk_sequence, finds_what_open_chunk_finds_in_any_order_of_look_ups)
{
	// An id of 16777216 among single digits: a table indexed directly by id would need that many
	// slots to reach it.
	const uint32_t big = 1u << 24;
	auto bytes = chunks({{0, "a"}, {1, "b"}, {3, "c"}, {1, "dup"}, {2, ""}, {big, "far"}, {7, "g"}, {big, "far2"}});
	// The orders run forwards, backwards, with repeats and with missing ids. Asking for 7 first
	// passes both chunks numbered 1, and a later request for 1 must still give "b", not "dup".
	const std::vector<std::vector<uint32_t>> orders = {
		{0, 1, 2, 3, 4, 5, 6, 7, 8},
		{7, 0, 3, 1, 1, big, 2, 9, 0},
		{big, big, 3, 0, 7},
		{9, 0, 1, 2, 3},
	};
	auto text_of = [](const std::optional<xr_reader>& c) {
		return c ? std::string(reinterpret_cast<const char*>(c->data()), c->size()) : std::string("<none>");
	};
	for (const auto& order : orders) {
		xr_reader r(bytes.data(), bytes.size());
		xr_chunk_sequence numbered(r);
		for (uint32_t id : order) {
			// A new plain reader for each look-up, so the reference answer cannot depend on what
			// was asked before.
			xr_reader plain(bytes.data(), bytes.size());
			EXPECT_EQ(text_of(numbered.open(id)), text_of(plain.open_chunk(id))) << "id " << id;
		}
	}
}

TEST(xr_reader, primitives_read_little_endian_at_any_alignment)
{
	// The leading byte puts the 16-bit value at offset 1, the 32-bit one at 3 and the float at 7,
	// none of them aligned. The last four bytes form 0x3f800000, which is 1.0.
	const uint8_t bytes[] = {0xff, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x00, 0x80, 0x3f};
	xr_reader r(bytes, sizeof(bytes));
	EXPECT_EQ(r.read_u8(), 0xffu);
	EXPECT_EQ(r.read_u16(), 0x0201u);
	EXPECT_EQ(r.read_u32(), 0x06050403u);
	EXPECT_EQ(r.read_f32(), 1.0f);
	EXPECT_TRUE(r.at_end());
}

TEST(xr_reader, strings_and_lines)
{
	const std::string text("a\r\n\r\nb", 6);
	xr_reader lines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
	std::string s;
	lines.read_line(s);
	EXPECT_EQ(s, "a");
	// The blank line between the two is skipped, as read_line consumes the whole run of line-end
	// characters after a line.
	lines.read_line(s);
	EXPECT_EQ(s, "b");
	EXPECT_TRUE(lines.at_end());

	// The length is given because the string would otherwise end at the embedded NUL. The second
	// part has no NUL, which read_string accepts.
	const std::string two("ab\0cd", 5);
	xr_reader strings(reinterpret_cast<const uint8_t*>(two.data()), two.size());
	EXPECT_EQ(strings.read_cstr(), "ab");
	strings.read_string(s);
	EXPECT_EQ(s, "cd");
	EXPECT_TRUE(strings.at_end());
}

TEST(xr_reader, string_without_nul_runs_to_end_but_cstr_stops)
{
	const uint8_t ab[] = {'a', 'b'};
	xr_reader r(ab, sizeof(ab));
	std::string s;
	r.read_string(s);
	EXPECT_EQ(s, "ab");
	EXPECT_TRUE(r.at_end());
	xr_reader c(ab, sizeof(ab));
	EXPECT_DEATH(c.read_cstr(), k_reader_fatal);
}

// Every read that would pass the end of its range stops the program instead.
TEST(xr_reader, reads_past_end_are_fatal)
{
	// With three bytes, each case asks for more than is left: a count of 2 records of 2 bytes
	// needs 4. The string and line cases first skip to the end, where even an empty result is
	// refused.
	const uint8_t three[] = {1, 2, 3};
	struct read_case {
		const char* name;
		void (*read)(xr_reader&);
	};
	const read_case cases[] = {
		{"u32", [](xr_reader& r) { r.read_u32(); }},
		{"vec3f", [](xr_reader& r) { r.read_vec3f(); }},
		{"raw", [](xr_reader& r) { uint8_t d[4]; r.read_raw(d, 4); }},
		{"skip", [](xr_reader& r) { r.skip(4); }},
		{"string at end", [](xr_reader& r) { r.skip(3); r.read_string(); }},
		{"line at end", [](xr_reader& r) { std::string s; r.skip(3); r.read_line(s); }},
		{"count", [](xr_reader& r) { r.check_count(2, 2); }},
		{"huge count", [](xr_reader& r) { r.check_count(UINT64_MAX / 2, 4); }},
	};
	for (const read_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_reader r(three, sizeof(three));
		EXPECT_DEATH(c.read(r), k_reader_fatal);
	}
}

TEST(xr_reader, chunk_headers_and_sizes_past_end_are_fatal)
{
	struct chunk_case {
		const char* name;
		std::vector<uint8_t> bytes;
	};
	// In turn: 6 bytes where a header takes 8, a size of 9 with one byte present, and a chunk with
	// another id whose size would carry the search for id 1 past the end.
	const chunk_case cases[] = {
		{"short header", {1, 0, 0, 0, 2, 0}},
		{"size past end", {1, 0, 0, 0, 9, 0, 0, 0, 'a'}},
		{"skip past end", {2, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
	};
	for (const chunk_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_reader r(c.bytes.data(), c.bytes.size());
		EXPECT_DEATH(r.open_chunk(1), "\\[bug\\] assertion failed at xr_reader:151");
		EXPECT_DEATH(walked(r), "\\[bug\\] assertion failed at xr_reader:151");
		// Built outside the death statement, so construction alone must survive the damaged
		// header; locate is what meets it.
		xr_chunk_sequence numbered(r);
		EXPECT_DEATH(numbered.locate(1), "\\[bug\\] assertion failed at xr_reader:151");
	}
}

TEST(xr_reader, sub_reader_cannot_see_past_its_chunk)
{
	auto bytes = chunks({{1, "ab"}, {2, "cdef"}});
	xr_reader r(bytes.data(), bytes.size());
	auto c = r.open_chunk(1);
	ASSERT_TRUE(c);
	c->read_u16();
	EXPECT_TRUE(c->at_end());
	// The next chunk's header follows directly in memory, so without a bound of its own this
	// reader would return that header's first byte.
	EXPECT_DEATH(c->read_u8(), k_reader_fatal);
}

// While a file loads, a stop names the file and where reading stopped in it: the byte of the file
// for a chunk of it, the byte of the unpacked data and the packed chunk's place for a packed one.
TEST(reading_file_scope, a_stop_names_the_file_and_where_reading_stopped)
{
	struct stop_case {
		const char* what;
		std::function<void(xr_reader&)> read;
		std::string line;
	};
	// Payloads start at bytes 8, 20 and 30 of the 36, and the expected lines count from these.
	const std::vector<uint8_t> file = chunks({{1, "abcd"}, {2, std::string("xy", 2)}, {3 | k_chunk_compressed, k_packed}});
	const std::vector<stop_case> cases = {
		{"a value past the end of a chunk",
			[](xr_reader& r) {
				// Reading one byte moves from 20 to 21, where 1 byte is left of the 4 wanted.
				auto c = r.open_chunk(2);
				c->read_u8();
				c->read_u32();
			},
			"child's level.test: reading stopped at byte 21 of 36; expected 4 bytes, 1 left"},
		{"a count beyond the chunk",
			[](xr_reader& r) { r.open_chunk(1)->check_count(3, 2); },
			"child's level.test: reading stopped at byte 8 of 36; expected 3 records of 2 bytes, 4 bytes left"},
		{"a string without its end",
			[](xr_reader& r) { r.open_chunk(2)->read_cstr(); },
			"child's level.test: reading stopped at byte 20 of 36; expected a NUL-terminated string"},
		{"a check of the loader's own",
			[](xr_reader& r) {
				auto c = r.open_chunk(1);
				c->read_u16();
				// The value is "cd", not zero, and it has been read before the check fails, so the
				// reported place is 12: the payload's start at 8 plus two 16-bit reads.
				xr_check(c->read_u16() == 0);
			},
			"child's level.test: reading stopped at byte 12 of 36; expected a value that passes the check below"},
		{"inside a packed chunk",
			[](xr_reader& r) {
				// The packed letter unpacks to a single byte, so the second read stops at byte 1
				// of 1. The place named in the file is the packed payload's start, byte 30.
				auto c = r.open_chunk(3);
				c->read_u8();
				c->read_u8();
			},
			"child's level.test: reading stopped at byte 1 of 1 unpacked from the chunk at byte 30; expected 1 byte, "
			"0 left"},
	};
	for (const stop_case& c : cases) {
		SCOPED_TRACE(c.what);
		// The scopes are opened inside the death statement, so the file name and place are set up
		// only in the child that stops.
		EXPECT_DEATH(
			{
				step_context step;
				const speaking_for speaking(step);
				xr_reader r(file.data(), file.size());
				reading_file_scope reading("child", "level.test", r);
				c.read(r);
			},
			testing::ContainsRegex(literally(c.line) + "\n\\[bug\\] "));
	}
	// Outside a load the stop is the fatal line alone.
	xr_reader r(file.data(), file.size());
	// The leading ^ rejects anything printed before the fatal line, such as a file name left over
	// from a load.
	EXPECT_DEATH(r.open_chunk(2)->read_u32(), "^\\[bug\\] assertion failed at xr_reader:");
}

// The reader's checks report the lines they have always been known by, wherever the code sits.
TEST(xr_reader, checks_report_their_fixed_sites)
{
	const uint8_t text[] = {'a', 'b'};
	// The newline closes the number, so an expected 13 could not be met by 133.
	const auto site = [](unsigned line) { return "\\[bug\\] assertion failed at xr_reader:" + std::to_string(line) + "\n"; };
	EXPECT_DEATH(xr_reader(text, 2).check_count(3, 1), site(111));
	EXPECT_DEATH(xr_reader(text, 2).seek(3), site(133));
	EXPECT_DEATH(xr_reader(text, 2).read_u32(), site(151));
	// read_cstr has two separate checks: this one for a range with nothing left, the next for
	// bytes that run out before a NUL.
	EXPECT_DEATH(xr_reader(text, 0).read_cstr(), site(121));
	EXPECT_DEATH(xr_reader(text, 2).read_cstr(), site(123));
	EXPECT_DEATH(xr_reader(text, 0).read_string(), site(131));
	std::string line;
	EXPECT_DEATH(xr_reader(text, 0).read_line(line), site(140));
}
