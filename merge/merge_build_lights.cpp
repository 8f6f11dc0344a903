/*
 * Process shifts the child's lights in place and ignores the parent; merge then appends them
 * without moving them again.
 */
#include "merge/merge_build_lights.h"

#include <cstddef>
#include <iterator>

#include "merge/step_inputs.h"
#include "world/xr_build_lights.h"

void process(xr_build_lights*, xr_build_lights& child, const step_inputs& inputs)
{
	for (auto& list : child.lists)
		list.shift(inputs.settings().shift);
}

void merge(xr_build_lights& parent, xr_build_lights& child)
{
	// Zero means unknown; a nonzero parent size wins even when the child's differs.
	if (parent.record_size == 0)
		parent.record_size = child.record_size;
	for (size_t k = 0; k < std::size(parent.lists); ++k)
		parent.lists[k].append(child.lists[k]);
}
