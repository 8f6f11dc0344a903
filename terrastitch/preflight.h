#pragma once

#include <string>
#include <string_view>

class xr_file_system;

// The checks made once the level aliases are defined and before anything is deleted or written:
// both level folders, the files every merge reads (level, level.geom, level.cform in both levels,
// the parent's level.ltx, gamemtl.xr with -remove_fake) and the navigation files, which must come
// from the same levels to stay in step.
struct preflight_input {
	std::string_view parent_name;
	std::string_view child_name;
	bool remove_fake = false;
};

inline constexpr int k_preflight_passed = -1;

struct preflight_result {
	// k_preflight_passed, or the exit status.
	int status = k_preflight_passed;
	// "warning: " lines printed.
	unsigned warnings = 0;
};

// Passed, or the exit status after printing what is missing and the message the run would have
// stopped with; a file that a step would stop on stops the run the way that step does. Warns when
// level.spawn is to be merged without the game's class configuration to read it with.
preflight_result check_before_writing(const xr_file_system& fs, const preflight_input& input);

// "; the closest level folders: \"castle\", \"castles\"" for a level name that names no folder
// under $game_levels$ (a few letters off, three at most); empty when none comes close.
std::string closest_level_folders(const xr_file_system& fs, std::string_view name);
