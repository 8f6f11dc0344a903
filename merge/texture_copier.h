#pragma once

#include <cstdint>
#include <string>
#include <cstddef>
#include <unordered_map>

class left_out_files;

// LOD and detail textures named this long or shorter are generic names, which the copies rename
// after their level.
inline constexpr size_t k_generic_texture_name_limit = 13;

// The copies of one level's textures. Many shader entries and detail models share a texture; a
// copy whose destination already holds the same source is not made again, and a source the level's
// folder lacks is left out once.
class texture_copier {
public:
	// level ("parent" or "child") and level_file (the file whose data names the textures) name
	// where a texture left out was named.
	texture_copier(const char* src_alias, const char* level, const char* level_file, left_out_files& left_out)
		: src_alias_(src_alias), level_(level), level_file_(level_file), left_out_(left_out)
	{
	}

	// Staged with the file system's other copies; they are in place after its commit_copies. A
	// source that is not there is warned about and left out of the merged level.
	void copy(const std::string& name, const char* dest_alias, const std::string& new_name);
	// Files copied so far.
	uint64_t copied() const { return copied_; }

private:
	const char* src_alias_;
	const char* level_;
	const char* level_file_;
	left_out_files& left_out_;
	// Destination alias and name to the source name last copied there; names are never empty.
	std::unordered_map<std::string, std::string> last_source_;
	uint64_t copied_ = 0;
};
