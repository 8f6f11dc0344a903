/*
 * Adapts the AI grid step to the shared grid join: process picks two run settings, merge passes no
 * third object.
 */
#include "merge/merge_level_ai.h"

#include "merge/ai_grid_join.h"
#include "merge/step_inputs.h"

step_facts process(xr_level_ai* parent, xr_level_ai& child, const step_inputs& inputs)
{
	const run_settings& settings = inputs.settings();
	return join_ai_grids(parent, child, settings.shift, settings.ai_version);
}

step_facts merge(xr_level_ai& parent, xr_level_ai& child) { return append_when_saved(parent, child, nullptr); }
