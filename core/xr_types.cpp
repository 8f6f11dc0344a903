/*
 * Grows a box in place to enclose another; a default box already holds the origin.
 */
#include "core/xr_types.h"

#include <algorithm>

void bbox3f::merge(const bbox3f& o)
{
	min.x = std::min(min.x, o.min.x);
	min.y = std::min(min.y, o.min.y);
	min.z = std::min(min.z, o.min.z);
	max.x = std::max(max.x, o.max.x);
	max.y = std::max(max.y, o.max.y);
	max.z = std::max(max.z, o.max.z);
}
