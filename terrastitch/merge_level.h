#pragma once

#include "terrastitch/step_facts.h"

class xr_level;

// The level step: copies and renames the textures, merges the shader lists, moves and renumbers the
// child's render data, folds the child's main sector into the parent's, and records in the merge
// context the tree vertices the geometry steps keep in place and the sector fold the collision step
// repeats.
step_facts process(xr_level* parent, xr_level& child);
// The child's sectors, portals, visuals, lights and glows follow the parent's.
void merge(xr_level& parent, xr_level& child);
