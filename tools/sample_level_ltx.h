#pragma once

#include <string>

#include "core/xr_types.h"

// A level's level.ltx text: section level_map with the box's x and z range as bound_rect and the
// map texture, then a section of other settings that a merge does not carry over.
std::string make_sample_level_ltx(const std::string& texture, const bbox3f& box);
