#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class xr_file_system;

// The merged level's folder, $game_levels$ + the out name, is wiped before anything is read. What
// is checked first, so that the wipe and the writes never reach anything else.

// Where every refusal of an -out name starts: "refusing -out "<out>": ".
std::string refusing_out(std::string_view out);

// Why the out folder may not be wiped and written (empty when it may): it is a link, or with every
// link resolved it is, contains or lies inside the parent's or the child's folder, or is or
// contains the game's own folders. Needs the file system.
std::string check_out_folder(const xr_file_system& fs, std::string_view out, std::string_view parent,
	std::string_view child);

// The entries of an existing out folder that no merge writes, as paths inside it ('/' between
// folders, a folder with a trailing '/'), in name order. A merge writes the level files, textures
// (".dds", ".thm", in the folder, in "terrain" and in folders their names hold), "meshes" with its
// "brkbl#N.ogf", and temporaries of any of these; links it never makes.
std::vector<std::string> entries_no_merge_writes(const std::string& folder_path);

// Where the merge is written until it is complete, beside -out in the levels folder; and where the
// previous level waits while the new one is renamed in, on systems that cannot swap two folders.
inline constexpr std::string_view k_staging_suffix = ".~merging";
inline constexpr std::string_view k_previous_suffix = ".~old";

// The out folder's lock (a file beside it, "<out>.~lock", locked by the system for this process,
// so it dies with it; the process id inside is for the refusal's message only) and the staging
// folder "<out>.~merging" the merge is written into. -out itself changes only when the run ends
// well: the staging folder is swapped in, and the previous level deleted. Any stop leaves -out as
// it was and removes the staging folder.
class output_staging {
public:
	static output_staging& instance();

	// Takes the lock, settles what an interrupted run left (its staging folder removed, a previous
	// level it had moved aside put back or deleted, each with a line), checks that the out folder
	// holds only what a merge writes, and creates the staging folder; why not, or empty.
	// Its folders are made and removed through fs from then on.
	std::string prepare(const xr_file_system& fs, const std::string& levels_path, std::string_view out);
	// Puts the merged level in place of -out and deletes the previous one; a warning when that
	// cannot be deleted, in warning (empty otherwise). A failure to put it in place stops the run.
	void finish(std::string& warning);
	// Removes the staging folder (or puts back a previous level moved aside) and lets the lock go,
	// saying what became of -out when said is true. Safe to call at any moment and more than once.
	void abandon(bool say);

	// What -out is after a stop: ""levels/new" keeps its previous level", or "... was not created".
	std::string out_unchanged() const;

	static constexpr std::string_view k_lock_suffix = ".~lock";

private:
	output_staging() = default;
	std::string take_lock(std::string_view out);
	void release_lock();

	// The merge's file system, from prepare on.
	const xr_file_system* files_ = nullptr;
	enum class state { idle, staging, moved_aside, swapped };
	std::recursive_mutex mutex_;
	state state_ = state::idle;
	// The merged level of this run took -out's place.
	bool placed_ = false;
	int lock_fd_ = -1;
	std::string lock_path_;
	std::string levels_path_;
	std::string out_path_;
	std::string staging_path_;
	std::string previous_path_;
	std::string out_name_;
	std::string staging_name_;
	std::string previous_name_;
};
