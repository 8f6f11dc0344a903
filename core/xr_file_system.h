#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_file_writer.h"
#include "core/xr_step_context.h"

class xr_reader;

// How a writer reaches its file: whole (under a temporary name until commit puts it in place, so
// an existing file is a complete one) or in place, line by line (the log), held by this process
// while it is open: a file another process holds gives no writer, without a message, and
// xr_platform::last_error() is io_error::in_use.
enum class write_mode { whole, in_place };

// '/' reaches the system as a separator too, so paths split at both.
inline bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// A named folder; a non-empty path always ends with a backslash.
struct path_alias {
	std::string name;
	std::string path;
};

// Every file of the program is named alias + file name. Paths keep the backslash as separator;
// the platform layer translates it where the system needs something else.
class xr_file_system {
public:
	// The driver hands the merge's to the steps as a value (merge_run::files, step_inputs::files);
	// a test may make one of its own beside the program's.
	xr_file_system() = default;
	xr_file_system(const xr_file_system&) = delete;
	xr_file_system& operator=(const xr_file_system&) = delete;
	// The program's own, which the driver hands on; no step reaches for it.
	static xr_file_system& instance();

	// Reads the description file (by default "fsterrastitch.ltx" in the current folder). From then
	// on, a file read or copied through a link that leads out of the game's folders (the description
	// file's, and those it names by a path of their own) stops the program, naming the link and its
	// target.
	bool initialize(const char* description_path = k_description_file);
	// Removes every alias.
	void clear();

	const path_alias* find_alias(std::string_view name) const;
	// For description lines: none when the name already exists.
	const path_alias* add_alias(std::string_view name, std::string_view root, std::string_view add);
	// For the driver: creates the alias or rebuilds the path of an existing one.
	void define_alias(std::string_view name, std::string_view base, std::string_view text);
	static std::string resolve_path(std::string_view alias_path, std::string_view file_name);
	// Where file_name lies in the alias's folder; under the alias's own name when it is not defined,
	// so that a message can still show what was meant.
	std::string path_in(std::string_view alias, std::string_view file_name = {}) const;

	// Null only when nothing is at the path; a file that is there but cannot be read (no permission,
	// a folder or a pipe in its place, 4 GiB or more) stops the program with the path and the reason.
	std::unique_ptr<xr_reader> open_reader(const std::string& path) const;
	std::unique_ptr<xr_reader> open_reader(std::string_view alias, std::string_view file_name) const;
	// The same, reporting instead of stopping: null with error empty when nothing is there, null
	// with error a line naming the path and the reason when it cannot be read.
	std::unique_ptr<xr_reader> try_open_reader(const std::string& path, std::string& error) const;
	// The file appears only on the writer's commit unless written in place.
	std::unique_ptr<xr_file_writer> open_writer(const std::string& path, write_mode mode = write_mode::whole) const;
	std::unique_ptr<xr_file_writer> open_writer(std::string_view alias, std::string_view file_name,
		write_mode mode = write_mode::whole) const;
	// Where a whole file is written until it is complete: beside it, under a name that no level
	// file, texture or mesh takes (the name and the suffix, or a short numbered name where the
	// suffix would make the name too long).
	std::string temporary_path(std::string_view path) const;
	// The short numbered name beside path, new in the run.
	std::string numbered_temporary_path(std::string_view path) const;

	// The copy of a file the merged level needs, with overwrite, through a temporary like a
	// whole-file writer; an empty new name keeps the file name. A failure stops the program with the
	// source, the destination and the reason (stop_for_system).
	void copy_resource(std::string_view src_alias, std::string_view file_name, std::string_view dest_alias,
		std::string_view new_name = {}) const;
	// The same, for one of many copies: written beside its destination, it appears there at
	// commit_copies, which puts all pending copies on the disk at once (one flush, not one each).
	void stage_resource_copy(std::string_view src_alias, std::string_view file_name, std::string_view dest_alias,
		std::string_view new_name = {}) const;
	// The same for a texture or mesh that a level's data names, which its folder may lack: false,
	// with nothing staged or said, when nothing is at the source; any other failure stops as above.
	[[nodiscard]] bool stage_copy_if_present(std::string_view src_alias, std::string_view file_name,
		std::string_view dest_alias, std::string_view new_name = {}) const;
	// Flushes the running step's pending copies to disk and, in its turn (at_turn), renames them
	// into place; a failure stops the program. Also done as a whole file is committed, so copies
	// never lag behind a later file. A stop before the commit deletes their temporaries
	// (core/xr_unfinished_files.h).
	void commit_copies() const;
	// A world's levels after the first have the level merged so far, in the folder being written, as
	// their parent: while this is on, a copy within one folder is already in place (onto its own
	// name) or a rename there when the copies commit (onto another).
	void take_copies_within_in_place(bool on) { copies_within_in_place_ = on; }
	// While notes is given, every copy staged (one taken in place too) is noted there, its source and
	// destination paths; null stops the noting.
	void note_copies(std::vector<staged_copy>* notes) { copy_notes_ = notes; }
	// While on, whole files and copies are renamed into place without a flush each: the folder they
	// are written into is put on the disk as a whole before it is swapped in (output_staging).
	void defer_flushes(bool on) { flushes_deferred_ = on; }
	bool flushes_deferred() const { return flushes_deferred_; }
	// True when dest_path names the existing file or folder at path, by way of a link or a mount too.
	bool same_file(const std::string& path, const std::string& dest_path) const;
	// True when the attributes can be read and it is not a folder.
	bool file_exists(std::string_view alias, std::string_view file_name) const;
	// For files the merge needs when they are there: true for a regular file, false when nothing is
	// there; anything else (a folder or pipe in its place, attributes that cannot be read) stops the
	// program with the path and the reason.
	bool regular_file_present(std::string_view alias, std::string_view file_name) const;
	// The folders no link read through may leave (none before initialize).
	const std::vector<std::string>& game_folders() const { return game_folders_; }
	// True when the alias is defined and its path is a folder.
	bool folder_exists(std::string_view alias) const;
	bool create_folder(std::string_view alias, std::string_view name) const;
	// Removes $game_levels$ + name and everything in it; on failure error (when given) names the
	// first path that could not be removed or reached and why.
	bool delete_level_folder(std::string_view name, std::string* error = nullptr) const;
	bool create_path(const std::string& path) const;
	// Any output may be null; the folder keeps its trailing separator, the extension its dot.
	static void split_path(std::string_view path, std::string* folder, std::string* name, std::string* extension);

	static constexpr const char* k_description_file = "fsterrastitch.ltx";
	static constexpr std::string_view k_temporary_suffix = ".~tmp";

private:
	bool parse_description(const char* text, size_t size, std::string_view file_name);
	std::string alias_path(std::string_view root, std::string_view add) const;
	struct copy_paths {
		std::string source;
		std::string destination;
	};
	// Where a copy between aliases reads and writes; a name that leaves its folder, or an alias that
	// is not defined, stops the program.
	copy_paths usable_copy(std::string_view src_alias, std::string_view file_name, std::string_view dest_alias,
		std::string_view new_name) const;
	// Copies into a temporary beside the destination, pending until commit_copies.
	void stage_copy(const copy_paths& paths) const;
	// Copies into a temporary beside dest_path and leaves it there unflushed, named in staged; false
	// with the reason in error.
	bool copy_to_temporary(const std::string& src_path, const std::string& dest_path, std::string& error,
		std::string& staged) const;

	std::vector<std::unique_ptr<path_alias>> aliases_;
	// The game's folders, which no link read through may leave: the description file's own folder
	// first, then those it names outside it. None before initialize: links are followed anywhere.
	std::vector<std::string> game_folders_;
	// The copies written and not yet flushed or in place: the running step's own
	// (core/xr_step_context.h), or, outside a step, those of the program's one thread that copies;
	// a bound keeps the leftovers of a killed run few.
	staged_copies& pending_copies() const;
	mutable staged_copies copies_outside_steps_;
	// The last number a short temporary name took.
	mutable std::atomic<unsigned> temporary_number_ = 0;
	bool copies_within_in_place_ = false;
	std::vector<staged_copy>* copy_notes_ = nullptr;
	std::atomic<bool> flushes_deferred_ = false;
	static constexpr size_t k_pending_copy_limit = 1024;
};
