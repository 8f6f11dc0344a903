#include "core/xr_file_system.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/xr_platform.h"
#include "core/xr_step_context.h"

// The wipe of a level folder with everything in it.

namespace {

using xr_platform::io_error;

constexpr std::string_view k_folder_pattern = "\\*.*";

// An empty path, one starting from the current drive's root, a drive root and the system root.
bool is_refused_folder(const std::string& path)
{
	if (path.empty() || path.front() == '\\')
		return true;
	if (path.size() == 3 && path[1] == ':' && is_path_separator(path[2]))
		return true;
	return path.find_first_not_of("\\/") == std::string::npos;
}

std::string join_path(const std::string& folder, std::string_view name)
{
	std::string path = folder;
	if (path.back() != '\\')
		path += '\\';
	path += name;
	return path;
}

// Keeps the first failure of a wipe: the path and why it could not be removed or reached.
void note_failure(std::string* error, const std::string& path, const std::string& reason)
{
	if (!error || !error->empty())
		return;
	*error = '"';
	*error += xr_platform::native_path(path);
	*error += "\": ";
	*error += reason;
}

// Links are removed as links, whatever they point to; lstat alone decides. Goes on past a failure,
// so as little as possible is left, and keeps the first one in error.
bool delete_tree(const std::string& path, std::string* error)
{
	using namespace xr_platform;
	if (remove_folder(path))
		return true;
	if (last_error() != io_error::not_empty) {
		note_failure(error, path, last_error_text());
		return false;
	}
	if (path.size() + k_folder_pattern.size() + 1 > k_max_path) {
		note_failure(error, path, "the path is too long to list the folder (" + std::to_string(k_max_path) +
			" characters at most)");
		return false;
	}
	// Entries of a folder without write permission cannot be removed.
	set_read_only(path, false);
	std::vector<std::string> names;
	if (!list_folder(path, names)) {
		note_failure(error, path, last_error_text());
		return false;
	}
	bool ok = true;
	for (const std::string& name : names) {
		std::string entry = join_path(path, name);
		if (entry.size() + 1 > k_max_path) {
			note_failure(error, entry, "the path is too long (" + std::to_string(k_max_path) + " characters at most)");
			ok = false;
			continue;
		}
		file_attributes attributes;
		if (!get_link_attributes(entry, attributes)) {
			note_failure(error, entry, last_error_text());
			ok = false;
			continue;
		}
		if (!attributes.symlink && attributes.folder) {
			ok = delete_tree(entry, error) && ok;
			continue;
		}
		if (!attributes.symlink && attributes.read_only)
			set_read_only(entry, false);
		// Gone meanwhile is gone: a stop may clear a folder that other threads clear too.
		if (!delete_file(entry) && last_error() != io_error::not_found) {
			note_failure(error, entry, last_error_text());
			ok = false;
		}
	}
	if (!ok)
		return false;
	if (remove_folder(path))
		return true;
	note_failure(error, path, last_error_text());
	return false;
}

} // namespace

bool xr_file_system::delete_level_folder(std::string_view name, std::string* error) const
{
	take_turn();
	const path_alias* levels = find_alias("$game_levels$");
	if (!levels) {
		note_failure(error, "$game_levels$", "no levels folder is defined");
		return false;
	}
	std::string path = resolve_path(levels->path, name);
	if (is_refused_folder(path)) {
		note_failure(error, path, "a root folder is never wiped");
		return false;
	}
	xr_platform::file_attributes attributes;
	if (!xr_platform::get_link_attributes(path, attributes)) {
		if (xr_platform::last_error() == io_error::not_found)
			return true;
		note_failure(error, path, xr_platform::last_error_text());
		return false;
	}
	// A link in place of the level folder is not followed and not removed.
	if (attributes.symlink || !attributes.folder) {
		note_failure(error, path, attributes.symlink ? "it is a link, not a folder" : "it is not a folder");
		return false;
	}
	return delete_tree(path, error);
}
