/*
 * Checks the packet buffer by writing values and reading them back, and by comparing raw bytes
 * where the layout matters. Writes and reads move separate cursors over one buffer of k_capacity
 * bytes, so a test can read a run back without seeking, in the same order and with the same types.
 * Accesses that must stop the program run inside EXPECT_DEATH, in a child process, so the test's
 * own packet stays usable afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_packet.h"

namespace {

// Copies what lies before the write cursor, wherever the read cursor is, so tests compare bytes
// and length at once.
std::vector<uint8_t> written(const xr_packet& p) { return {p.w_buf(), p.w_buf() + p.w_tell()}; }

} // namespace

TEST(xr_packet, fresh_packet_reads_zeros_up_to_the_capacity)
{
	xr_packet p;
	EXPECT_EQ(p.r_u32(), 0u);
	p.r_seek(xr_packet::k_capacity - 8);
	EXPECT_EQ(p.r_u64(), 0u);
	EXPECT_EQ(p.r_tell(), xr_packet::k_capacity);
}

TEST(xr_packet, writes_little_endian_values_and_reads_them_back)
{
	xr_packet p;
	p.w_u8(0x12);
	p.w_s8(-2);
	p.w_u16(0x3456);
	p.w_s16(-3);
	p.w_u32(0x789abcde);
	p.w_s32(-4);
	p.w_u64(0x0102030405060708ull);
	p.w_float(1.5f);
	p.w_bool(true);
	p.w_bool(false);
	p.w_sz("ab");
	p.w_sz("");
	p.w_vec3({1, 2, 3});
	p.w_vec4({4, 5, 6, 7});
	// The size writers keep only the low bits that fit: 0x100000005 is stored as 5, 0x10006 as 6
	// and 0x107 as 7, as the reads below confirm.
	p.w_size_u32(0x100000005ull);
	p.w_size_u16(0x10006);
	p.w_size_u8(0x107);
	// Vectors are stored without a count, so the reader has to pass the 2 and the 3 itself.
	p.w_u16_vector({9, 10});
	p.w_u8_vector({11, 12, 13});
	// Zero bytes from a null pointer must add nothing; the equal cursors at the end show it.
	p.w_bytes(0, nullptr);
	const std::vector<uint8_t> head = {0x12, 0xfe, 0x56, 0x34, 0xfd, 0xff, 0xde, 0xbc, 0x9a, 0x78};
	EXPECT_EQ(std::vector<uint8_t>(p.w_buf(), p.w_buf() + head.size()), head);

	EXPECT_EQ(p.r_u8(), 0x12);
	EXPECT_EQ(p.r_s8(), -2);
	EXPECT_EQ(p.r_u16(), 0x3456);
	EXPECT_EQ(p.r_s16(), -3);
	EXPECT_EQ(p.r_u32(), 0x789abcdeu);
	EXPECT_EQ(p.r_s32(), -4);
	EXPECT_EQ(p.r_u64(), 0x0102030405060708ull);
	EXPECT_EQ(p.r_float(), 1.5f);
	EXPECT_TRUE(p.r_bool());
	EXPECT_FALSE(p.r_bool());
	EXPECT_STREQ(p.r_sz(), "ab");
	std::string empty = "x";
	p.r_sz(empty);
	EXPECT_EQ(empty, "");
	vec3f v;
	p.r_vec3(v);
	EXPECT_EQ(v, (vec3f{1, 2, 3}));
	vec4f q;
	p.r_quat(q);
	EXPECT_EQ(q, (vec4f{4, 5, 6, 7}));
	EXPECT_EQ(p.r_u32(), 5u);
	EXPECT_EQ(p.r_u16(), 6u);
	EXPECT_EQ(p.r_u8(), 7u);
	std::vector<uint16_t> words;
	p.r_u16_vector(words, 2);
	EXPECT_EQ(words, (std::vector<uint16_t>{9, 10}));
	std::vector<uint8_t> bytes;
	p.r_u8_vector(bytes, 3);
	EXPECT_EQ(bytes, (std::vector<uint8_t>{11, 12, 13}));
	EXPECT_EQ(p.r_tell(), p.w_tell());
}

TEST(xr_packet, empty_string_writes_one_zero_byte)
{
	xr_packet p;
	p.w_sz("");
	EXPECT_EQ(written(p), std::vector<uint8_t>{0});
}

TEST(xr_packet, string_without_terminator_runs_to_the_capacity)
{
	std::vector<uint8_t> full(xr_packet::k_capacity - 1, 'a');
	xr_packet p;
	p.init(full.data(), full.size());
	// The last byte of the capacity is a zero of the fresh buffer.
	std::string text;
	p.r_sz(text);
	EXPECT_EQ(text.size(), xr_packet::k_capacity - 1);

	// With 'b' over the final zero, bytes 4092 to 4095 hold aaab and no terminator. Filling a
	// string stops at the capacity, but the form that returns a pointer needs a zero inside the
	// buffer, or its caller would run past the end.
	p.r_seek(xr_packet::k_capacity - 4);
	p.w_seek(xr_packet::k_capacity - 1);
	p.w_u8('b');
	p.r_sz(text);
	EXPECT_EQ(text, "aaab");
	EXPECT_EQ(p.r_tell(), xr_packet::k_capacity);
	p.r_seek(xr_packet::k_capacity - 4);
	EXPECT_DEATH(p.r_sz(), "\\[bug\\] assertion failed at xr_packet:79");
	p.r_seek(xr_packet::k_capacity);
	EXPECT_DEATH(p.r_sz(), "\\[bug\\] assertion failed at xr_packet:79");
}

TEST(xr_packet, q8_truncates_toward_zero_and_reads_back_in_range)
{
	struct q8_case {
		float value, min, max;
		uint8_t code;
	};
	// The code is (value - min) / (max - min) * 255 with the fraction dropped: 0.5 gives 127.5 and
	// so 127, -1 in -2..2 gives 63.75 and so 63. Code 63 reads back as about -1.012, so the round
	// trip is not exact.
	const q8_case cases[] = {{0.5f, 0, 1, 127}, {1, 0, 1, 255}, {0, 0, 1, 0}, {-1, -2, 2, 63}, {0.999f, 0, 1, 254}};
	for (const q8_case& c : cases) {
		SCOPED_TRACE(c.value);
		xr_packet p;
		p.w_float_q8(c.value, c.min, c.max);
		ASSERT_EQ(written(p), std::vector<uint8_t>{c.code});
		float out = 0;
		p.r_float_q8(out, c.min, c.max);
		EXPECT_FLOAT_EQ(out, c.min + (c.max - c.min) * float(c.code) / 255.0f);
	}
}

TEST(xr_packet, matrix_keeps_three_columns_and_reads_fourth_as_identity)
{
	fmatrix m;
	// Distinct values show which elements are lost: 4, 8, 12 and 16 are not stored, which leaves
	// 12 floats or 48 bytes, and they come back as 0, 0, 0 and 1.
	for (int i = 0; i < 16; ++i)
		m.m[i] = float(i + 1);
	xr_packet p;
	p.w_matrix(m);
	EXPECT_EQ(p.w_tell(), 48u);
	fmatrix back;
	p.r_matrix(back);
	const float expected[16] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15, 1};
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(back.m[i], expected[i]) << i;
}

TEST(xr_packet, sdir_writes_code_and_length)
{
	xr_packet p;
	p.w_sdir({0, 3, 4});
	// The length is about 0.00022, short enough to be stored as 0 with the code of the zero
	// vector, so it reads back as exactly zero.
	p.w_sdir({0.0001f, 0, 0.0002f});
	EXPECT_EQ(p.r_u16(), xr_packet::encode_dir({0, 0.6f, 0.8f}));
	EXPECT_EQ(p.r_float(), 5.0f);
	EXPECT_EQ(p.r_u16(), xr_packet::encode_dir({0, 0, 0}));
	EXPECT_EQ(p.r_float(), 0.0f);
	p.r_seek(0);
	vec3f v;
	p.r_sdir(v);
	// The code keeps about seven bits per component.
	EXPECT_NEAR(v.x, 0, 0.1);
	EXPECT_NEAR(v.y, 3, 0.1);
	EXPECT_NEAR(v.z, 4, 0.1);
	p.r_sdir(v);
	EXPECT_EQ(v, vec3f{});
}

TEST(xr_packet, direction_code_carries_signs_and_stays_close)
{
	const vec3f dirs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0.6f, -0.8f, 0}, {-0.48f, 0.6f, -0.64f},
		{0.9f, 0.3f, 0.316f}};
	for (const vec3f& d : dirs) {
		SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
		const uint16_t code = xr_packet::encode_dir(d);
		// The top three bits hold the signs of x, y and z; a zero component leaves its bit clear.
		EXPECT_EQ((code & 0x8000) != 0, d.x < 0);
		EXPECT_EQ((code & 0x4000) != 0, d.y < 0);
		EXPECT_EQ((code & 0x2000) != 0, d.z < 0);
		const vec3f back = xr_packet::decode_dir(code);
		EXPECT_NEAR(std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z), 1.0, 1e-4);
		EXPECT_NEAR(back.x, d.x, 0.03);
		EXPECT_NEAR(back.y, d.y, 0.03);
		EXPECT_NEAR(back.z, d.z, 0.03);
	}
}

TEST(xr_packet, init_takes_at_most_4095_bytes)
{
	std::vector<uint8_t> bytes(xr_packet::k_capacity, 7);
	xr_packet p;
	p.init(bytes.data(), bytes.size() - 1);
	EXPECT_EQ(p.w_tell(), xr_packet::k_capacity - 1);
	EXPECT_EQ(p.r_tell(), 0u);
	EXPECT_EQ(p.r_u8(), 7);
	EXPECT_DEATH(p.init(bytes.data(), bytes.size()), "\\[bug\\] assertion failed at xr_packet:151");
}

TEST(xr_packet, reads_and_writes_past_the_capacity_are_fatal)
{
	struct bad_case {
		const char* name;
		size_t at;
		std::function<void(xr_packet&)> access;
		const char* fatal;
	};
	const char* read_fatal = "\\[bug\\] assertion failed at xr_packet:47";
	// The class [34] lets one pattern cover both writes: the u32 takes four bytes, and abc has
	// three characters plus its zero.
	const char* write_fatal = "entity packet: [34] more bytes at 4094 would pass the 4096-byte record capacity\n"
		".*\\[bug\\] assertion failed at xr_packet:120";
	const bad_case cases[] = {
		{"u32 over the end", 4093, [](xr_packet& p) { p.r_u32(); }, read_fatal},
		{"raw run over the end", 4000, [](xr_packet& p) { uint8_t b[97]; p.r_raw(b, sizeof(b)); }, read_fatal},
		{"vec3 over the end", 4090, [](xr_packet& p) { vec3f v; p.r_vec3(v); }, read_fatal},
		{"skip then read", 0, [](xr_packet& p) { p.r_skip(5000); p.r_u8(); }, read_fatal},
		{"word run over the end", 4090, [](xr_packet& p) { std::vector<uint16_t> v; p.r_u16_vector(v, 4); }, read_fatal},
		{"huge word run", 0, [](xr_packet& p) { std::vector<uint16_t> v; p.r_u16_vector(v, 0xffffffffu); }, read_fatal},
		{"u32 written over the end", 4094, [](xr_packet& p) { p.w_u32(1); }, write_fatal},
		{"string written over the end", 4094, [](xr_packet& p) { p.w_sz("abc"); }, write_fatal},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_packet p;
		p.r_seek(c.at);
		// Both cursors start at the case's offset, as the access may be a read or a write. A u32
		// read at 4093 would end at 4097, one past the capacity.
		p.w_seek(c.at);
		EXPECT_DEATH(c.access(p), c.fatal);
	}
	// Up to the capacity exactly is fine both ways.
	xr_packet p;
	p.r_seek(4092);
	EXPECT_EQ(p.r_u32(), 0u);
	p.w_seek(4092);
	p.w_u32(1);
	EXPECT_EQ(p.w_tell(), xr_packet::k_capacity);
}
