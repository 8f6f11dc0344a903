#include "terrastitch/output_folder.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <cstdint>
#include <utility>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "merge/merge_manifest.h"
#include "merge/merge_steps.h"

namespace {

std::string quoted_path(const std::string& path)
{
	std::string quoted(1, '"');
	quoted += xr_platform::native_path(path);
	quoted += '"';
	return quoted;
}

bool is_level_file(std::string_view name)
{
	if (name == "level.ltx" || name == k_manifest_file)
		return true;
	const auto steps = merge_steps();
	return std::any_of(steps.begin(), steps.end(), [&](const merge_step_entry& step) { return name == step.file_name; });
}

bool is_breakable_mesh(std::string_view name)
{
	constexpr std::string_view prefix = "brkbl#", extension = ".ogf";
	if (name.size() <= prefix.size() + extension.size() || !name.starts_with(prefix) || !name.ends_with(extension))
		return false;
	std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
	return std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool is_texture(std::string_view name)
{
	return name.ends_with(".dds") || name.ends_with(".thm");
}

// The root holds level files and textures; "terrain" and folders that texture names hold, textures;
// "meshes", breakable meshes. A temporary of any of them may be left by an interrupted run.
enum class place { root, textures, meshes };

void collect_foreign(const std::string& folder, const std::string& relative, place where,
	std::vector<std::string>& found)
{
	std::vector<std::string> names;
	// What cannot be listed or described is left to the wipe, which says so.
	if (!xr_platform::list_folder(folder, names))
		return;
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		const std::string entry = folder + "\\" + name;
		const std::string inside = relative + name;
		xr_platform::file_attributes attributes;
		if (!xr_platform::get_link_attributes(entry, attributes))
			continue;
		if (attributes.symlink) {
			found.push_back(inside);
			continue;
		}
		if (attributes.folder) {
			std::vector<std::string> entries;
			const bool fixed = where == place::root && (name == "terrain" || name == "meshes");
			const bool empty = xr_platform::list_folder(entry, entries) && entries.empty();
			if (where == place::meshes || (empty && !fixed))
				found.push_back(inside + "/");
			else
				collect_foreign(entry, inside + "/", name == "meshes" && fixed ? place::meshes : place::textures, found);
			continue;
		}
		const bool merged = name.ends_with(xr_file_system::k_temporary_suffix) ||
			(where == place::root && (is_level_file(name) || name.ends_with(".dds"))) ||
			(where == place::textures && is_texture(name)) || (where == place::meshes && is_breakable_mesh(name));
		if (!merged)
			found.push_back(inside);
	}
}

} // namespace

std::string refusing_out(std::string_view out) { return "refusing -out \"" + std::string(out) + "\": "; }

std::string check_out_folder(const xr_file_system& fs, std::string_view out, std::string_view parent,
	std::string_view child)
{
	const std::string out_path = fs.path_in("$game_levels$", out);
	const std::string quoted = refusing_out(out);

	xr_platform::file_attributes attributes;
	if (xr_platform::get_link_attributes(out_path, attributes) && attributes.symlink)
		return quoted + quoted_path(out_path) + " is a link, and the merge would be written into what it points to";
	// Folders are told apart by identity, not by their paths' text, and climbed one by one, so a
	// game deeper than the system's path limit is guarded as well; what cannot be identified is
	// refused, as only a folder that is not there is sure to come to no harm.
	auto cannot_tell = [&](const std::string& what, const std::string& path) {
		return quoted + "can't tell where " + what + " " + quoted_path(path) + " lies: " + xr_platform::last_error_text();
	};
	std::vector<xr_platform::file_identity> out_chain;
	// An -out not made yet lies in the levels folder, and holds nothing.
	bool out_exists = xr_platform::folder_chain(out_path, out_chain);
	if (!out_exists) {
		if (xr_platform::last_error() != xr_platform::io_error::not_found)
			return cannot_tell("the merged level's folder", out_path);
		const std::string levels = fs.path_in("$game_levels$");
		if (!xr_platform::folder_chain(levels, out_chain)) {
			// Without the levels folder there are no level folders to harm.
			if (xr_platform::last_error() == xr_platform::io_error::not_found)
				return {};
			return cannot_tell("the levels folder", levels);
		}
	}

	struct guarded {
		std::string what;
		std::string path;
		// A level's folder may hold nothing of the merge; the merged level may lie in a game folder.
		bool level;
	};
	auto alias_path = [&](const char* name) {
		const path_alias* alias = fs.find_alias(name);
		return alias ? alias->path : std::string();
	};
	const guarded folders[] = {
		{"the parent level's folder", fs.path_in("$game_levels$", parent), true},
		{"the child level's folder", fs.path_in("$game_levels$", child), true},
		{"the game's config folder", alias_path("$game_config$"), false},
		{"the game's data folder", alias_path("$game_data$"), false},
		{"the folder of " + std::string(xr_file_system::k_description_file), ".", false},
	};
	// Whether id is one of the folders from the chain's from-th on.
	auto among = [](const std::vector<xr_platform::file_identity>& chain, size_t from, const xr_platform::file_identity& id) {
		return std::find(chain.begin() + std::ptrdiff_t(from), chain.end(), id) != chain.end();
	};
	// Shown as the system resolves it where it can; deeper than its limit, as named.
	auto shown = [](const guarded& folder) {
		std::string real;
		return "\"" + (xr_platform::real_path(folder.path, real) ? real : xr_platform::native_path(folder.path)) + "\"";
	};
	for (const guarded& folder : folders) {
		std::vector<xr_platform::file_identity> chain;
		if (folder.path.empty())
			continue;
		if (!xr_platform::folder_chain(folder.path, chain)) {
			if (xr_platform::last_error() == xr_platform::io_error::not_found)
				continue;
			return cannot_tell(folder.what, folder.path);
		}
		if (out_exists && chain.front() == out_chain.front())
			return quoted + "its folder is " + folder.what + " (" + shown(folder) + "), which would be wiped and written over";
		if (out_exists && among(chain, 1, out_chain.front()))
			return quoted + folder.what + " (" + shown(folder) + ") lies inside it, and would be wiped";
		if (folder.level && among(out_chain, out_exists ? 1 : 0, chain.front()))
			return quoted + "it lies inside " + folder.what + " (" + shown(folder) + "), among whose files it would be written";
	}
	return {};
}

std::vector<std::string> entries_no_merge_writes(const std::string& folder_path)
{
	std::vector<std::string> found;
	collect_foreign(folder_path, "", place::root, found);
	return found;
}

output_staging& output_staging::instance()
{
	static output_staging staging;
	return staging;
}

namespace {

// The folder under the levels folder, link or not; false when nothing is there.
bool entry_there(const std::string& path, xr_platform::file_attributes& attributes)
{
	return xr_platform::get_link_attributes(path, attributes);
}

// A folder other threads may still be writing into when a stop comes is gone after a few passes:
// nothing new is made once the stop began.
bool delete_staged(const xr_file_system& fs, std::string_view name, std::string* error)
{
	for (int pass = 0; pass < 20; ++pass) {
		if (fs.delete_level_folder(name, error))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

// Every file under folder, and the folders themselves, deepest first; false with the folder that
// cannot be listed in failed.
bool collect_written(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& folders,
	std::string& failed)
{
	std::vector<std::string> names;
	if (!xr_platform::list_folder(folder, names)) {
		failed = folder;
		return false;
	}
	for (const std::string& name : names) {
		const std::string entry = folder + "\\" + name;
		xr_platform::file_attributes attributes;
		if (!xr_platform::get_link_attributes(entry, attributes)) {
			failed = entry;
			return false;
		}
		if (attributes.folder && !attributes.symlink) {
			if (!collect_written(entry, files, folders, failed))
				return false;
		} else {
			files.push_back(entry);
		}
	}
	folders.push_back(folder);
	return true;
}

// The staging folder's files were renamed into place unflushed: all of them, then the names in
// each folder, reach the disk before the folder is swapped in, so a level put in place is whole
// after a crash.
void put_on_disk(const std::string& staging_path)
{
	std::vector<std::string> files, folders;
	std::string failed;
	if (!collect_written(staging_path, files, folders, failed))
		stop_for_system("can't put the merged level on the disk: %s can't be read: %s", quoted_path(failed).c_str(),
			xr_platform::last_error_text().c_str());
	if (!xr_platform::flush_files(files))
		stop_for_system("can't put the merged level in %s on the disk: %s", quoted_path(staging_path).c_str(),
			xr_platform::last_error_text().c_str());
	for (const std::string& folder : folders) {
		if (!xr_platform::flush_folder(folder))
			stop_for_system("can't put the merged level on the disk: flushing the folder %s failed: %s",
				quoted_path(folder).c_str(), xr_platform::last_error_text().c_str());
	}
}

} // namespace

std::string output_staging::prepare(const xr_file_system& fs, const std::string& levels_path, std::string_view out)
{
	const std::lock_guard<std::recursive_mutex> lock(mutex_);
	files_ = &fs;
	out_name_ = out;
	staging_name_ = out_name_ + std::string(k_staging_suffix);
	previous_name_ = out_name_ + std::string(k_previous_suffix);
	levels_path_ = levels_path;
	out_path_ = xr_file_system::resolve_path(levels_path, out);
	staging_path_ = xr_file_system::resolve_path(levels_path, staging_name_);
	previous_path_ = xr_file_system::resolve_path(levels_path, previous_name_);
	std::string refusal = take_lock(out);
	if (!refusal.empty())
		return refusal;
	auto refuse = [&](std::string why) {
		release_lock();
		return why;
	};
	const std::string shown = quoted_path(out_path_);
	xr_platform::file_attributes attributes;
	std::string error;
	if (entry_there(previous_path_, attributes)) {
		if (entry_there(out_path_, attributes)) {
			log_msg("removing the previous level in %s, left there by an interrupted merge",
				quoted_path(previous_path_).c_str());
			if (!fs.delete_level_folder(previous_name_, &error))
				return refuse("can't remove the previous level left in " + quoted_path(previous_path_) + ": " + error +
					"; nothing was written");
		} else {
			log_msg("putting back the previous level in %s, which an interrupted merge had moved to %s", shown.c_str(),
				quoted_path(previous_path_).c_str());
			if (!xr_platform::rename_folder(previous_path_, out_path_))
				return refuse("can't put back the previous level from " + quoted_path(previous_path_) + ": " +
					xr_platform::last_error_text() + "; nothing was written");
		}
	}
	if (entry_there(staging_path_, attributes)) {
		log_msg("removing %s, left by an interrupted merge", quoted_path(staging_path_).c_str());
		if (!fs.delete_level_folder(staging_name_, &error))
			return refuse("can't remove " + quoted_path(staging_path_) + ": " + error + "; nothing was written");
	}
	if (entry_there(out_path_, attributes)) {
		if (attributes.symlink || !attributes.folder)
			return refuse(refusing_out(out) + shown + " is not a folder, and a merged level would replace it");
		// A designer's own files in the folder are not the previous level's, and are not replaced.
		const std::vector<std::string> foreign = entries_no_merge_writes(out_path_);
		if (!foreign.empty()) {
			constexpr size_t k_listed = 5;
			std::string listed;
			for (size_t i = 0; i < std::min(foreign.size(), k_listed); ++i)
				listed += (i ? ", " : "") + foreign[i];
			if (foreign.size() > k_listed)
				listed += " and " + std::to_string(foreign.size() - k_listed) + " more";
			return refuse(refusing_out(out) + shown + " holds what no merge writes (" + listed +
				"); move it away or choose another -out");
		}
	}
	if (!fs.create_folder("$game_levels$", staging_name_))
		return refuse("can't create the folder " + quoted_path(staging_path_) + " the merge is written into: " +
			xr_platform::last_error_text());
	state_ = state::staging;
	placed_ = false;
	return {};
}

void output_staging::finish(std::string& warning)
{
	const std::lock_guard<std::recursive_mutex> lock(mutex_);
	warning.clear();
	if (state_ != state::staging)
		return;
	auto stop_placing = [&](const std::string& from, const std::string& to) {
		const std::string reason = xr_platform::last_error_text();
		stop_for_system("can't put the merged level in place: renaming %s to %s failed: %s", quoted_path(from).c_str(),
			quoted_path(to).c_str(), reason.c_str());
	};
	const bool flush_here = xr_file_system::instance().flushes_deferred();
	if (flush_here)
		put_on_disk(staging_path_);
	// The swap itself is a change of the levels folder's names.
	auto swap_on_disk = [&] {
		if (flush_here && !xr_platform::flush_folder(levels_path_))
			stop_for_system("can't put the merged level in place on the disk: flushing the folder %s failed: %s",
				quoted_path(levels_path_).c_str(), xr_platform::last_error_text().c_str());
	};
	xr_platform::file_attributes attributes;
	if (!entry_there(out_path_, attributes)) {
		if (!xr_platform::rename_folder(staging_path_, out_path_))
			stop_placing(staging_path_, out_path_);
		state_ = state::idle;
		placed_ = true;
		swap_on_disk();
		xr_file_system::instance().defer_flushes(false);
		release_lock();
		return;
	}
	log_msg("replacing the previous level in %s", quoted_path(out_path_).c_str());
	// Where the previous level is once the new one is in place.
	std::string old_name = staging_name_, old_path = staging_path_;
	if (!xr_platform::exchange_folders(staging_path_, out_path_)) {
		if (xr_platform::last_error() != xr_platform::io_error::not_supported)
			stop_placing(staging_path_, out_path_);
		// Two renames; a run stopped between them is finished or undone by the next run.
		if (!xr_platform::rename_folder(out_path_, previous_path_))
			stop_placing(out_path_, previous_path_);
		state_ = state::moved_aside;
		if (!xr_platform::rename_folder(staging_path_, out_path_))
			stop_placing(staging_path_, out_path_);
		old_name = previous_name_;
		old_path = previous_path_;
	}
	state_ = state::swapped;
	swap_on_disk();
	std::string error;
	if (!delete_staged(*files_, old_name, &error))
		warning = "can't remove the previous level, left in " +
			quoted_path(old_path) +
			": " + error + "; the next merge into " + quoted_path(out_path_) + " removes it";
	state_ = state::idle;
	placed_ = true;
	xr_file_system::instance().defer_flushes(false);
	release_lock();
}

void output_staging::abandon(bool say)
{
	const std::lock_guard<std::recursive_mutex> lock(mutex_);
	xr_platform::file_attributes attributes;
	const std::string shown = quoted_path(out_path_);
	switch (state_) {
	case state::idle:
		if (say && placed_)
			log_msg("the merged level is in place in %s", shown.c_str());
		break;
	case state::staging:
	case state::moved_aside: {
		if (state_ == state::moved_aside && !entry_there(out_path_, attributes))
			xr_platform::rename_folder(previous_path_, out_path_);
		delete_staged(*files_, staging_name_, nullptr);
		if (say)
			log_msg("%s; the unfinished merge in %s was removed", out_unchanged().c_str(), quoted_path(staging_path_).c_str());
		break;
	}
	case state::swapped:
		// The merged level is whole in place; only the previous one is left to go.
		delete_staged(*files_, staging_name_, nullptr);
		delete_staged(*files_, previous_name_, nullptr);
		if (say)
			log_msg("the merged level is in place in %s", shown.c_str());
		break;
	}
	state_ = state::idle;
	xr_file_system::instance().defer_flushes(false);
	release_lock();
}

std::string output_staging::out_unchanged() const
{
	xr_platform::file_attributes attributes;
	return quoted_path(out_path_) + (entry_there(out_path_, attributes) ? " keeps its previous level" : " was not created");
}

std::string output_staging::take_lock(std::string_view out)
{
	release_lock();
	const std::string path = out_path_ + std::string(k_lock_suffix);
	const std::string quoted = refusing_out(out);
	bool held_elsewhere = false;
	xr_platform::file_attributes attributes;
	const bool left_there = xr_platform::get_link_attributes(path, attributes);
	const int fd = xr_platform::lock_file(path, held_elsewhere);
	// What an earlier run wrote: its process id, for the messages only.
	auto holder_named = [&] {
		const std::string text = xr_platform::read_lock_note(path);
		uint64_t id = 0;
		for (size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && id < UINT32_MAX; ++i)
			id = id * 10 + uint64_t(text[i] - '0');
		return id;
	};
	if (fd < 0) {
		if (!held_elsewhere)
			return quoted + "can't create the lock " + quoted_path(path) + ": " + xr_platform::last_error_text();
		const uint64_t holder = holder_named();
		return quoted + "another merge (process " + (holder ? std::to_string(holder) : std::string("unknown")) +
			") is writing it and holds the lock " + quoted_path(path) + "; wait for it to end";
	}
	const uint64_t earlier = holder_named();
	if (left_there)
		log_msg("taking over the lock %s, which no running merge holds (%s)", quoted_path(path).c_str(),
			earlier ? ("it names process " + std::to_string(earlier)).c_str() : "it names no process");
	const std::string id = std::to_string(xr_platform::current_process_id()) + "\n";
	if (!xr_platform::cut_file(fd, 0) && xr_platform::write_all(fd, id.data(), id.size())) {
		const std::string reason = xr_platform::last_error_text();
		xr_platform::unlock_and_delete(fd, path);
		return quoted + "can't write the lock " + quoted_path(path) + ": " + reason;
	}
	lock_fd_ = fd;
	lock_path_ = path;
	return {};
}

void output_staging::release_lock()
{
	if (lock_fd_ < 0)
		return;
	xr_platform::unlock_and_delete(std::exchange(lock_fd_, -1), lock_path_);
	lock_path_.clear();
}
