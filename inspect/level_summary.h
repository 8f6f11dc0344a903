#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/xr_types.h"

struct level_files;

// One line of the inspector's file list: what a level file holds.
struct file_summary {
	std::string file;
	// The file's format version; none for a file that keeps no version.
	std::optional<uint32_t> version;
	// Record counts, named, in the order the file stores them.
	std::vector<std::pair<std::string, uint64_t>> counts;
	// The bounds of what the file places; none when it places nothing.
	std::optional<bbox3f> box;
	// Anything the counts do not say, such as a layout or a part that could not be read.
	std::string note;
};

// One summary per level file present, the read files first, then the ones only listed.
std::vector<file_summary> summarize_level(const level_files& files);
