#pragma once

class step_inputs;

#include <array>

#include "merge/step_facts.h"
#include "world/xr_level_cform.h"

class xr_cform;
class xr_file_system;
class xr_gamemtls_lib;

// The collision-form step. Process reads the parent's map texture; with remove_fake it loads the
// material library and drops the faces of fake materials from both forms (their vertices stay);
// it moves the child by the shift, points the child's faces behind the parent's vertices and
// renumbers their sectors around the folded main sector, then writes the merged level.ltx with the
// parent's own box (the child's box when there is no parent). Tells how many faces went.
step_facts process(xr_level_cform* parent, xr_level_cform& child, const step_inputs& inputs);
// The boxes are united and the child's vertices and faces follow the parent's in the saved file
// (taken, not copied); the child is left empty.
void merge(xr_level_cform& parent, xr_level_cform& child);

// Per material id, whether the library names it a fake collider. Ids the library lacks are not.
using fake_material_table = cform_material_flags;
fake_material_table find_fake_materials(const xr_gamemtls_lib& library);
// The game's gamemtl.xr from $game_data$ (terrastitch/game_materials.cpp); false when it cannot be
// opened, a data error in it is fatal.
bool load_game_materials(const xr_file_system& fs, xr_gamemtls_lib& library);
