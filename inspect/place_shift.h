#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/xr_types.h"
#include "inspect/ai_join.h"
#include "inspect/placement.h"

// A gap of more cells than this is taken for a typing error.
inline constexpr uint32_t k_max_gap_cells = 1000;

// How place picks the shift's y: auto takes 0 unless only the facing rows' aligned height joins,
// aligned always takes that height, given keeps a y of the user's own.
enum class place_height { automatic, aligned, given };

// A shift tried by joining the two maps in memory, and the stitch links the join made.
struct tried_shift {
	vec3f shift;
	ai_join join;
	size_t links = 0;
};

tried_shift try_shift(const xr_level_ai& parent, const xr_level_ai& child, const vec3f& shift);

// "1 cell (0.7)", "3 cells (2.1)".
std::string cells_text(uint32_t cells, double cell);

// Refuses (inspect_stop) a gap that puts the facing nodes beyond the stitch distance; the message
// begins with the option or key that gave it ("--gap 3: ...").
void check_gap(uint32_t gap, float cell, const char* gap_option);

// place's answer: the shift for the side and gap at the height the rule picks, joined in memory.
struct placed_shift {
	placement place;
	tried_shift at;
	// auto took the aligned height because 0 joined nothing and it does.
	bool aligned_by_itself = false;
};

// The one placement the inspector's place and a plan's place rule both make; the shift is the
// child's against the parent where it lies (inspect_stop for maps that cannot be placed).
placed_shift place_against(const xr_level_ai& parent, const xr_level_ai& child, map_side side, uint32_t gap,
	const char* gap_option, place_height height, float given_y = 0);
