#include "merge/merge_level_geom.h"

#include <memory>
#include <vector>

#include "core/xr_shift.h"
#include "render/xr_level_geom.h"
#include "merge/append_records.h"
#include "merge/step_inputs.h"

void process(xr_level_geom*, xr_level_geom& child, const step_inputs& inputs)
{
	const vec3f shift = inputs.settings().shift;
	if (is_zero_shift(shift))
		return;
	const std::vector<vertex_set>& unshifted = inputs.unshifted();
	for (size_t i = 0; i < child.vbufs.size(); ++i) {
		// A list shorter than the child's (the parent lacks the file) means nothing is kept.
		const vertex_set* keep = i < unshifted.size() && !unshifted[i].empty() ? &unshifted[i] : nullptr;
		child.vbufs[i]->shift_points(shift, keep);
	}
}

void merge(xr_level_geom& parent, xr_level_geom& child)
{
	append_records(parent.vbufs, child.vbufs);
	append_records(parent.ibufs, child.ibufs);
	// Appended slide-window buffers are copies, and the parent's are copied as their list grows; a
	// copy does not carry the reserved values.
	if (!child.swibufs.empty()) {
		for (auto& swi : parent.swibufs)
			swi->reserved = {};
		for (auto& swi : child.swibufs)
			swi->reserved = {};
	}
	append_records(parent.swibufs, child.swibufs);
}
