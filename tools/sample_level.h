#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_file.h"

struct sample_level_options {
	uint32_t seed = 1;
	// Every file of the level grows in proportion; 1 is tiny, 2048 a large level (about 100 MB of
	// level.geom, 2 million collision faces, a million AI nodes, a 1024 by 1024 details grid).
	uint32_t size = 2;
};

// The AI grid is 10 cells of 0.7 along x per size unit up to this size, then no wider.
inline constexpr uint32_t k_sample_ai_max_size_columns = 6;
uint32_t sample_ai_columns(uint32_t size);
// Along +x by this, a level of the size lies against another's AI grid: 7 per size unit up to 6.
float sample_seam_shift(uint32_t size);

// The files of one consistent level: what its records refer to exists in the other files.
// Names are relative to the level's folder.
std::vector<sample_file> make_sample_level(const sample_level_options& options);
// The game's own files that every level shares, relative to the game's folder.
std::vector<sample_file> make_sample_game_files(uint32_t seed);
