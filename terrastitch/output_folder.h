#pragma once

#include <string>
#include <string_view>
#include <vector>

// The merged level's folder, $game_levels$ + the out name, is wiped before anything is read. What
// is checked first, so that the wipe and the writes never reach anything else.

// Where every refusal of an -out name starts: "refusing -out "<out>": ".
std::string refusing_out(std::string_view out);

// Why the out folder may not be wiped and written (empty when it may): it is a link, or with every
// link resolved it is, contains or lies inside the parent's or the child's folder, or is or
// contains the game's own folders. Needs the file system.
std::string check_out_folder(std::string_view out, std::string_view parent, std::string_view child);

// The entries of an existing out folder that no merge writes, as paths inside it ('/' between
// folders, a folder with a trailing '/'), in name order. A merge writes the level files, textures
// (".dds", ".thm", in the folder, in "terrain" and in folders their names hold), "meshes" with its
// "brkbl#N.ogf", and temporaries of any of these; links it never makes.
std::vector<std::string> entries_no_merge_writes(const std::string& folder_path);

// Takes the out folder's lock, then wipes what an earlier merge left there (announced) and creates
// the folder; why not, when it holds entries no merge writes or cannot be wiped, or empty.
std::string prepare_out_folder(std::string_view out);

// One merge at a time into an out folder: a file beside it ("<out>.~lock"), created exclusively,
// that holds the process id; removed when the run ends, aborted runs included. A lock whose process
// no longer runs is taken over.
class output_lock {
public:
	static output_lock& instance();
	// Empty when taken, else why not (another run's process id, or the system's reason).
	std::string take(const std::string& out_path, std::string_view out);
	void release();
	~output_lock() { release(); }

	static constexpr std::string_view k_suffix = ".~lock";
	// The folder beside -out that a merge is written into before it takes -out's place.
	static constexpr std::string_view k_staging_suffix = ".~merging";

private:
	output_lock() = default;
	std::string path_;
};
