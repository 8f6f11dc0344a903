#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/place_shift.h"
#include "terrastitch/world_plan.h"

// A level's place rule as its plan gives it: "place = +x of castle", with gap and align_y.
struct place_rule {
	map_side side = map_side::plus_x;
	// The level placed against: an index into the plan's levels, always an earlier one.
	size_t against = 0;
	uint32_t gap_cells = 1;
	place_height height = place_height::automatic;
	// The line of "place = ...", for messages.
	unsigned line = 0;
};

// A plan file read and checked: the world with every explicit shift in place (the root's and the
// rules' levels at zero), and per level its rule when it has one.
struct read_plan {
	// The plan's path as given, for messages.
	std::string path;
	world_plan world;
	std::vector<std::optional<place_rule>> rules;
};

// The section of a plan that holds the run's settings; every other section is a level.
inline constexpr const char* k_plan_world_section = "world";

// Reads the plan at the path (as given: from the current folder) and checks it, before any level
// file is read: the settings, every level folder under $game_levels$ (the file system is
// initialized), every key and number, and that each rule names a level placed before its own.
// Returns the refusals, one line each ("world.ltx:7: ..."); empty when the plan can be resolved.
std::vector<std::string> read_plan_file(const std::string& path, read_plan& plan);
