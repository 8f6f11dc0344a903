#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_types.h"

// Output side of the chunk format: raw little-endian values and nestable chunks whose sizes are
// patched in when they close.
class xr_writer {
public:
	virtual ~xr_writer() = default;
	virtual void write_raw(const void* data, size_t size) = 0;
	virtual void seek(uint64_t pos) = 0;
	virtual uint64_t tell() = 0;

	void open_chunk(uint32_t id);
	void close_chunk();
	void write_chunk(uint32_t id, const void* data, size_t size);

	void write_u8(uint8_t v) { write_le(v); }
	void write_u16(uint16_t v) { write_le(v); }
	void write_u32(uint32_t v) { write_le(v); }
	void write_u64(uint64_t v) { write_le(v); }
	void write_s16(int16_t v) { write_le(uint16_t(v)); }
	void write_s32(int32_t v) { write_le(uint32_t(v)); }
	void write_f32(float v) { write_le(std::bit_cast<uint32_t>(v)); }
	void write_vec3f(const vec3f& v)
	{
		write_f32(v.x);
		write_f32(v.y);
		write_f32(v.z);
	}
	void write_bbox3f(const bbox3f& b)
	{
		write_vec3f(b.min);
		write_vec3f(b.max);
	}
	void write_sphere3f(const sphere3f& s)
	{
		write_vec3f(s.center);
		write_f32(s.radius);
	}
	void write_fmatrix(const fmatrix& m)
	{
		for (float f : m.m)
			write_f32(f);
	}
	// The next n bytes to fill in place, when the writer holds that much room open; null otherwise,
	// and nothing is taken.
	uint8_t* take_room(size_t n)
	{
		if (size_t(limit_ - put_) < n && (!make_room(n) || size_t(limit_ - put_) < n))
			return nullptr;
		uint8_t* room = put_;
		put_ += n;
		return room;
	}
	// The text's bytes and one NUL.
	void write_cstr(std::string_view text);
	// printf-style text without terminator; a result beyond the 8191-character buffer is fatal.
	void write_format(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 2, 3)));

protected:
	// Opens room for n more bytes in place where the writer can; false where it cannot.
	virtual bool make_room(size_t) { return false; }
	// A writer that holds its bytes in memory opens the room [put_, limit_) that values fill in
	// place, without a virtual call per value; empty, every value goes through write_raw.
	uint8_t* put_ = nullptr;
	uint8_t* limit_ = nullptr;

private:
	template <class T> void write_le(T v)
	{
		uint8_t* out = put_;
		uint8_t bytes[sizeof(T)];
		const bool in_place = size_t(limit_ - put_) >= sizeof(T);
		if (!in_place)
			out = bytes;
		for (size_t i = 0; i < sizeof(T); ++i)
			out[i] = uint8_t(v >> (8 * i));
		if (in_place)
			put_ += sizeof(T);
		else
			write_raw(bytes, sizeof(T));
	}

	std::vector<uint64_t> open_chunks_;
};

// A file built whole in memory (a small one, or bytes a test looks at), then stored with one write.
class xr_memory_writer : public xr_writer {
public:
	xr_memory_writer() = default;
	xr_memory_writer(const xr_memory_writer&) = delete;
	xr_memory_writer& operator=(const xr_memory_writer&) = delete;

	void write_raw(const void* data, size_t size) override
	{
		if (size > size_t(limit_ - put_))
			grow(size);
		if (size)
			std::memcpy(put_, data, size);
		put_ += size;
	}
	void seek(uint64_t pos) override;
	uint64_t tell() override { return uint64_t(put_ - bytes_.get()); }
	// Room for this many more bytes, so a writer that knows its size grows once.
	void reserve(size_t more);

	const uint8_t* data() const { return bytes_.get(); }
	// Seeking back to patch a field leaves the end where the furthest write went.
	size_t size() const { return std::max(size_, size_t(put_ - bytes_.get())); }
	std::vector<uint8_t> buffer() const { return std::vector<uint8_t>(data(), data() + size()); }

private:
	void grow(size_t more);

	// Not value-initialised: every byte up to size() is written before it is read.
	std::unique_ptr<uint8_t[]> bytes_;
	size_t size_ = 0;
};
