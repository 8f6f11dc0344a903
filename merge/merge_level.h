#pragma once

#include "merge/merge_step.h"

class xr_level;
struct vec3f;

// Moves every position of the child's render data (visual bounds, LOD corners, tree transforms,
// portals, glows, lights); the level step's one shift.
void shift_render_data(xr_level& child, const vec3f& shift);

// The level step: copies and renames the textures, merges the shader lists, moves and renumbers the
// child's render data behind the parent's buffer counts, folds the child's main sector into the
// parent's, and hands on the tree vertices the geometry steps keep in place and the sector fold the
// collision step repeats.
level_step_result process(xr_level* parent, xr_level& child, const step_inputs& inputs);
// The child's sectors, portals, visuals, lights and glows follow the parent's.
void merge(xr_level& parent, xr_level& child);
