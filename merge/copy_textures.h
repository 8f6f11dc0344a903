#pragma once

#include <cstdint>
#include <string>

class left_out_files;
class xr_level_shaders;

// Copies both levels' level-specific textures into the destination level and gives the child's
// (and for LOD textures both levels') the names that the merged shader list will use. The level
// step runs them in this order: terrain, lightmaps, LOD textures. Each returns the files copied;
// the copies are staged, in place with the step's file (xr_file_system::commit_copies). A texture
// or companion file the level's folder lacks is noted in left_out and left out of the merged level;
// its name in the shader list is given as if it were there.

// Terrain textures and their lightmaps keep their names.
uint64_t copy_terrain_textures(const xr_level_shaders& parent, const xr_level_shaders& child, left_out_files& left_out);
// The child's lightmap pairs are numbered after the parent's; sets both lists' lmap_offset. A level's
// pairs are counted up to the first number without a first half; numbers after that gap are warned
// about.
uint64_t copy_lightmaps(xr_level_shaders& parent, xr_level_shaders& child, left_out_files& left_out);
// A short "level_lods" texture gets the level's name as suffix in the list and on disk.
uint64_t copy_lod_textures(xr_level_shaders& parent, xr_level_shaders& child, const std::string& parent_name,
	const std::string& child_name, left_out_files& left_out);
