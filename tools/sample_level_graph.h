#pragma once

#include <cstdint>

#include "tools/sample_rng.h"
#include "world/xr_level_graph.h"

class xr_writer;

// What a generated level.graph holds; the stored values come from the generator.
struct sample_level_graph_shape {
	// N: at least 1, and at most 65535 in the newer layout.
	uint32_t vertices = 16;
	// M, the node count of the level's AI map: every node reference is below it (0 when M is 0).
	uint32_t ai_nodes = 64;
	// Level records, at least 1; every vertex's level byte is the id of one of them.
	uint32_t levels = 1;
	// Each vertex has from 0 to this many edges (at most 255) and points (at most 255).
	uint32_t max_edges = 4;
	uint32_t max_points = 2;
	// 8 to 10 for the newer layout, k_graph_version_older for the older one.
	uint32_t version = k_graph_version_newest;
	float extent = 500.0f;
};

// A consistent graph file: every vertex's edges and points are a run of its own behind the previous
// vertex's, edge targets are below N, and a vertex without points stores point offset 0, so a load
// and save give it back unchanged.
void write_sample_level_graph(xr_writer& w, sample_rng& rng, const sample_level_graph_shape& shape = {});
// The same file, loaded.
xr_level_graph make_sample_level_graph(sample_rng& rng, const sample_level_graph_shape& shape = {});
