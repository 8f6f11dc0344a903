#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/xr_types.h"
#include "merge/record_counts.h"

// The merged folder's record of where it came from, written by every merge as the last file
// before the merged level takes -out's place.
inline constexpr const char* k_manifest_file = "terrastitch.manifest";

// A file by its path inside its level folder ('/' between folders), with its size and content hash.
struct manifest_file {
	std::string path;
	uint64_t size = 0;
	uint64_t hash = 0;
};

// One input level: its name, its shift, and the level files of it the merge reads; size is theirs
// together, hash that of their list (files_hash).
struct manifest_input {
	std::string name;
	vec3f shift;
	uint64_t size = 0;
	uint64_t hash = 0;
	std::vector<manifest_file> files;
};

// Merged records [first, first + count) of a kind came from one input; with input_first, they are
// that input's records from input_first on, in order; without it, the merge left some of the
// input's records out, and which is which is not kept.
struct record_span {
	size_t input = 0;
	uint64_t first = 0;
	uint64_t count = 0;
	std::optional<uint64_t> input_first;
};

// An input's record the merge folded into a record the file already held (the child's main sector
// into the parent's).
struct record_fold {
	size_t input = 0;
	uint64_t input_index = 0;
	uint64_t merged_index = 0;
};

// The records of one kind in a merged file. Combined: a merge matched or rebuilt them (detail
// models found in both levels are kept once), so no record can be traced to one input.
struct record_kind {
	std::string kind;
	uint64_t total = 0;
	bool combined = false;
	std::vector<record_span> spans;
	std::vector<record_fold> folds;
};

// The records of one level file of the merged level; a file one input's copy was taken of
// unread (the other level lacked it) names that input and lists no kinds.
struct file_records {
	std::string file;
	std::vector<record_kind> kinds;
	std::optional<size_t> copy_of;

	record_kind* find(std::string_view kind);
	const record_kind* find(std::string_view kind) const;
};

struct merge_manifest {
	std::string version;
	// The plan's file for a merge from a plan; empty for a pair merge, whose options say all.
	std::string plan;
	std::string options;
	std::vector<manifest_input> inputs;
	std::vector<file_records> records;
	// Every file of the merged folder but the manifest. Files are saved and loaded in path order.
	std::vector<manifest_file> files;

	file_records& records_of(std::string_view file);
	const file_records* find_records(std::string_view file) const;
};

// The first input of a file: its records keep their numbers (kept: what went into the merge,
// read: as the file was read).
void note_first_input(file_records& file, size_t input, const std::vector<record_count>& read,
	const std::vector<record_count>& kept);
// A later input merged into the file: the file's counts before and after, the input's as read
// and as it went into the merge, and a record of it folded into one the file held.
void note_merged_input(file_records& file, size_t input, const std::vector<record_count>& before,
	const std::vector<record_count>& read, const std::vector<record_count>& kept, const std::vector<record_count>& after,
	const std::optional<std::pair<std::string_view, record_fold>>& fold = std::nullopt);

// The hash of the lines "<path> <size> <hash>\n" of the files in path order, as the manifest lists
// them: one value for a level whose files are hashed one by one.
uint64_t files_hash(const std::vector<manifest_file>& files);

// A shift's value as the manifest writes it: as many digits as bring the float back.
std::string manifest_number(float v);

// The manifest as LTX text, and back; load gives the first problem in error (the key or section).
std::string save_manifest(const merge_manifest& manifest);
bool load_manifest(const char* text, size_t size, merge_manifest& manifest, std::string& error);
