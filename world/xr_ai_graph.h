#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/xr_types.h"

// The version field of a graph read in the older layout, whose file begins with the word 8.
inline constexpr uint32_t k_graph_version_older = 0x80000008u;
inline constexpr uint32_t k_graph_version_newest = 10;
inline constexpr size_t k_graph_point_size = 20;
inline constexpr uint32_t k_graph_u24_max = 0xffffffu;

// One level the graph spans; carried through.
struct xr_graph_level {
	std::string name;
	std::string second_name;
	vec3f position;
	uint32_t id = 0;
	std::array<uint8_t, 16> identifier{};
};

struct xr_graph_vertex {
	vec3f first_position;
	vec3f second_position;
	// 24 bits; names a node of the level's own AI map.
	uint32_t node_reference = 0;
	std::array<uint8_t, 4> type_bytes{};
	// The vertex's edges and points are runs of consecutive records from these indices; the first
	// point is meaningless when it has none.
	uint32_t first_edge = 0;
	uint32_t first_point = 0;
	uint8_t edge_count = 0;
	uint8_t point_count = 0;
	uint8_t level_byte = 0;
};

struct xr_graph_edge {
	uint32_t target = 0;
	float value = 0;
};

struct xr_graph_point {
	std::array<uint32_t, 5> words{};
};

// Record sizes of one on-disk layout. A vertex names its edges and points by byte offsets counted
// from the start of the vertex table, which the edge and point tables follow.
struct xr_graph_layout {
	bool older = false;
	size_t vertex_size = 42;
	size_t edge_size = 6;

	static xr_graph_layout of(uint32_t version);

	uint64_t edges_start(uint64_t vertex_count) const { return vertex_size * vertex_count; }
	uint64_t points_start(uint64_t vertex_count, uint64_t edge_count) const
	{
		return edges_start(vertex_count) + edge_size * edge_count;
	}

	uint64_t edge_offset(uint64_t vertex_count, const xr_graph_vertex& v) const;
	// 0 for a vertex without points.
	uint64_t point_offset(uint64_t vertex_count, uint64_t edge_count, const xr_graph_vertex& v) const;

	// The record index an offset names; false when it lies before the table. An offset between two
	// records is fatal in the newer layout and truncated in the older one.
	bool first_edge_at(uint64_t offset, uint64_t vertex_count, uint64_t& index) const;
	bool first_point_at(uint64_t offset, uint64_t vertex_count, uint64_t edge_count, uint64_t& index) const;
};
