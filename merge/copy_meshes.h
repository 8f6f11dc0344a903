#pragma once

#include <cstdint>
#include <string>

class xr_file_system;
class xr_level_spawn;
struct step_facts;

// Merged breakable numbers (mesh files and object names) have at most three digits.
inline constexpr uint32_t k_breakable_number_limit = 1000;

// "brkbl#" + number + ".ogf".
std::string breakable_mesh_name(uint32_t number);

// Copies the parent's breakable meshes 0, 1, ... (up to the first missing number) into
// $dest_mesh_level$ under their names, then the child's under numbers that follow the parent's.
// Stores each level's count in its spawn object's breakable_mesh_count (the parent's only when it
// has a spawn object) and returns the parent's count, which is the child's offset. The copies are
// staged, in place with the step's file (xr_file_system::commit_copies). Meshes numbered after a
// level's first missing number are warned about in facts.
uint32_t copy_breakable_meshes(xr_file_system& fs, xr_level_spawn* parent, xr_level_spawn& child, step_facts& facts);
