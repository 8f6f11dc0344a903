#pragma once

class step_inputs;
class xr_build_lights;

// The build.lights step. Process moves the lights of all three lists by the merge shift.
void process(xr_build_lights* parent, xr_build_lights& child, const step_inputs& inputs);
// Each of the child's lists follows the parent's list of the same number. The merged file takes
// the parent's record size, the child's when the parent's could not be told.
void merge(xr_build_lights& parent, xr_build_lights& child);
