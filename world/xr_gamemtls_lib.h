#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class xr_reader;

inline constexpr uint32_t k_gamemtl_chunk_version = 0x1000;
inline constexpr uint32_t k_gamemtl_chunk_counters = 0x1001;
inline constexpr uint32_t k_gamemtl_chunk_materials = 0x1002;
inline constexpr uint32_t k_gamemtl_chunk_pairs = 0x1003;
inline constexpr uint16_t k_gamemtl_version = 1;

// Chunks of one material's sub-chunk.
inline constexpr uint32_t k_material_chunk_name = 0x1000;
inline constexpr uint32_t k_material_chunk_flags = 0x1001;
inline constexpr uint32_t k_material_chunk_five_floats = 0x1002;
inline constexpr uint32_t k_material_chunk_four_floats = 0x1003;
inline constexpr uint32_t k_material_chunk_one_float = 0x1004;
inline constexpr uint32_t k_material_chunk_description = 0x1005;
inline constexpr uint32_t k_material_chunk_value = 0x1006;

// Chunks of one pair's sub-chunk.
inline constexpr uint32_t k_pair_chunk_numbers = 0x1000;
inline constexpr uint32_t k_pair_chunk_first_string = 0x1002;
inline constexpr uint32_t k_pair_chunk_second_string = 0x1003;
inline constexpr uint32_t k_pair_chunk_three_strings = 0x1005;

// Only the id and the name serve the merge; the rest is read so that the file is checked whole.
struct xr_game_material {
	uint32_t id = 0;
	std::string name;
	std::string description;
	uint32_t flags = 0;
	float five_floats[5] = {};
	float four_floats[4] = {};
	float one_float = 1.0f;
	uint32_t value = 0;
};

struct xr_game_material_pair {
	uint32_t numbers[5] = {};
	std::string strings[5];
};

// gamemtl.xr, the game's material library; only read.
class xr_gamemtls_lib {
public:
	// A data error is fatal.
	void load(xr_reader& r);

	// Binary search by id over the materials as stored, which the library assumes ascend by id.
	const xr_game_material* find_material(uint32_t id) const;

	uint32_t first_counter = 0;
	uint32_t second_counter = 0;
	std::vector<xr_game_material> materials;
	std::vector<xr_game_material_pair> pairs;
};
