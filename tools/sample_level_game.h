#pragma once

#include <cstdint>

#include "entities/xr_ai_way.h"
#include "tools/sample_rng.h"

class xr_writer;

// What a generated level.game holds.
struct sample_level_game_shape {
	// 19 (named points, weighted links) or 18 (neither; the reader names the points).
	uint16_t way_version = k_way_version;
	uint32_t ways = 4;
	// Each way has 1 to max_points points, chained in order, with a link back from the last to the
	// first when it has three or more.
	uint32_t max_points = 6;
	uint32_t game_points = 8;
	// Positions lie in [0, extent] on x and z, [0, 10] on y.
	float extent = 100;
};

void write_sample_level_game(xr_writer& w, sample_rng& rng, const sample_level_game_shape& shape = {});
// The same file, loaded.
xr_level_game make_sample_level_game(sample_rng& rng, const sample_level_game_shape& shape = {});
