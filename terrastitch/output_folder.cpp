#include "terrastitch/output_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "terrastitch/merge_steps.h"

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
	if (name == "level.ltx")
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

std::string check_out_folder(std::string_view out, std::string_view parent, std::string_view child)
{
	const xr_file_system& fs = xr_file_system::instance();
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

std::string prepare_out_folder(std::string_view out)
{
	xr_file_system& fs = xr_file_system::instance();
	const path_alias* levels = fs.find_alias("$game_levels$");
	const std::string out_path = fs.path_in("$game_levels$", out);
	const std::string shown = quoted_path(out_path);
	// Without the levels folder there is nothing to wipe or guard, and the run goes on to say that
	// the geometry cannot be found.
	xr_platform::file_attributes levels_attributes;
	if (!levels || !xr_platform::get_attributes(levels->path, levels_attributes) || !levels_attributes.folder) {
		fs.create_folder("$game_levels$", out);
		return {};
	}
	std::string refusal = output_lock::instance().take(out_path, out);
	if (!refusal.empty())
		return refusal;
	xr_platform::file_attributes attributes;
	if (xr_platform::get_link_attributes(out_path, attributes) && attributes.folder) {
		// A designer's own files in the folder are not the previous level's, and are not wiped.
		const std::vector<std::string> foreign = entries_no_merge_writes(out_path);
		if (!foreign.empty()) {
			constexpr size_t k_listed = 5;
			std::string listed;
			for (size_t i = 0; i < std::min(foreign.size(), k_listed); ++i)
				listed += (i ? ", " : "") + foreign[i];
			if (foreign.size() > k_listed)
				listed += " and " + std::to_string(foreign.size() - k_listed) + " more";
			return refusing_out(out) + shown +
				" holds what no merge writes (" + listed + "); move it away or choose another -out";
		}
		log_msg("removing the previous level in %s", shown.c_str());
	}
	std::string error;
	if (!fs.delete_level_folder(out, &error))
		return "can't remove the previous level in " + shown + ": " + error + "; nothing was written";
	if (!fs.create_folder("$game_levels$", out))
		return "can't create the merged level's folder " + shown + ": " + xr_platform::last_error_text();
	return {};
}

output_lock& output_lock::instance()
{
	static output_lock lock;
	return lock;
}

std::string output_lock::take(const std::string& out_path, std::string_view out)
{
	release();
	const std::string path = out_path + std::string(k_suffix);
	const std::string quoted = refusing_out(out);
	const uint64_t own_id = xr_platform::current_process_id();
	// A second try after a stale lock is removed; a run that takes it in between wins.
	for (int attempt = 0; attempt < 2; ++attempt) {
		const int fd = xr_platform::create_new(path);
		if (fd >= 0) {
			const std::string id = std::to_string(own_id) + "\n";
			const bool written = xr_platform::write_all(fd, id.data(), id.size());
			if (!xr_platform::close_checked(fd) || !written) {
				std::string reason = xr_platform::last_error_text();
				xr_platform::delete_file(path);
				return quoted + "can't write the lock " + quoted_path(path) + ": " + reason;
			}
			path_ = path;
			xr_platform::remove_on_abort(path_);
			return {};
		}
		if (xr_platform::last_error() != xr_platform::io_error::already_exists)
			return quoted + "can't create the lock " + quoted_path(path) + ": " + xr_platform::last_error_text();
		std::string error;
		std::unique_ptr<xr_reader> reader = xr_file_system::instance().try_open_reader(path, error);
		if (!reader) {
			if (!error.empty())
				return quoted + error;
			continue;
		}
		uint64_t holder = 0;
		for (size_t i = 0; i < reader->size() && std::isdigit(reader->data()[i]) && holder < UINT32_MAX; ++i)
			holder = holder * 10 + (reader->data()[i] - '0');
		reader.reset();
		// A lock without an id may be one being written this moment, so it counts as held.
		const bool stale = holder != 0 && (holder == own_id || !xr_platform::process_running(holder));
		if (!stale)
			return quoted + "another merge (process " + (holder ? std::to_string(holder) : std::string("unknown")) +
				") is writing it, says " + quoted_path(path) + "; remove that file if no merge is running";
		log_msg("removing the lock %s of process %llu, which no longer runs", quoted_path(path).c_str(),
			static_cast<unsigned long long>(holder));
		if (!xr_platform::delete_file(path) && xr_platform::last_error() != xr_platform::io_error::not_found)
			return quoted + "can't remove the stale lock " + quoted_path(path) + ": " + xr_platform::last_error_text();
	}
	return quoted + "another merge took the lock " + quoted_path(path) + " first";
}

void output_lock::release()
{
	if (path_.empty())
		return;
	xr_platform::remove_on_abort({});
	xr_platform::delete_file(path_);
	path_.clear();
}
