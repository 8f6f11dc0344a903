#pragma once

#include <string>

#include "core/xr_types.h"

class xr_file_system;
class xr_ini_writer;

// The parent level's map texture: key texture of section level_map in $parent_level$ level.ltx.
// A parent without level.ltx stops the program, as does a missing section or key.
std::string read_parent_map_texture(const xr_file_system& fs);

// The merged level.ltx holds the map section alone: the box's x and z range, then the texture.
void write_level_config(xr_ini_writer& w, const std::string& texture, const bbox3f& box);
// Writes it to $dest_level$; a failed write stops the program.
void save_level_config(const xr_file_system& fs, const std::string& texture, const bbox3f& box);
