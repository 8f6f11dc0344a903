/*
 * Shifts the child's light lists in place and then joins them to the parent's, so process has to
 * run before merge, and only once.
 */
#include "terrastitch/merge_build_lights.h"

#include <cstddef>
#include <iterator>

#include "terrastitch/merge_context.h"
#include "world/xr_build_lights.h"

void process(xr_build_lights*, xr_build_lights& child)
{
	for (auto& list : child.lists)
		list.shift(merge_context::instance().shift);
}

void merge(xr_build_lights& parent, xr_build_lights& child)
{
	if (parent.record_size == 0)
		parent.record_size = child.record_size;
	for (size_t k = 0; k < std::size(parent.lists); ++k)
		parent.lists[k].append(child.lists[k]);
}
