#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sample_level_options {
	uint32_t seed = 1;
	// Scales every list of the level; 1 is tiny.
	uint32_t size = 2;
};

struct sample_file {
	std::string name;
	std::vector<uint8_t> bytes;
};

// The files of one consistent level: what its records refer to exists in the other files.
// Names are relative to the level's folder.
std::vector<sample_file> make_sample_level(const sample_level_options& options);
// The game's own files that every level shares, relative to the game's folder.
std::vector<sample_file> make_sample_game_files(uint32_t seed);
