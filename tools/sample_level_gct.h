#pragma once

#include <cstdint>

#include "tools/sample_rng.h"
#include "world/xr_level_gct.h"

class xr_writer;

// What a generated level.gct holds.
struct sample_level_gct_shape {
	// M: one entry per node of the level's AI map, in node order.
	uint32_t ai_nodes = 64;
	// N: the vertex count of the level's graph, written to the header; every entry names a vertex
	// below it, so N must be at least 1 when M is.
	uint32_t graph_vertices = 16;
};

// A table in the one known layout, identifiers and values drawn.
void write_sample_level_gct(xr_writer& w, sample_rng& rng, const sample_level_gct_shape& shape = {});
// The same file, loaded.
xr_level_gct make_sample_level_gct(sample_rng& rng, const sample_level_gct_shape& shape = {});
