/*
 * Releases what a step held: its lines first, its actions only once the log took the lines.
 */
#include "core/xr_turn.h"

#include <utility>

#include "core/xr_log.h"

bool held_output::release_lines()
{
	if (!xr_log::instance().write_held(lines))
		return false;
	lines.clear();
	return true;
}

void held_output::run_actions()
{
	// The list is emptied before the first action runs, so no action can run twice.
	for (const std::function<void()>& action : std::exchange(at_turn, {}))
		action();
}

bool held_output::release()
{
	if (!release_lines())
		return false;
	run_actions();
	return true;
}
