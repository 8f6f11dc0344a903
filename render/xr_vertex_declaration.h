#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/xr_types.h"

class xr_reader;
class xr_writer;

struct uv2f {
	float u = 0, v = 0;
	friend bool operator==(const uv2f&, const uv2f&) = default;
};

struct color4f {
	float x = 0, y = 0, z = 0, w = 0;
	friend bool operator==(const color4f&, const color4f&) = default;
};

struct finfluence {
	uint32_t bone = 0;
	float weight = 0;
	friend bool operator==(const finfluence&, const finfluence&) = default;
};

struct vertex_influences {
	std::array<finfluence, 4> pairs{};
	uint32_t count = 0;
};

// Declaration types and usages, as stored in a vertex element.
inline constexpr uint8_t k_decl_float2 = 1;
inline constexpr uint8_t k_decl_float3 = 2;
inline constexpr uint8_t k_decl_color = 4;
inline constexpr uint8_t k_decl_short2 = 6;
inline constexpr uint8_t k_decl_short4 = 7;
inline constexpr uint8_t k_decl_end = 17;

inline constexpr uint8_t k_usage_position = 0;
inline constexpr uint8_t k_usage_normal = 3;
inline constexpr uint8_t k_usage_texcoord = 5;
inline constexpr uint8_t k_usage_tangent = 6;
inline constexpr uint8_t k_usage_binormal = 7;
inline constexpr uint8_t k_usage_color = 10;

// Bits of xr_vbuf::signature().
inline constexpr uint32_t k_vf_points = 0x01;
inline constexpr uint32_t k_vf_normals = 0x02;
inline constexpr uint32_t k_vf_texcoords = 0x04;
inline constexpr uint32_t k_vf_texcoords2 = 0x08;
inline constexpr uint32_t k_vf_influences = 0x10;
inline constexpr uint32_t k_vf_colors = 0x20;

// Embedded model vertex formats.
inline constexpr uint32_t k_ogf_vertex_normal = 0x112;
inline constexpr uint32_t k_ogf_vertex_1link = 1;
inline constexpr uint32_t k_ogf_vertex_1link_alt = 0x12071980;
inline constexpr uint32_t k_ogf_vertex_2link = 2;
inline constexpr uint32_t k_ogf_vertex_2link_alt = 0x240e3300;
inline constexpr uint32_t k_ogf_vertex_3link = 3;
inline constexpr uint32_t k_ogf_vertex_4link = 4;

// One 8-byte element of a stored vertex declaration; only type and usage are interpreted.
struct vertex_element {
	uint16_t stream = 0;
	uint16_t offset = 0;
	uint8_t type = 0;
	uint8_t method = 0;
	uint8_t usage = 0;
	uint8_t usage_index = 0;
	friend bool operator==(const vertex_element&, const vertex_element&) = default;
};

// Terminator included.
using vertex_declaration = std::vector<vertex_element>;

// The packing of first-set texture coordinates and of their fractions, as loading and saving apply it.
// Stored shorts count steps of 1/1024; a fraction byte counts 1/255 of a step.
float unpack_tc(int16_t raw);
// The value times 1024, truncated toward zero.
int16_t pack_tc(float v);
float unpack_tc_fraction(uint8_t b);
uint8_t pack_tc_fraction(float f);
// Loading: adds the fraction to the stored coordinate tc in 32-bit float. True when taking the
// fraction away again would not give the stored value back, so it has to be kept for saving.
bool add_tc_fraction(uv2f& tc, const uv2f& fraction);
// Saving: the coordinate to store for tc. Where a kept value plus the fraction still gives tc, the
// kept value; otherwise (no kept value, or tc changed since loading) tc less the fraction.
uv2f stored_tc(const uv2f& tc, const uv2f& fraction, const uv2f* kept);

// A vertex whose first-set coordinate needs its stored value kept for saving.
struct tc_kept_value {
	uint32_t vertex = 0;
	uv2f stored;
	friend bool operator==(const tc_kept_value&, const tc_kept_value&) = default;
};

// Elements up to and including the first of type k_decl_end.
void read_declaration(xr_reader& r, vertex_declaration& declaration);
void write_declaration(xr_writer& w, const vertex_declaration& declaration);
