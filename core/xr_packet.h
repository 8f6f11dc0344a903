#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_types.h"

struct vec4f {
	float x = 0, y = 0, z = 0, w = 0;
	friend bool operator==(const vec4f&, const vec4f&) = default;
};

// One entity's spawn record: a fixed 4096-byte buffer with independent read and write positions.
// Reads are checked against the capacity (not the written size), so the zero bytes behind a short
// record read as zeros; writes are checked too, so a record never runs past the buffer.
class xr_packet {
public:
	static constexpr size_t k_capacity = 4096;

	xr_packet() = default;
	xr_packet(const xr_packet&) = delete;
	xr_packet& operator=(const xr_packet&) = delete;

	// Write side, in slot order.
	void w_bytes(size_t count, const void* data);
	void w_u16_vector(std::vector<uint16_t> values);
	void w_u8_vector(std::vector<uint8_t> values);
	void w_raw(const void* data, size_t size);
	void w_sz(std::string_view text);
	void w_u64(uint64_t value);
	void w_u32(uint32_t value);
	void w_s32(int32_t value);
	void w_u16(uint16_t value);
	void w_s16(int16_t value);
	void w_u8(uint8_t value);
	void w_s8(int8_t value);
	void w_bool(bool value);
	void w_float(float value);
	void w_float_q8(float value, float min, float max);
	void w_vec3(const vec3f& v);
	void w_vec4(const vec4f& v);
	void w_quat(const vec4f& q);
	void w_matrix(const fmatrix& m);
	void w_size_u32(size_t n);
	void w_size_u16(size_t n);
	void w_size_u8(size_t n);
	size_t w_tell() const;
	const uint8_t* w_buf() const;

	// Loads raw record bytes; 4096 bytes or more is fatal.
	void init(const void* data, size_t size);

	void r_raw(void* dst, size_t size);
	uint8_t r_u8();
	int8_t r_s8() { return int8_t(r_u8()); }
	uint16_t r_u16();
	int16_t r_s16() { return int16_t(r_u16()); }
	uint32_t r_u32();
	int32_t r_s32() { return int32_t(r_u32()); }
	uint64_t r_u64();
	float r_float();
	bool r_bool() { return r_u8() != 0; }
	void r_vec3(vec3f& v);
	void r_vec4(vec4f& v);
	void r_quat(vec4f& q) { r_vec4(q); }
	// Points into the buffer; fatal when no zero byte comes before the end of the capacity.
	const char* r_sz();
	// Never fails: without a zero byte the text runs to the end of the capacity.
	void r_sz(std::string& text);
	void r_matrix(fmatrix& m);
	void r_float_q8(float& out, float min, float max);
	void r_sdir(vec3f& v);
	void w_sdir(const vec3f& v);
	// A run of count values straight from the buffer, checked before anything is allocated.
	void r_u16_vector(std::vector<uint16_t>& values, size_t count);
	void r_u8_vector(std::vector<uint8_t>& values, size_t count);

	void r_seek(size_t pos) { r_pos_ = pos; }
	size_t r_tell() const { return r_pos_; }
	// Unchecked; the next checked read catches an overrun.
	void r_skip(size_t n) { r_pos_ += n; }
	void w_seek(size_t pos) { w_pos_ = pos; }

	// The direction code of a unit vector and back.
	static uint16_t encode_dir(const vec3f& unit);
	static vec3f decode_dir(uint16_t code);

private:
	void need(size_t size) const;

	uint8_t buf_[k_capacity] = {};
	size_t w_pos_ = 0;
	size_t r_pos_ = 0;
};
