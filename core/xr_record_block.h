#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_types.h"
#include "core/xr_writer.h"

// Fixed-size stored records decoded from and encoded into plain bytes: one bounds check and one
// write per block of records, in place of one per field. Byte by byte on any host, one copy per
// 32-bit value on little-endian ones.

inline uint16_t load_u16_le(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t load_u24_le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t load_u32_le(const uint8_t* p)
{
	if constexpr (std::endian::native == std::endian::little) {
		uint32_t v;
		std::memcpy(&v, p, sizeof v);
		return v;
	}
	return load_u24_le(p) | uint32_t(p[3]) << 24;
}
inline float load_f32_le(const uint8_t* p) { return std::bit_cast<float>(load_u32_le(p)); }
inline vec3f load_vec3f_le(const uint8_t* p) { return {load_f32_le(p), load_f32_le(p + 4), load_f32_le(p + 8)}; }

// One stored record: its fields are read at fixed offsets inside it.
struct xr_record_bytes {
	const uint8_t* p;

	uint16_t u16(size_t at) const { return load_u16_le(p + at); }
	uint32_t u24(size_t at) const { return load_u24_le(p + at); }
	uint32_t u32(size_t at) const { return load_u32_le(p + at); }
	float f32(size_t at) const { return load_f32_le(p + at); }
	vec3f vec3(size_t at) const { return load_vec3f_le(p + at); }
	void copy(size_t at, void* dest, size_t n) const { std::memcpy(dest, p + at, n); }
};

// count records of record_bytes each, taken from the cursor as one checked span.
class xr_record_span {
public:
	xr_record_span(const uint8_t* data, size_t count, size_t record_bytes)
		: data_(data), count_(count), record_bytes_(record_bytes)
	{
	}
	size_t size() const { return count_; }
	xr_record_bytes operator[](size_t i) const { return {data_ + i * record_bytes_}; }

private:
	const uint8_t* data_;
	size_t count_;
	size_t record_bytes_;
};

// The next count records: the count is checked against the bytes left before the span is taken.
inline xr_record_span read_records(xr_reader& r, uint64_t count, size_t record_bytes)
{
	r.check_count(count, record_bytes);
	return {r.read_span(size_t(count) * record_bytes), size_t(count), record_bytes};
}

inline void store_u16_le(uint8_t* p, uint16_t v)
{
	p[0] = uint8_t(v);
	p[1] = uint8_t(v >> 8);
}
inline void store_u24_le(uint8_t* p, uint32_t v)
{
	store_u16_le(p, uint16_t(v));
	p[2] = uint8_t(v >> 16);
}
inline void store_u32_le(uint8_t* p, uint32_t v)
{
	if constexpr (std::endian::native == std::endian::little) {
		std::memcpy(p, &v, sizeof v);
		return;
	}
	store_u24_le(p, v);
	p[3] = uint8_t(v >> 24);
}
inline void store_f32_le(uint8_t* p, float v) { store_u32_le(p, std::bit_cast<uint32_t>(v)); }
inline void store_vec3f_le(uint8_t* p, const vec3f& v)
{
	store_f32_le(p, v.x);
	store_f32_le(p + 4, v.y);
	store_f32_le(p + 8, v.z);
}

// Writes count records of record_bytes each, in blocks of about 64 KB: fill(first, n, out) fills
// records [first, first + n) at out, straight in the writer's open room, or in a staging block
// when it has none.
template <class Fill> void write_record_blocks(xr_writer& w, size_t count, size_t record_bytes, Fill fill)
{
	const size_t per_block = std::max<size_t>(1, (size_t(1) << 16) / record_bytes);
	std::vector<uint8_t> staging;
	for (size_t first = 0; first < count;) {
		const size_t n = std::min(per_block, count - first);
		const size_t bytes = n * record_bytes;
		uint8_t* out = w.take_room(bytes);
		const bool staged = !out;
		if (staged) {
			staging.resize(bytes);
			out = staging.data();
		}
		fill(first, n, out);
		if (staged)
			w.write_raw(staging.data(), bytes);
		first += n;
	}
}

// As write_record_blocks, a record at a time: encode(i, out) fills record i at out.
template <class Encode> void write_records(xr_writer& w, size_t count, size_t record_bytes, Encode encode)
{
	write_record_blocks(w, count, record_bytes, [&encode, record_bytes](size_t first, size_t n, uint8_t* out) {
		for (size_t i = first; i < first + n; ++i, out += record_bytes)
			encode(i, out);
	});
}
