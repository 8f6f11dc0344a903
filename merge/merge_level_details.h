#pragma once

class step_inputs;

#include "merge/step_facts.h"

class xr_level_details;

// The level.details step. Process copies both levels' detail textures and moves the child's box
// and slots by the shift. A child written alone is laid out again on its moved grid, as if merged
// into an empty level, so its header and heights carry the shift.
step_facts process(xr_level_details* parent, xr_level_details& child, const step_inputs& inputs);
// A parent that already holds 63 models stays as it is. Otherwise each child model is replaced by
// the first similar model the parent had, or appended while the list holds fewer than 63; child
// slot items whose model could not be appended become empty. The box becomes the union of both,
// and one grid is laid out over it: where two slots share a cell the parent's stays, cells of
// neither get empty slots. The child is left without models and slots.
void merge(xr_level_details& parent, xr_level_details& child);
