#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// The copies of one level's textures. Many shader entries and detail models share a texture; a
// copy whose destination already holds the same source is not made again.
class texture_copier {
public:
	explicit texture_copier(const char* src_alias) : src_alias_(src_alias) {}

	// Staged with the file system's other copies; they are in place after its commit_copies.
	void copy(const std::string& name, const char* dest_alias, const std::string& new_name);
	// Files copied so far.
	uint64_t copied() const { return copied_; }

private:
	const char* src_alias_;
	// Destination alias and name to the source name last copied there; names are never empty.
	std::unordered_map<std::string, std::string> last_source_;
	uint64_t copied_ = 0;
};
