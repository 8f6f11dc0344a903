#pragma once

#include <cstdint>
#include <string>

class left_out_files;
class xr_level_details;

// Copies the levels' own detail textures (names holding "build_details") into the destination
// level. A short, generic name gets the level's name as suffix, in the model and on disk, so the
// two levels' textures do not overwrite each other. Without a parent only the child's are copied.
// Returns the files copied; the copies are staged, in place with the step's file
// (xr_file_system::commit_copies). A texture the level's folder lacks is noted in left_out and left
// out of the merged level; the model keeps the name it would have.
uint64_t copy_detail_textures(xr_level_details* parent, xr_level_details& child, const std::string& parent_name,
	const std::string& child_name, left_out_files& left_out);
