#pragma once

#include "merge/step_facts.h"

class step_inputs;
class xr_level_ai;

// The level.ai step: join_ai_grids with the run's shift and output version.
step_facts process(xr_level_ai* parent, xr_level_ai& child, const step_inputs& inputs);
// The level.ai step: append_when_saved, the merged list left to the save.
step_facts merge(xr_level_ai& parent, xr_level_ai& child);
