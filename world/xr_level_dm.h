#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "render/xr_geom_buf.h"

class xr_reader;
class xr_writer;

// Position (FLOAT3) and one texture coordinate set (FLOAT2): 20 bytes a vertex.
const vertex_declaration& detail_vertex_declaration();

// One detail model of level.details: a small mesh that the level's detail slots place.
class xr_level_dm {
public:
	xr_level_dm() = default;
	xr_level_dm(const xr_level_dm&) = default;
	xr_level_dm& operator=(const xr_level_dm&) = default;

	void load(xr_reader& r);
	void save(xr_writer& w) const;
	// Same vertex count, first vertex within 0.001 on each axis, same index list. Names, texture
	// coordinates, flags and the two floats do not count.
	bool is_similar(const xr_level_dm& that) const;
	// Vertex buffer in the detail layout, n vertices.
	void create_vertices(uint32_t n) { vertices.create(detail_vertex_declaration(), n); }

	std::string name;
	std::string texture;
	uint32_t flags = 0;
	std::array<float, 2> floats{};
	xr_vbuf vertices;
	xr_ibuf indices;
};
