/*
 * Compares the content hash with values from a reference tool, checks that feeding data in pieces
 * doesn't change the result, and checks the text form in both directions. The inputs are prefixes
 * of one fixed byte pattern, so a size alone identifies an input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/xr_content_hash.h"

namespace {

std::vector<uint8_t> pattern(size_t n)
{
	std::vector<uint8_t> bytes(n);
	// The cast wraps at 256: bytes start 3, 10, 17 and repeat after 256, as 7 is odd.
	for (size_t i = 0; i < n; ++i)
		bytes[i] = uint8_t(i * 7 + 3);
	return bytes;
}

// Values printed by `xxhsum -H1` for the pattern's first n bytes: every tail the algorithm has
// (under 4, 4 to 7, 8 and more, whole 32-byte stripes and their remainders).
struct known_hash {
	size_t size;
	uint64_t hash;
};
constexpr known_hash k_known[] = {
	{0, 0xef46db3751d8e999ull}, {1, 0x1f25c8d0bc1f4bb6ull}, {3, 0x31d2363f52e564c9ull}, {4, 0x9bb64b7d66ee9fdaull},
	{7, 0x9a7b149959ce60d8ull}, {8, 0xdab99d95c6f90092ull}, {9, 0x170bb6bf975b4c02ull}, {31, 0xa2aa5f33cc4a6119ull},
	{32, 0x23c3c17ef790fd97ull}, {33, 0x50a7cfc7ba588784ull}, {63, 0x5e3e54b431c7493cull}, {64, 0x0eb64b3ef6eeb01full},
	{100, 0xa61f8d4c170fe531ull}, {1000, 0x5f235fa033f1a3fbull},
};

} // namespace

TEST(content_hash, hash_equals_the_reference_tool_for_every_tail_length)
{
	for (const known_hash& k : k_known) {
		const std::vector<uint8_t> bytes = pattern(k.size);
		// Comparing the text form makes a failure print sixteen hex digits.
		EXPECT_EQ(hash_text(content_hash(bytes.data(), bytes.size())), hash_text(k.hash)) << k.size << " bytes";
	}
	EXPECT_EQ(content_hash("abc", 3), 0x44bc2cf5ad770999ull);
}

TEST(content_hash, hash_of_pieces_equals_hash_of_the_whole)
{
	const std::vector<uint8_t> bytes = pattern(1000);
	const uint64_t whole = content_hash(bytes.data(), bytes.size());
	// Sizes around 32 make updates end just before, on and just after a stripe. With pieces of 31
	// the last one is 1000 - 32 * 31 = 8 bytes, hence the min below.
	for (size_t piece : {size_t(1), size_t(5), size_t(31), size_t(32), size_t(33), size_t(250), size_t(999)}) {
		xr_content_hash hash;
		for (size_t at = 0; at < bytes.size(); at += piece)
			hash.update(bytes.data() + at, std::min(piece, bytes.size() - at));
		EXPECT_EQ(hash.digest(), whole) << "pieces of " << piece;
	}
	// A digest leaves the state as it was: more bytes may follow.
	xr_content_hash hash;
	// 500 is 15 stripes and 20 bytes, so the digest is taken while part of a stripe is pending.
	hash.update(bytes.data(), 500);
	EXPECT_EQ(hash.digest(), content_hash(bytes.data(), 500));
	hash.update(bytes.data() + 500, 500);
	EXPECT_EQ(hash.digest(), whole);
}

TEST(content_hash, hash_text_reads_back_and_refuses_what_is_not_sixteen_hex_digits)
{
	uint64_t value = 0;
	ASSERT_TRUE(parse_hash_text(hash_text(0x0123456789abcdefull), value));
	EXPECT_EQ(value, 0x0123456789abcdefull);
	EXPECT_EQ(hash_text(0x1f), "000000000000001f");
	ASSERT_TRUE(parse_hash_text("FFFFFFFFFFFFFFFF", value));
	EXPECT_EQ(value, ~0ull);
	// In turn: empty, too short, a letter past f, seventeen digits, and a leading space that
	// brings the length to sixteen.
	for (const char* bad : {"", "123", "0123456789abcdeg", "0123456789abcdef0", " 123456789abcdef"})
		EXPECT_FALSE(parse_hash_text(bad, value)) << bad;
}
