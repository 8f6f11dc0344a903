#include "core/xr_lzhuf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/xr_log.h"

// LZSS over a 4096-byte ring with an adaptive Huffman tree for literals, match lengths and the
// upper 6 bits of match positions. The tree is rebuilt at a root weight of 0x4000, not the usual
// 0x8000.

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_size = {"xr_lzhuf", 226};
constexpr fatal_site k_size_beyond_stream = {"xr_lzhuf", 233};
constexpr fatal_site k_size_not_unpacked = {"xr_lzhuf", 274};

constexpr unsigned k_ring_size = 4096;
constexpr unsigned k_max_match = 60;
constexpr unsigned k_threshold = 2;
constexpr unsigned k_symbols = 256 - k_threshold + k_max_match;
constexpr unsigned k_tree_size = 2 * k_symbols - 1;
constexpr unsigned k_root = k_tree_size - 1;
constexpr unsigned k_rebuild_weight = 0x4000;
// The ring starts as spaces up to N - F; the write index starts there.
constexpr unsigned k_ring_start = k_ring_size - k_max_match;
constexpr size_t k_max_expansion = 64;

struct position_tables {
	std::array<uint8_t, 256> high{};
	std::array<uint8_t, 256> bits{};
};

// Indexed by the first 8 bits of a position code: its upper 6 position bits and its total code
// length. The upper bits go up by one every 2^(8 - length) entries.
constexpr position_tables make_position_tables()
{
	position_tables t;
	for (unsigned i = 0, high = 0, run_left = 0; i < 256; ++i) {
		unsigned bits = i < 32 ? 3 : i < 80 ? 4 : i < 144 ? 5 : i < 192 ? 6 : i < 240 ? 7 : 8;
		if (run_left == 0)
			run_left = 1u << (8 - bits);
		t.bits[i] = uint8_t(bits);
		t.high[i] = uint8_t(high);
		if (--run_left == 0)
			++high;
	}
	return t;
}

constexpr position_tables k_pos = make_position_tables();
static_assert(k_pos.high[31] == 0 && k_pos.high[32] == 1 && k_pos.high[80] == 4 && k_pos.high[144] == 12 &&
	k_pos.high[192] == 24 && k_pos.high[240] == 48 && k_pos.high[255] == 63);
static_assert(k_pos.bits[31] == 3 && k_pos.bits[79] == 4 && k_pos.bits[143] == 5 && k_pos.bits[191] == 6 &&
	k_pos.bits[239] == 7 && k_pos.bits[240] == 8);

// MSB-first bits; bytes past the end of the input read as zero.
class bit_input {
public:
	bit_input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

	unsigned get_bit()
	{
		if (count_ == 0) [[unlikely]]
			refill();
		unsigned bit = unsigned(buf_ >> 63);
		buf_ <<= 1;
		--count_;
		return bit;
	}

	// The next n (1 to 8) bits as a number.
	unsigned get_bits(unsigned n)
	{
		if (count_ < n) [[unlikely]]
			refill();
		unsigned v = unsigned(buf_ >> (64 - n));
		buf_ <<= n;
		count_ -= n;
		return v;
	}

	// Tops the buffer up to at least 56 valid bits.
	void refill()
	{
		if (size_ - pos_ >= 8) [[likely]] {
			uint64_t v = 0;
			for (unsigned b = 0; b < 8; ++b)
				v = v << 8 | data_[pos_ + b];
			unsigned bytes = (63 - count_) >> 3;
			unsigned filled = count_ + bytes * 8;
			buf_ |= (v >> count_) & ~(~uint64_t(0) >> filled);
			count_ = filled;
			pos_ += bytes;
			return;
		}
		while (count_ <= 56) {
			if (pos_ < size_)
				buf_ |= uint64_t(data_[pos_++]) << (56 - count_);
			count_ += 8;
		}
	}

private:
	const uint8_t* data_;
	size_t size_;
	size_t pos_ = 0;
	uint64_t buf_ = 0;  // valid bits at the top, zeros below
	unsigned count_ = 0;
};

// Nodes are kept in ascending weight order; child[i] >= T marks a leaf for symbol child[i] - T,
// otherwise the node's children are child[i] and child[i] + 1.
class huffman_tree {
public:
	huffman_tree()
	{
		for (unsigned i = 0; i < k_symbols; ++i) {
			weight_[i] = 1;
			child_[i] = uint16_t(i + k_tree_size);
			parent_[i + k_tree_size] = uint16_t(i);
		}
		for (unsigned i = 0, j = k_symbols; j <= k_root; i += 2, ++j) {
			weight_[j] = uint16_t(weight_[i] + weight_[i + 1]);
			child_[j] = uint16_t(i);
			parent_[i] = parent_[i + 1] = uint16_t(j);
		}
		weight_[k_tree_size] = 0xFFFF;  // sentinel that stops the sibling scan in update()
		parent_[k_root] = 0;
	}

	unsigned decode_symbol(bit_input& in)
	{
		unsigned c = child_[k_root];
		while (c < k_tree_size)
			c = child_[c + in.get_bit()];
		c -= k_tree_size;
		update(c);
		return c;
	}

private:
	void update(unsigned symbol)
	{
		if (weight_[k_root] == k_rebuild_weight) [[unlikely]]
			rebuild();
		unsigned c = parent_[symbol + k_tree_size];
		do {
			unsigned k = ++weight_[c];
			if (k > weight_[c + 1]) {
				unsigned l = c + 1;
				while (k > weight_[l + 1])
					++l;
				weight_[c] = weight_[l];
				weight_[l] = uint16_t(k);

				unsigned i = child_[c];
				parent_[i] = uint16_t(l);
				if (i < k_tree_size)
					parent_[i + 1] = uint16_t(l);

				unsigned j = child_[l];
				child_[l] = uint16_t(i);
				parent_[j] = uint16_t(c);
				if (j < k_tree_size)
					parent_[j + 1] = uint16_t(c);
				child_[c] = uint16_t(j);
				c = l;
			}
			c = parent_[c];
		} while (c != 0);
	}

	void rebuild()
	{
		unsigned j = 0;
		for (unsigned i = 0; i < k_tree_size; ++i) {
			if (child_[i] >= k_tree_size) {
				weight_[j] = uint16_t((weight_[i] + 1) / 2);
				child_[j] = child_[i];
				++j;
			}
		}
		for (unsigned i = 0, j = k_symbols; j < k_tree_size; i += 2, ++j) {
			unsigned f = weight_[i] + weight_[i + 1];
			unsigned k = j - 1;
			while (f < weight_[k])
				--k;
			++k;
			size_t moved = (j - k) * sizeof(weight_[0]);
			std::memmove(&weight_[k + 1], &weight_[k], moved);
			std::memmove(&child_[k + 1], &child_[k], moved);
			weight_[k] = uint16_t(f);
			child_[k] = uint16_t(i);
		}
		for (unsigned i = 0; i < k_tree_size; ++i) {
			unsigned k = child_[i];
			parent_[k] = uint16_t(i);
			if (k < k_tree_size)
				parent_[k + 1] = uint16_t(i);
		}
	}

	uint16_t weight_[k_tree_size + 1];
	uint16_t child_[k_tree_size];
	uint16_t parent_[k_tree_size + k_symbols];
};

unsigned decode_position(bit_input& in)
{
	unsigned i = in.get_bits(8);
	unsigned extra = k_pos.bits[i] - 2u;
	unsigned low = (i << extra | in.get_bits(extra)) & 63;
	return unsigned(k_pos.high[i]) << 6 | low;
}

// What the ring held d bytes before the first output byte: spaces below N - F; the last F bytes
// are never written before decoding starts and read as zero.
uint8_t initial_ring_byte(size_t d)
{
	return d <= k_ring_start ? uint8_t(' ') : uint8_t(0);
}

} // namespace

std::vector<uint8_t> lzhuf_decode(const uint8_t* payload, size_t payload_size)
{
	check_at(payload_size >= 4, k_no_size);
	const size_t unpacked = size_t(payload[0]) | size_t(payload[1]) << 8 | size_t(payload[2]) << 16 |
		size_t(payload[3]) << 24;
	const uint8_t* stream = payload + 4;
	const size_t stream_size = payload_size - 4;
	// A match costs at least ten bits for at most F bytes, so no encoder gets past 48 bytes per
	// stream byte; a larger claim is a damaged or hostile chunk, refused before it costs memory.
	check_at(unpacked <= stream_size * k_max_expansion + k_max_expansion, k_size_beyond_stream);

	// Reserve no more than the stream can plausibly yield (a symbol takes at least one bit and
	// gives at most F bytes); a hostile size from a short stream grows the buffer as it goes.
	constexpr size_t k_bound_per_byte = 8 * k_max_match;
	const size_t bound = stream_size > (std::numeric_limits<size_t>::max() - k_ring_size) / k_bound_per_byte
		? std::numeric_limits<size_t>::max()
		: stream_size * k_bound_per_byte + k_ring_size;
	// Every capacity keeps room for one whole match behind the produced bytes.
	const size_t max_capacity = unpacked + k_max_match;
	std::vector<uint8_t> out(std::min(unpacked, bound) + k_max_match);
	uint8_t* dst = out.data();
	size_t n = 0;

	// The ring is not kept: a match at distance d reads the byte produced d places earlier, or,
	// before d bytes exist, what the freshly filled ring held there.
	bit_input in(stream, stream_size);
	huffman_tree tree;
	while (n < unpacked) {
		if (out.size() - n < k_max_match) [[unlikely]] {
			out.resize(std::min(std::max(out.size() * 2, n + k_max_match), max_capacity));
			dst = out.data();
		}
		unsigned c = tree.decode_symbol(in);
		if (c < 256) {
			dst[n++] = uint8_t(c);
			continue;
		}
		unsigned length = c - 255 + k_threshold;
		size_t distance = decode_position(in) + 1;
		if (distance <= n) [[likely]] {
			const uint8_t* src = dst + n - distance;
			uint8_t* to = dst + n;
			for (unsigned k = 0; k < length; ++k)
				to[k] = src[k];
			n += length;
		} else {
			for (unsigned k = 0; k < length; ++k, ++n)
				dst[n] = n >= distance ? dst[n - distance] : initial_ring_byte(distance - n);
		}
	}
	check_at(n == unpacked, k_size_not_unpacked);
	out.resize(n);
	return out;
}
