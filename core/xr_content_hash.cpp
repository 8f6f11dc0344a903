/*
 * Hashes a byte stream with four 64-bit lanes and converts the result to and from hex text. The
 * update method feeds whole 32-byte stripes to the lanes and keeps the remainder in pending_, so
 * between calls fewer than 32 bytes wait there. The digest method merges the lanes, the total
 * length and those waiting bytes into one value without changing the object, so more updates may
 * follow it. The content_hash function runs the same path for a single buffer.
 */
#include "core/xr_content_hash.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t k_prime_1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t k_prime_2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t k_prime_3 = 0x165667B19E3779F9ull;
constexpr uint64_t k_prime_4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t k_prime_5 = 0x27D4EB2F165667C5ull;
constexpr size_t k_stripe = 32;

// bits must stay within 1 to 63: with 0 the right shift would be by 64, which is undefined for a
// 64-bit value.
uint64_t rotate_left(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Little-endian whatever the machine, as the algorithm defines its words: one copy on
// little-endian hosts, byte by byte on others.
template <class T> T read_le(const uint8_t* p)
{
	T v = 0;
	if constexpr (std::endian::native == std::endian::little) {
		std::memcpy(&v, p, sizeof(v));
	} else {
		for (size_t i = 0; i < sizeof(T); ++i)
			v |= T(p[i]) << (8 * i);
	}
	return v;
}

uint64_t read_u64(const uint8_t* p) { return read_le<uint64_t>(p); }
uint32_t read_u32(const uint8_t* p) { return read_le<uint32_t>(p); }

uint64_t mix_lane(uint64_t lane, uint64_t word) { return rotate_left(lane + word * k_prime_2, 31) * k_prime_1; }

uint64_t fold_lane(uint64_t hash, uint64_t lane) { return (hash ^ mix_lane(0, lane)) * k_prime_1 + k_prime_4; }

void consume_stripes(uint64_t lanes[4], const uint8_t* p, size_t stripes)
{
	uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
	for (size_t i = 0; i < stripes; ++i, p += k_stripe) {
		a = mix_lane(a, read_u64(p));
		b = mix_lane(b, read_u64(p + 8));
		c = mix_lane(c, read_u64(p + 16));
		d = mix_lane(d, read_u64(p + 24));
	}
	lanes[0] = a, lanes[1] = b, lanes[2] = c, lanes[3] = d;
}

} // namespace

xr_content_hash::xr_content_hash() : lanes_{k_prime_1 + k_prime_2, k_prime_2, 0, 0 - k_prime_1} {}

void xr_content_hash::update(const void* data, size_t size)
{
	// An empty piece may come without bytes (the data of an empty vector).
	if (size == 0)
		return;
	const uint8_t* p = static_cast<const uint8_t*>(data);
	total_ += size;
	if (pending_size_ > 0) {
		// With 10 bytes pending and 100 arriving, 22 complete the stripe; of the other 78, two
		// stripes go straight to the lanes and 14 bytes become pending.
		const size_t taken = size < k_stripe - pending_size_ ? size : k_stripe - pending_size_;
		std::memcpy(pending_ + pending_size_, p, taken);
		pending_size_ += taken;
		p += taken;
		size -= taken;
		if (pending_size_ < k_stripe)
			return;
		consume_stripes(lanes_, pending_, 1);
		pending_size_ = 0;
	}
	const size_t stripes = size / k_stripe;
	consume_stripes(lanes_, p, stripes);
	p += stripes * k_stripe;
	size -= stripes * k_stripe;
	if (size > 0)
		std::memcpy(pending_, p, size);
	pending_size_ = size;
}

uint64_t xr_content_hash::digest() const
{
	uint64_t h;
	// Below 32 bytes in total no stripe has reached the lanes, so lanes_[2] still holds its
	// starting 0.
	if (total_ >= k_stripe) {
		h = rotate_left(lanes_[0], 1) + rotate_left(lanes_[1], 7) + rotate_left(lanes_[2], 12) + rotate_left(lanes_[3], 18);
		for (uint64_t lane : lanes_)
			h = fold_lane(h, lane);
	} else {
		h = lanes_[2] + k_prime_5;
	}
	h += total_;
	const uint8_t* p = pending_;
	size_t left = pending_size_;
	// The tail is taken in steps of 8, then 4, then 1: 15 bytes make one word, one half word and
	// three single bytes.
	for (; left >= 8; left -= 8, p += 8)
		h = rotate_left(h ^ mix_lane(0, read_u64(p)), 27) * k_prime_1 + k_prime_4;
	if (left >= 4) {
		h = rotate_left(h ^ (uint64_t(read_u32(p)) * k_prime_1), 23) * k_prime_2 + k_prime_3;
		left -= 4;
		p += 4;
	}
	for (; left > 0; --left, ++p)
		h = rotate_left(h ^ (*p * k_prime_5), 11) * k_prime_1;
	h ^= h >> 33;
	h *= k_prime_2;
	h ^= h >> 29;
	h *= k_prime_3;
	h ^= h >> 32;
	return h;
}

uint64_t content_hash(const void* data, size_t size)
{
	xr_content_hash hash;
	hash.update(data, size);
	return hash.digest();
}

std::string hash_text(uint64_t hash)
{
	// Sixteen digits and the terminating null.
	char text[17];
	std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
	return text;
}

bool parse_hash_text(const std::string& text, uint64_t& hash)
{
	if (text.size() != 16)
		return false;
	uint64_t value = 0;
	for (char c : text) {
		int digit;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (c >= 'a' && c <= 'f')
			digit = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		else
			return false;
		value = (value << 4) | uint64_t(digit);
	}
	// Written only once every digit has passed, so a refused text leaves the caller's value as it
	// was.
	hash = value;
	return true;
}
