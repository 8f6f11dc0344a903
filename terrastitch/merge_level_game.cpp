/*
 * Moves the child's way points and game points by the merge shift, then appends its ways and game
 * points to the parent's. process must come first, since merge leaves the child's lists empty.
 */
#include "terrastitch/merge_level_game.h"

#include <iterator>

#include "core/xr_shift.h"
#include "entities/xr_ai_way.h"
#include "terrastitch/step_inputs.h"

namespace {

template <class T> void append(std::vector<T>& parent, std::vector<T>& child)
{
	parent.insert(parent.end(), std::make_move_iterator(child.begin()), std::make_move_iterator(child.end()));
	child.clear();
}

} // namespace

void process(xr_level_game*, xr_level_game& child, const step_inputs& inputs)
{
	const vec3f shift = inputs.settings().shift;
	// Returning early leaves coordinates untouched bit for bit.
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
	append(parent.ways, child.ways);
	append(parent.game_points, child.game_points);
}
