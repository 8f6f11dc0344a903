/*
 * Checks the LZHUF decoder against stored pairs of packed and raw files, and with payloads it has
 * to refuse. A payload starts with the unpacked size in four bytes, low byte first, and the
 * compressed stream follows. The refusals run as death tests because the decoder ends the process
 * on bad input.
 */
#include "core/xr_lzhuf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string k_fixture_dir = std::string(TERRASTITCH_SOURCE_DIR) + "/../shared/fixtures/lzhuf/";

// A file that cannot be opened is recorded as a failure and yields an empty vector. The test goes
// on from there, so callers check the size before they rely on the content.
std::vector<uint8_t> read_fixture(const std::string& name)
{
	std::ifstream f(k_fixture_dir + name, std::ios::binary);
	EXPECT_TRUE(f) << "missing fixture " << name;
	return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& payload)
{
	return lzhuf_decode(payload.data(), payload.size());
}

} // namespace

class lzhuf_vector : public testing::TestWithParam<const char*> {};

TEST_P(lzhuf_vector, decode_matches_raw_bytes)
{
	auto packed = read_fixture(std::string(GetParam()) + ".lzh");
	auto raw = read_fixture(std::string(GetParam()) + ".raw");
	ASSERT_GE(packed.size(), 4u);
	// Comparing inside EXPECT_TRUE keeps the contents out of the failure message; the largest
	// fixtures are long.
	EXPECT_TRUE(decode(packed) == raw);
}

INSTANTIATE_TEST_SUITE_P(fixtures, lzhuf_vector,
	testing::Values("empty", "one_byte", "three_spaces", "sentence", "abc_repeat_2000", "random_64k",
		"structured_200k", "zeros_1m"),
	[](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(lzhuf, decode_twice_gives_same_bytes)
{
	// Decoding a long stream, then a short one, then both again would reveal state left over from
	// an earlier call.
	auto first = read_fixture("structured_200k.lzh");
	auto second = read_fixture("sentence.lzh");
	auto a = decode(first);
	auto b = decode(second);
	EXPECT_TRUE(decode(first) == a);
	EXPECT_TRUE(decode(second) == b);
	EXPECT_TRUE(b == read_fixture("sentence.raw"));
}

TEST(lzhuf, decode_rejects_payload_without_size)
{
	// Three bytes are one short of the size field; the second call covers an empty payload.
	const uint8_t payload[3] = {1, 0, 0};
	EXPECT_DEATH(lzhuf_decode(payload, sizeof(payload)), "assertion failed");
	EXPECT_DEATH(lzhuf_decode(payload, 0), "assertion failed");
}

TEST(lzhuf, decode_rejects_final_match_past_stated_size)
{
	// The only symbol is a 3-byte match; a stated size of 2 cannot be met exactly.
	auto packed = read_fixture("three_spaces.lzh");
	// This is the low byte of the size, so the stated 3 becomes 2.
	packed[0] = 2;
	EXPECT_DEATH(decode(packed), "assertion failed");
}



TEST(lzhuf, decode_rejects_size_no_stream_can_yield)
{
	// Ten stream bytes claiming 64 MiB: refused at once rather than decoded from zero padding.
	std::vector<uint8_t> packed = {0, 0, 0, 4, 0xe6, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
	EXPECT_DEATH(decode(packed), "assertion failed at xr_lzhuf");
}
