/*
 * Shifts the child's way points and placed points in place, then appends both lists to the
 * parent's. Merge applies no shift itself, so process has to run first.
 */
#include "merge/merge_level_game.h"


#include "core/xr_shift.h"
#include "entities/xr_ai_way.h"
#include "merge/append_records.h"
#include "merge/step_inputs.h"

void process(xr_level_game*, xr_level_game& child, const step_inputs& inputs)
{
	const vec3f shift = inputs.settings().shift;
	if (is_zero_shift(shift))
		return;
	for (auto& way : child.ways) {
		for (xr_level_game::way_point& p : way->points)
			p.position += shift;
	}
	for (auto& p : child.game_points)
		p->position += shift;
}

void merge(xr_level_game& parent, xr_level_game& child)
{
	append_records(parent.ways, child.ways);
	append_records(parent.game_points, child.game_points);
}
