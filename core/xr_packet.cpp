/*
 * Reads and writes the little-endian fields of one record in a fixed buffer, with separate read
 * and write positions. The typed writers end in w_raw, which checks the room, copies and advances;
 * the readers check through need or look for a zero byte, then advance. A failed check is fatal,
 * except in the r_sz that fills a string, which clamps. Fields carry no type marks, so reads must
 * follow the order and widths of the writes. Directions are packed into 16 bits, and a table built
 * on first use restores their unit length.
 */
#include "core/xr_packet.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/xr_log.h"
#include "core/xr_reader.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_read_beyond_end = {"xr_packet", 47};
constexpr fatal_site k_string_without_end = {"xr_packet", 79};
constexpr fatal_site k_write_beyond_capacity = {"xr_packet", 120};
constexpr fatal_site k_init_beyond_capacity = {"xr_packet", 151};

// A direction code holds the signs in bits 15 to 13, x in bits 12 to 7 and y in bits 6 to 0; the
// size of z follows from the other two.
constexpr uint16_t k_sign_x = 0x8000;
constexpr uint16_t k_sign_y = 0x4000;
constexpr uint16_t k_sign_z = 0x2000;
constexpr uint16_t k_index_mask = 0x1fff;

// Indexed by the low 13 bits of a direction code: the factor that brings its three whole-number
// parts, which add up to 126, to unit length.
const std::array<float, 8192>& dir_scales()
{
	static const std::array<float, 8192> table = [] {
		std::array<float, 8192> t{};
		for (uint32_t n = 0; n < t.size(); ++n) {
			uint32_t a = n >> 7, b = n & 0x7f;
			// Undoes the fold of encode_dir and must agree with the test in decode_dir, or the
			// factor would belong to another vector.
			if (a + b >= 127) {
				a = 127 - a;
				b = 127 - b;
			}
			const float fa = float(a), fb = float(b), fc = float(126 - a - b);
			t[n] = 1.0f / std::sqrt(fa * fa + fb * fb + fc * fc);
		}
		return t;
	}();
	return table;
}

template <class T> void store_le(uint8_t* dst, T v)
{
	for (size_t i = 0; i < sizeof(T); ++i)
		dst[i] = uint8_t(v >> (8 * i));
}

template <class T> T load_le(const uint8_t* src)
{
	T v = 0;
	for (size_t i = 0; i < sizeof(T); ++i)
		v |= T(T(src[i]) << (8 * i));
	return v;
}

} // namespace

void xr_packet::need(size_t size) const
{
	// Subtracting from the capacity keeps a huge size from wrapping the sum. The position is
	// tested first because r_seek and r_skip can leave it past the end. At 4094, two bytes pass
	// and four fail.
	if (r_pos_ > k_capacity || size > k_capacity - r_pos_) [[unlikely]] {
		note_failed_record_read(r_pos_, std::to_string(size) + " more bytes in a record of at most " +
			std::to_string(k_capacity));
		report_fatal_at(k_assertion_failed, k_read_beyond_end);
	}
}

void xr_packet::init(const void* data, size_t size)
{
	if (size >= k_capacity) [[unlikely]]
		report_fatal_at(k_assertion_failed, k_init_beyond_capacity);
	// An empty record may come with a null pointer, which memcpy must not get even for zero bytes.
	if (size)
		std::memcpy(buf_, data, size);
	w_pos_ = size;
	r_pos_ = 0;
}

void xr_packet::w_bytes(size_t count, const void* data)
{
	if (count)
		w_raw(data, count);
}

void xr_packet::w_u16_vector(std::vector<uint16_t> values)
{
	for (uint16_t v : values)
		w_u16(v);
}

void xr_packet::w_u8_vector(std::vector<uint8_t> values) { w_bytes(values.size(), values.data()); }

void xr_packet::w_raw(const void* data, size_t size)
{
	if (w_pos_ > k_capacity || size > k_capacity - w_pos_) [[unlikely]] {
		log_msg("entity packet: %zu more bytes at %zu would pass the %zu-byte record capacity", size, w_pos_,
			k_capacity);
		report_fatal_at(k_assertion_failed, k_write_beyond_capacity);
	}
	if (size)
		std::memcpy(buf_ + w_pos_, data, size);
	w_pos_ += size;
}

// A zero byte inside text is written as it is, and r_sz will end the string there.
void xr_packet::w_sz(std::string_view text)
{
	w_raw(text.data(), text.size());
	w_u8(0);
}

void xr_packet::w_u64(uint64_t value)
{
	uint8_t b[8];
	store_le(b, value);
	w_raw(b, sizeof(b));
}

void xr_packet::w_u32(uint32_t value)
{
	uint8_t b[4];
	store_le(b, value);
	w_raw(b, sizeof(b));
}

void xr_packet::w_s32(int32_t value) { w_u32(uint32_t(value)); }

void xr_packet::w_u16(uint16_t value)
{
	uint8_t b[2];
	store_le(b, value);
	w_raw(b, sizeof(b));
}

void xr_packet::w_s16(int16_t value) { w_u16(uint16_t(value)); }
void xr_packet::w_u8(uint8_t value) { w_raw(&value, 1); }
void xr_packet::w_s8(int8_t value) { w_u8(uint8_t(value)); }
void xr_packet::w_bool(bool value) { w_u8(value ? 1 : 0); }
void xr_packet::w_float(float value) { w_u32(std::bit_cast<uint32_t>(value)); }

// Maps min..max to 0..255, rounding toward zero: 0.5 in 0..1 gives 127.5, stored as 127 and read
// back as about 0.498. With 1.5 the integer is 382, whose low byte is 126.
void xr_packet::w_float_q8(float value, float min, float max)
{
	const float q = (value - min) * 255.0f / (max - min);
	// Out-of-range values keep the low bits of the truncated integer; NaN and huge values give 0.
	const int64_t n = std::isfinite(q) && std::fabs(q) < 9.0e18f ? int64_t(q) : 0;
	w_u8(uint8_t(n));
}

void xr_packet::w_vec3(const vec3f& v)
{
	w_float(v.x);
	w_float(v.y);
	w_float(v.z);
}

void xr_packet::w_vec4(const vec4f& v)
{
	w_float(v.x);
	w_float(v.y);
	w_float(v.z);
	w_float(v.w);
}

void xr_packet::w_quat(const vec4f& q) { w_vec4(q); }

// Stores three floats per row, 48 bytes in all; r_matrix fills the fourth column with 0, 0, 0, 1.
void xr_packet::w_matrix(const fmatrix& m)
{
	for (int row = 0; row < 4; ++row)
		w_vec3({m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]});
}

// The caller keeps n within the width of the field: w_size_u8 would store 300 as 44.
void xr_packet::w_size_u32(size_t n) { w_u32(uint32_t(n)); }
void xr_packet::w_size_u16(size_t n) { w_u16(uint16_t(n)); }
void xr_packet::w_size_u8(size_t n) { w_u8(uint8_t(n)); }
size_t xr_packet::w_tell() const { return w_pos_; }
const uint8_t* xr_packet::w_buf() const { return buf_; }

void xr_packet::r_raw(void* dst, size_t size)
{
	need(size);
	if (size)
		std::memcpy(dst, buf_ + r_pos_, size);
	r_pos_ += size;
}

uint8_t xr_packet::r_u8()
{
	need(1);
	return buf_[r_pos_++];
}

uint16_t xr_packet::r_u16()
{
	need(2);
	uint16_t v = load_le<uint16_t>(buf_ + r_pos_);
	r_pos_ += 2;
	return v;
}

uint32_t xr_packet::r_u32()
{
	need(4);
	uint32_t v = load_le<uint32_t>(buf_ + r_pos_);
	r_pos_ += 4;
	return v;
}

uint64_t xr_packet::r_u64()
{
	need(8);
	uint64_t v = load_le<uint64_t>(buf_ + r_pos_);
	r_pos_ += 8;
	return v;
}

float xr_packet::r_float() { return std::bit_cast<float>(r_u32()); }

void xr_packet::r_vec3(vec3f& v)
{
	// Checking all 12 bytes first leaves v untouched on failure and reports the start of the
	// vector.
	need(12);
	v.x = r_float();
	v.y = r_float();
	v.z = r_float();
}

void xr_packet::r_vec4(vec4f& v)
{
	need(16);
	v.x = r_float();
	v.y = r_float();
	v.z = r_float();
	v.w = r_float();
}

const char* xr_packet::r_sz()
{
	const size_t start = r_pos_;
	const void* zero = start < k_capacity ? std::memchr(buf_ + start, 0, k_capacity - start) : nullptr;
	if (!zero) [[unlikely]] {
		note_failed_record_read(start, "a NUL-terminated string");
		report_fatal_at(k_assertion_failed, k_string_without_end);
	}
	r_pos_ = size_t(static_cast<const uint8_t*>(zero) - buf_) + 1;
	return reinterpret_cast<const char*>(buf_ + start);
}

void xr_packet::r_sz(std::string& text)
{
	// A position past the end is clamped, so the text comes out empty and reading stands at the
	// capacity.
	const size_t start = r_pos_ < k_capacity ? r_pos_ : k_capacity;
	const void* zero = std::memchr(buf_ + start, 0, k_capacity - start);
	const size_t end = zero ? size_t(static_cast<const uint8_t*>(zero) - buf_) : k_capacity;
	text.assign(reinterpret_cast<const char*>(buf_ + start), end - start);
	r_pos_ = zero ? end + 1 : k_capacity;
}

void xr_packet::r_matrix(fmatrix& m)
{
	for (int row = 0; row < 4; ++row) {
		vec3f v;
		r_vec3(v);
		m.m[4 * row] = v.x;
		m.m[4 * row + 1] = v.y;
		m.m[4 * row + 2] = v.z;
		m.m[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
	}
}

void xr_packet::r_float_q8(float& out, float min, float max)
{
	const uint8_t q = r_u8();
	out = min + (max - min) * float(q) / 255.0f;
}

// Scales the absolute parts to a sum of 126 and keeps x and y rounded down, so the input need not
// have unit length. For (1, 0, 0), x = 126 and y = 0 fold to 1 and 127, giving 0x00ff; decode_dir
// unfolds them to 126 and 0, leaving 0 for z.
uint16_t xr_packet::encode_dir(const vec3f& unit)
{
	uint16_t code = 0;
	if (unit.x < 0)
		code |= k_sign_x;
	if (unit.y < 0)
		code |= k_sign_y;
	if (unit.z < 0)
		code |= k_sign_z;
	const float ax = std::fabs(unit.x), ay = std::fabs(unit.y), az = std::fabs(unit.z);
	const float sum = ax + ay + az;
	// The negated test also catches NaN. With only sign bits set, the code decodes to a vector
	// along z.
	if (!(sum > 0) || !std::isfinite(sum))
		return code;
	const float w = 126.0f / sum;
	int32_t xi = int32_t(std::floor(w * ax));
	int32_t yi = int32_t(std::floor(w * ay));
	// x has six bits, so 64 and above is folded. Unfolded pairs add up to at most 126 and folded
	// ones to at least 128, which is how the decoder tells them apart.
	if (xi >= 64) {
		xi = 127 - xi;
		yi = 127 - yi;
	}
	return uint16_t(code | (uint16_t(xi & 0x3f) << 7) | uint16_t(yi & 0x7f));
}

vec3f xr_packet::decode_dir(uint16_t code)
{
	int32_t yb = code & 0x7f;
	int32_t xb = (code >> 7) & 0x3f;
	if (xb + yb > 126) {
		xb = 127 - xb;
		yb = 127 - yb;
	}
	const float s = dir_scales()[code & k_index_mask];
	vec3f v{float(xb) * s, float(yb) * s, float(126 - xb - yb) * s};
	if (code & k_sign_x)
		v.x = -v.x;
	if (code & k_sign_y)
		v.y = -v.y;
	if (code & k_sign_z)
		v.z = -v.z;
	return v;
}

void xr_packet::r_sdir(vec3f& v)
{
	const uint16_t code = r_u16();
	const float length = r_float();
	const vec3f dir = decode_dir(code);
	v = {dir.x * length, dir.y * length, dir.z * length};
}

void xr_packet::w_sdir(const vec3f& v)
{
	vec3f dir;
	float length = 0;
	// Vectors shorter than about 0.0003 are stored with length 0, which avoids dividing by a tiny
	// length; r_sdir then returns zero whatever the direction code says.
	if (v.x * v.x + v.y * v.y + v.z * v.z >= 1e-7f) {
		length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
		dir = {v.x / length, v.y / length, v.z / length};
	}
	w_u16(encode_dir(dir));
	w_float(length);
}

void xr_packet::r_u16_vector(std::vector<uint16_t>& values, size_t count)
{
	// Must come before the multiplication: with a 64-bit size_t, a count of 2^63 doubled wraps to
	// 0 and would pass need.
	if (count > k_capacity)
		report_fatal_at(k_assertion_failed, k_read_beyond_end);
	need(count * 2);
	values.resize(count);
	for (uint16_t& v : values)
		v = r_u16();
}

void xr_packet::r_u8_vector(std::vector<uint8_t>& values, size_t count)
{
	need(count);
	values.resize(count);
	r_raw(values.data(), count);
}
