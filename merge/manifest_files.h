#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/xr_content_hash.h"
#include "merge/merge_manifest.h"

// The size and hash of the file at path (a file-system path); false with the reason when it cannot
// be read.
bool describe_file(const std::string& path, manifest_file& file, std::string& error);

// The size and hash of a file of the merge (an input, or one it wrote); stops the run when it cannot
// be read.
file_digest digest_of_file(const std::string& path);

// Every file under the folder by its path inside it ('/' between folders), in name order; a link or
// what is neither file nor folder is listed as it is, for a check to find it where no file belongs.
std::vector<std::string> files_in_folder(const std::string& folder);

// The path of a file listed inside a folder, as the file system takes it.
std::string path_in_folder(const std::string& folder, const std::string& inside);

// Sizes and hashes of the files under the folder but the manifest itself, taken from known where
// it describes the file already; stops the run when one cannot be read.
std::vector<manifest_file> describe_folder(const std::string& folder, const std::vector<manifest_file>& known = {});

// An input level behind the alias and its level files the merge read: those the steps hashed as
// they read them (file name and digest), then those read otherwise (a file copied through unread,
// the parent's level.ltx), hashed here where present.
manifest_input describe_input(const std::string& name, const vec3f& shift, const char* alias,
	const std::vector<std::pair<std::string, file_digest>>& read, const std::vector<std::string>& read_otherwise);

// Completes the manifest's files with what the steps did not describe (copies, level.ltx) and
// writes it into $dest_level$, the merge's last file; stops the run as a step's save does.
void write_manifest(merge_manifest manifest);
