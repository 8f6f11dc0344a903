#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/xr_types.h"

class xr_reader;
class xr_writer;

inline constexpr uint32_t k_game_chunk_ways = 0x1000;
inline constexpr uint32_t k_game_chunk_points = 0x2000;
inline constexpr uint32_t k_way_chunk_version = 1;
inline constexpr uint32_t k_way_chunk_points = 2;
inline constexpr uint32_t k_way_chunk_links = 3;
inline constexpr uint32_t k_way_chunk_name = 5;
inline constexpr uint16_t k_way_version = 19;
inline constexpr uint16_t k_way_version_old = 18;

// level.game: the level's named ways (way points joined by weighted links) and its placed points.
// Ways of version 18 and 19 are read, version 19 is written.
class xr_level_game {
public:
	struct way_point {
		std::string name;
		vec3f position;
		uint32_t flags = 0;
	};
	// Points are named by their index in their own way.
	struct way_link {
		uint16_t from = 0;
		uint16_t to = 0;
		float weight = 1.0f;
	};
	struct way {
		std::string name;
		std::vector<way_point> points;
		std::vector<way_link> links;
	};
	struct game_point {
		vec3f position;
		vec3f angle;
		uint8_t code_0 = 0;
		uint8_t code_1 = 0;
		uint8_t code_2 = 0;
	};

	xr_level_game() = default;
	xr_level_game(xr_level_game&&) = default;
	xr_level_game& operator=(xr_level_game&&) = default;

	// Either list may be missing; each ends at the first way or point number that is missing.
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	std::vector<std::unique_ptr<way>> ways;
	std::vector<std::unique_ptr<game_point>> game_points;
};
