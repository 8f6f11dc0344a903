#pragma once

class step_inputs;
class xr_level_geom;

// The geometry steps (level.geom, then level.geomx, each with its own unshifted-vertex sets).
// The child's positions move by the merge shift, except the vertices of tree visuals that the level
// step put in the buffer's unshifted set; a buffer without a set has all its vertices moved.
void process(xr_level_geom* parent, xr_level_geom& child, const step_inputs& inputs);
// The child's buffers follow the parent's, each list on its own, so child buffer i of a list becomes
// parent count + i; the child's lists are left empty.
void merge(xr_level_geom& parent, xr_level_geom& child);
