#pragma once

#include <string>

class step_inputs;

#include "merge/step_facts.h"

class xr_file_system;
class xr_level_spawn;

// Hands the spawn file the class configuration of the merge's game folders before it loads.
void configure_load(xr_level_spawn& spawn, const xr_file_system& fs);

// The level.spawn step. The process first copies the breakable meshes (the parent's count comes
// from its meshes folder even without a parent spawn file), then changes the child's objects:
// - every position moves by the merge shift;
// - a "graph_point" takes the first location byte of the parent's first graph point (0 without one);
// - a "breakable_object" named "meshes\brkbl#<n>.<ext>" becomes "meshes\brkbl#<n + parent meshes>.ogf",
//   its visual name the same without the extension;
// - a "climable_object" named "clmbl#<n>" becomes "clmbl#<n + parent ladders>".
// Section names compare exactly. A renumbered name that can't be formed (no extension, a number
// part over four characters, a number of 1000 or more) is fatal, naming the object.
step_facts process(xr_level_spawn* parent, xr_level_spawn& child, const step_inputs& inputs);
// Moves the child's objects, in order, behind the parent's; the child is left empty.
void merge(xr_level_spawn& parent, xr_level_spawn& child);

// The text after "warning: " of the warning that the child behind the alias has a level.spawn and
// the game no system.ltx to class its objects with; empty otherwise.
std::string unclassed_spawn_warning(const xr_file_system& fs, const char* child_alias);
