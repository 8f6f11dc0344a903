#pragma once

#include "core/xr_types.h"

// The one rule every format's shift follows: a zero shift moves nothing and leaves the stored bytes
// as they were, since adding 0 would still turn a -0 coordinate into +0.
inline bool is_zero_shift(const vec3f& by) { return by == vec3f{}; }
