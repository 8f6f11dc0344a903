#pragma once

#include <cstdint>

#include "render/xr_level_geom.h"
#include "tools/sample_rng.h"

class xr_writer;

// What a generated geometry file holds; the stored values come from the generator.
struct sample_geom_shape {
	uint32_t vbufs = 8;
	uint32_t ibufs = 3;
	uint32_t swibufs = 2;
	// Per buffer, at least one each.
	uint32_t max_vertices = 32;
	uint32_t max_triangles = 16;
	uint32_t max_swi_records = 4;
	float extent = 500.0f;
	uint16_t version = 4;
	uint16_t header_extra = 0;
};

// A geometry file in the newest layout. Vertex buffer i takes texcoord layout i modulo 8 (none, one
// or two of FLOAT2 and SHORT2, SHORT4), so eight buffers cover every element kind and type; the other
// elements, their order and the carried declaration bytes are drawn. Many first-set texture
// coordinates lie where adding the tangent and binormal fractions rounds, so a load and save of the
// file tests that such stored values come back unchanged.
void write_sample_geom(xr_writer& w, sample_rng& rng, const sample_geom_shape& shape = {});
// The same file, loaded.
xr_level_geom make_sample_geom(sample_rng& rng, const sample_geom_shape& shape = {});
