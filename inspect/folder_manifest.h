#pragma once

#include <string>
#include <vector>

#include "merge/merge_manifest.h"

// The manifest of the merged level behind the alias (its folder, for messages); throws
// inspect_stop when the folder has none or it cannot be read.
merge_manifest read_folder_manifest(const char* alias, const std::string& folder);

// How a folder's file differs from what its manifest lists.
struct manifest_difference {
	enum class kind { missing, changed, added, unreadable };
	kind what = kind::changed;
	std::string path;
	// The manifest's entry (missing, changed, unreadable) and the file as found (changed).
	manifest_file listed;
	manifest_file found;
	std::string reason;
};

// Every file of the folder (the manifest aside) against the manifest's list, in path order: a file
// missing, changed (size or hash) or added since the merge, or one that cannot be read.
std::vector<manifest_difference> compare_with_manifest(const merge_manifest& manifest, const std::string& folder_path);
