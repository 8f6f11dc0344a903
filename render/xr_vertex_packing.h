#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_vertex_declaration.h"

// What the vertex-buffer files share (xr_vbuf, xr_stored_vertices, xr_ogf_vertices,
// xr_index_buffers): how a declaration lays a vertex out, how attributes are packed, the block writer.

// The checks of the vertex buffers keep the unit and lines of the one file they were written in,
// which the reports have always named.
constexpr fatal_site geom_buf_site(unsigned line)
{
	return {"xr_geom_buf", line};
}

// 2/255 as the 32-bit float the packed bytes were made with.
inline constexpr float k_unit_scale = 0.007843138f;
// Steps per unit of the first and second texture coordinate sets as shorts.
inline constexpr float k_tc_steps = 1024.0f;
inline constexpr float k_tc2_steps = 32768.0f;
inline constexpr float k_tc_scale = 1.0f / k_tc_steps;
inline constexpr float k_tc2_scale = 1.0f / k_tc2_steps;

enum class vertex_op : uint8_t {
	position,
	normal,
	tc_float2,
	tc2_float2,
	tc_short2,
	tc2_short2,
	tc_short4,
	tangent,
	binormal,
	color,
};

inline constexpr size_t op_bytes(vertex_op op)
{
	switch (op) {
	case vertex_op::position:
		return 12;
	case vertex_op::tc_float2:
	case vertex_op::tc2_float2:
	case vertex_op::tc_short4:
		return 8;
	default:
		return 4;
	}
}

// The attribute operations of one vertex, in declaration order: which texcoord set an element
// fills depends only on its place among the FLOAT2 and SHORT2 elements before it.
std::vector<vertex_op> vertex_ops(const vertex_declaration& decl);
size_t vertex_bytes(const std::vector<vertex_op>& ops);
// Where the position starts in a record of ops; none when the vertices have no position.
std::optional<size_t> position_offset(const std::vector<vertex_op>& ops);

enum declared_array : uint32_t {
	da_points = 1 << 0,
	da_normals = 1 << 1,
	da_texcoords = 1 << 2,
	da_texcoords2 = 1 << 3,
	da_tangents = 1 << 4,
	da_binormals = 1 << 5,
	da_colors = 1 << 6,
	da_tc_fraction = 1 << 7,
};

// The arrays a declaration calls for; fatal on a declaration this format does not take.
uint32_t declared_arrays(const vertex_declaration& decl);

template <class T> std::unique_ptr<T[]> allocate(uint64_t n)
{
	return std::make_unique<T[]>(n);
}

// Truncation toward zero; outside the 32-bit range (and for NaN) the integer-indefinite value
// that the packing instructions give, without undefined behaviour.
inline int32_t truncate_to_int(double v)
{
	if (v > -2147483649.0 && v < 2147483648.0)
		return int32_t(v);
	return INT32_MIN;
}

inline float unpack_unit(uint8_t b)
{
	const float scaled = float(b) * k_unit_scale;
	return scaled - 1.0f;
}

// q(v): the product in 32-bit float, the half added in 64-bit, the low 8 bits kept.
inline uint8_t pack_unit(float v)
{
	float t = v + 1.0f;
	t *= 255.0f;
	t *= 0.5f;
	return uint8_t(truncate_to_int(double(t) + 0.5));
}

inline float unpack_steps(int16_t raw, float scale)
{
	return float(raw) * scale;
}

inline int16_t pack_steps(float v, float steps)
{
	const float t = v * steps;
	return int16_t(truncate_to_int(t));
}

inline vec3f read_unit3(xr_reader& r)
{
	vec3f v;
	v.x = unpack_unit(r.read_u8());
	v.y = unpack_unit(r.read_u8());
	v.z = unpack_unit(r.read_u8());
	return v;
}

inline color4f read_unit4(xr_reader& r)
{
	color4f c;
	c.x = unpack_unit(r.read_u8());
	c.y = unpack_unit(r.read_u8());
	c.z = unpack_unit(r.read_u8());
	c.w = unpack_unit(r.read_u8());
	return c;
}

inline uv2f read_uv_f32(xr_reader& r)
{
	uv2f t;
	t.u = r.read_f32();
	t.v = r.read_f32();
	return t;
}

inline uv2f read_uv_s16(xr_reader& r, float scale)
{
	uv2f t;
	t.u = unpack_steps(r.read_s16(), scale);
	t.v = unpack_steps(r.read_s16(), scale);
	return t;
}

// Calls shift_one(k) for every vertex k in [first, end) that keep (null: none) does not hold.
template <class Shift>
void for_each_shifted(uint64_t first, uint64_t end, const std::unordered_set<uint32_t>* keep, Shift shift_one)
{
	if (!keep) {
		for (uint64_t k = first; k < end; ++k)
			shift_one(k);
		return;
	}
	for (uint64_t k = first; k < end; ++k) {
		if (!keep->contains(uint32_t(k)))
			shift_one(k);
	}
}

inline constexpr size_t k_block_bytes = 1 << 16;

// Packs values into a block and hands full blocks to the writer, so that a vertex buffer of
// hundreds of MB is not written one virtual call per byte. Room for a record is made once per
// record; the values then go in unchecked.
class block_writer {
public:
	block_writer(xr_writer& w, size_t record_bytes) : w_(w), block_(std::max(k_block_bytes, record_bytes))
	{
		cursor_ = block_.data();
		end_ = block_.data() + block_.size();
	}

	void begin_record(size_t bytes)
	{
		if (size_t(end_ - cursor_) < bytes)
			flush();
	}
	void write_u8(uint8_t v) { put<1>(v); }
	void write_u16(uint16_t v) { put<2>(v); }
	void write_s16(int16_t v) { put<2>(uint16_t(v)); }
	void write_f32(float v) { put<4>(std::bit_cast<uint32_t>(v)); }
	void write_vec3f(const vec3f& v)
	{
		write_f32(v.x);
		write_f32(v.y);
		write_f32(v.z);
	}
	void flush()
	{
		w_.write_raw(block_.data(), size_t(cursor_ - block_.data()));
		cursor_ = block_.data();
	}

private:
	template <size_t n> void put(uint32_t v)
	{
		assert(size_t(end_ - cursor_) >= n);
		for (size_t k = 0; k < n; ++k)
			*cursor_++ = uint8_t(v >> (8 * k));
	}

	xr_writer& w_;
	std::vector<uint8_t> block_;
	uint8_t* cursor_;
	uint8_t* end_;
};

template <class T> void copy_array(std::unique_ptr<T[]>& dest, const std::unique_ptr<T[]>& src, uint64_t n)
{
	if (!src)
		return;
	dest = allocate<T>(n);
	std::copy(src.get(), src.get() + n, dest.get());
}
