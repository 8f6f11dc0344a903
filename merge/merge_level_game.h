#pragma once

class step_inputs;
class xr_level_game;

// The level.game step. Process moves the child's way points and placed points by the shift;
// names, flags, links and angles stay.
void process(xr_level_game* parent, xr_level_game& child, const step_inputs& inputs);
// The child's ways follow the parent's, and its placed points the parent's; links index points of
// their own way, so nothing is renumbered. The child is left empty.
void merge(xr_level_game& parent, xr_level_game& child);
