/*
 * Tries shifts by really joining the two maps in memory and counting the stitch links, instead of
 * predicting them. place_against computes the placement, refuses a gap too wide to link, then
 * tries one height and, under the automatic rule, perhaps a second.
 */
#include "inspect/place_shift.h"

#include <algorithm>
#include <string>

#include "inspect/inspect_text.h"
#include "inspect/level_location.h"
#include "merge/ai_grid_join.h"
#include "world/xr_level_ai.h"

std::string cells_text(uint32_t cells, double cell)
{
	return std::to_string(cells) + (cells == 1 ? " cell (" : " cells (") + number(cells * cell) + ")";
}

tried_shift try_shift(const xr_level_ai& parent, const xr_level_ai& child, const vec3f& shift)
{
	// The join gets copies, so the caller's maps stay unchanged and can be tried at further
	// shifts.
	tried_shift t{shift, join_in_memory(copy_of(parent), copy_of(child), shift)};
	t.links = linked_stitches(t.join.stitches);
	return t;
}

void check_gap(uint32_t gap, float cell, const char* gap_option)
{
	const uint32_t largest = largest_joining_gap(cell);
	// A gap of 1 passes even where cells are too wide for any gap to join; the trial then reports
	// no links.
	if (gap <= std::max(largest, 1u))
		return;
	std::string text = std::string(gap_option) + " " + std::to_string(gap) + ": the child's nodes would lie " + number(gap * double(cell)) +
		" from the parent's, beyond the stitch distance " + number(k_ai_stitch_distance) + " within which border " +
		"nodes are linked; ";
	text += largest ? "the largest gap that still joins is " + cells_text(largest, cell)
					: "cells of " + number(cell) + " are wider than that, so no gap joins";
	throw inspect_stop{text};
}

placed_shift place_against(const xr_level_ai& parent, const xr_level_ai& child, map_side side, uint32_t gap,
	const char* gap_option, place_height height, float given_y)
{
	placed_shift placed{place_child(parent, child, side, gap), {}, false};
	// place_child has already refused differing cell sizes, so the parent's stands for both.
	check_gap(gap, parent.cell_size, gap_option);
	const placement& place = placed.place;
	const float first_y = height == place_height::given ? given_y
		: height == place_height::aligned               ? place.aligned_y
														: 0.0f;
	placed.at = try_shift(parent, child, place.at_height(first_y));
	// Aligned by itself only where -y 0 joins nothing and the aligned height does.
	if (!placed.at.links && height == place_height::automatic && place.aligned_y != 0) {
		tried_shift aligned = try_shift(parent, child, place.at_height(place.aligned_y));
		if (aligned.links) {
			placed.at = std::move(aligned);
			placed.aligned_by_itself = true;
		}
	}
	return placed;
}
