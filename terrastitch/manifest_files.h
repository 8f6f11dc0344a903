#pragma once

#include <string>
#include <vector>

#include "core/xr_content_hash.h"
#include "terrastitch/merge_manifest.h"

// The size and hash of the file at path (a file-system path); false with the reason when it cannot
// be read.
bool describe_file(const std::string& path, manifest_file& file, std::string& error);

// The size and hash of a file the merge wrote; stops the run when it cannot be read back.
file_digest digest_of_written(const std::string& path);

// Every file under the folder by its path inside it ('/' between folders), in name order; a link or
// what is neither file nor folder is listed as it is, for a check to find it where no file belongs.
std::vector<std::string> files_in_folder(const std::string& folder);

// The path of a file listed inside a folder, as the file system takes it.
std::string path_in_folder(const std::string& folder, const std::string& inside);

// Sizes and hashes of the files under the folder but the manifest itself, taken from known where
// it describes the file already; stops the run when one cannot be read.
std::vector<manifest_file> describe_folder(const std::string& folder, const std::vector<manifest_file>& known = {});
