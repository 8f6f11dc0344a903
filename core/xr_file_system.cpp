#include "core/xr_file_system.h"

#include <algorithm>
#include <utility>

#include "core/xr_file_system_detail.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_step_context.h"
#include "core/xr_unfinished_files.h"

// The alias table, paths and folders; the description file, readers and writers, copies and the
// wipe of a level folder each have a file of their own (core/xr_file_system_*.cpp).

namespace file_system_detail {

bool stays_in_folder(std::string_view name)
{
	if (name.empty() || is_path_separator(name[0]) || name.find(':') != std::string_view::npos)
		return false;
	size_t start = 0;
	while (start <= name.size()) {
		size_t end = start;
		while (end < name.size() && !is_path_separator(name[end]))
			++end;
		if (name.substr(start, end - start) == "..")
			return false;
		start = end + 1;
	}
	return true;
}

[[noreturn]] void stop_on_link(const std::string& path, const xr_platform::link_fence& fence)
{
	const std::string shown = xr_platform::native_path(path);
	// The walk names the link by the path's names, without doubled separators.
	std::string walked = shown;
	walked.erase(std::unique(walked.begin(), walked.end(), [](char a, char b) { return a == b && is_path_separator(a); }),
		walked.end());
	const std::string link = fence.link == walked ? std::string("it") : '"' + fence.link + '"';
	std::string game;
	if (!xr_platform::real_path(fence.folders.front(), game))
		game = xr_platform::native_path(fence.folders.front());
	const std::string others = fence.folders.size() > 1 ? std::string(" and the folders ") +
		xr_file_system::k_description_file + " names" : std::string();
	stop_run("refusing \"%s\": %s is a link to \"%s\", outside the game folder \"%s\"%s", shown.c_str(), link.c_str(),
		fence.target.c_str(), game.c_str(), others.c_str());
}

const char* file_kind_name(xr_platform::file_kind kind)
{
	switch (kind) {
	case xr_platform::file_kind::regular:
		return "a regular file";
	case xr_platform::file_kind::folder:
		return "a folder";
	case xr_platform::file_kind::pipe:
		return "a named pipe";
	case xr_platform::file_kind::device:
		return "a device";
	default:
		return "neither a file nor a folder";
	}
}

} // namespace file_system_detail

namespace {

using xr_platform::io_error;

// The site the fatal report of a path too long to split has always named.
constexpr fatal_site k_split_path_site = {"xr_file_system", 839};

// After a create_folder that failed: a folder is there already.
bool folder_already_there(const std::string& path)
{
	if (xr_platform::last_error() != io_error::already_exists)
		return false;
	xr_platform::file_attributes attributes;
	return xr_platform::get_attributes(path, attributes) && attributes.folder;
}

// Once a stop began, the folders it removes are not made again.
bool make_folder(const std::string& path)
{
	return !unfinished_files::stopped() && (xr_platform::create_folder(path) || folder_already_there(path));
}

// Made before its step's turn, a folder goes again should the run stop, or the step be dropped,
// before that turn; once the run stopped, nothing is made.
bool make_folder_in_turn(const std::string& path)
{
	if (!before_turn())
		return make_folder(path);
	bool there = false;
	return unfinished_files::make_folder(path, step_context::current(), [&] {
		if (xr_platform::create_folder(path))
			return true;
		there = folder_already_there(path);
		return false;
	}) || there;
}

} // namespace

xr_file_system& xr_file_system::instance()
{
	static xr_file_system file_system;
	return file_system;
}

void xr_file_system::clear()
{
	aliases_.clear();
	game_folders_.clear();
}

// The match is exact, letter case included. Each alias has its own allocation, so the pointer
// survives growth of the list, until clear.
const path_alias* xr_file_system::find_alias(std::string_view name) const
{
	for (const auto& alias : aliases_) {
		if (alias->name == name)
			return alias.get();
	}
	return nullptr;
}

const path_alias* xr_file_system::add_alias(std::string_view name, std::string_view root, std::string_view add)
{
	if (find_alias(name))
		return nullptr;
	auto alias = std::make_unique<path_alias>();
	alias->name = name;
	alias->path = alias_path(root, add);
	aliases_.push_back(std::move(alias));
	return aliases_.back().get();
}

void xr_file_system::define_alias(std::string_view name, std::string_view base, std::string_view text)
{
	// The path is built before the old one is replaced, so an alias may be its own base: "$a$" at
	// "x\" redefined with base "$a$" and text "y" becomes "x\y\". Aliases derived from it earlier
	// keep their paths.
	std::string path = alias_path(base, text);
	for (auto& alias : aliases_) {
		if (alias->name == name) {
			alias->path = std::move(path);
			return;
		}
	}
	auto alias = std::make_unique<path_alias>();
	alias->name = name;
	alias->path = std::move(path);
	aliases_.push_back(std::move(alias));
}

// With $fs_root$ at "data\", adding "levels" gives "data\levels\". A root that matches no alias is
// taken as a literal folder, so a misspelt alias name is not reported. Two empty inputs give an
// empty path, which stays relative.
std::string xr_file_system::alias_path(std::string_view root, std::string_view add) const
{
	std::string path;
	if (const path_alias* base = find_alias(root)) {
		path = base->path;
	} else {
		path = root;
		if (!path.empty() && path.back() != '\\')
			path += '\\';
	}
	path += add;
	if (!path.empty() && path.back() != '\\')
		path += '\\';
	return path;
}

std::string xr_file_system::resolve_path(std::string_view alias_path, std::string_view file_name)
{
	std::string path(alias_path);
	// No separator is inserted: alias paths already end in one, and an empty path leaves the name
	// relative to the current folder.
	path += file_name;
	return path;
}

std::string xr_file_system::path_in(std::string_view alias, std::string_view file_name) const
{
	const path_alias* found = find_alias(alias);
	return found ? resolve_path(found->path, file_name) : resolve_path(alias, file_name);
}

bool xr_file_system::same_file(const std::string& path, const std::string& dest_path) const
{
	return xr_platform::same_file(path, dest_path);
}

bool xr_file_system::file_exists(std::string_view alias, std::string_view file_name) const
{
	const path_alias* found = find_alias(alias);
	xr_platform::file_attributes attributes;
	return found && xr_platform::get_attributes(resolve_path(found->path, file_name), attributes) && !attributes.folder;
}

bool xr_file_system::folder_exists(std::string_view alias) const
{
	const path_alias* found = find_alias(alias);
	xr_platform::file_attributes attributes;
	return found && xr_platform::get_attributes(found->path, attributes) && attributes.folder;
}

bool xr_file_system::create_folder(std::string_view alias, std::string_view name) const
{
	const path_alias* found = find_alias(alias);
	if (!found)
		return false;
	return make_folder_in_turn(resolve_path(found->path, name));
}

bool xr_file_system::create_path(const std::string& path) const
{
	// A folder that exists in another letter case serves: "levels" is not made beside "Levels".
	auto exists_or_made = [](const std::string& folder) {
		xr_platform::file_attributes attributes;
		return (xr_platform::get_attributes(folder, attributes) && attributes.folder) || make_folder_in_turn(folder);
	};
	for (size_t i = 1; i < path.size(); ++i) {
		if (is_path_separator(path[i]) && !exists_or_made(path.substr(0, i)))
			return false;
	}
	return exists_or_made(path);
}

void xr_file_system::split_path(std::string_view path, std::string* folder, std::string* name, std::string* extension)
{
	// Longer paths do not fit the splitter's buffers.
	check_at(path.size() < xr_platform::k_max_path, k_split_path_site);
	size_t slash = path.find_last_of("\\/");
	size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
	std::string_view base = path.substr(name_start);
	size_t dot = base.rfind('.');
	if (dot == std::string_view::npos)
		dot = base.size();
	// Letter case is kept in all three parts: this file system tells "Level" from "level".
	if (folder)
		*folder = path.substr(0, name_start);
	if (name)
		*name = base.substr(0, dot);
	if (extension)
		*extension = base.substr(dot);
}

std::string xr_file_system::temporary_path(std::string_view path) const
{
	// Every name the tool writes ends in a level file name or ".dds", ".thm", ".ogf", ".ltx", ".log",
	// so no name ending in the suffix is a level's own.
	std::string temporary(path);
	size_t name_start = temporary.find_last_of("\\/");
	name_start = name_start == std::string::npos ? 0 : name_start + 1;
	if (temporary.size() - name_start + k_temporary_suffix.size() <= xr_platform::k_max_name) {
		temporary += k_temporary_suffix;
		return temporary;
	}
	// A name too long to take the suffix gets a short one of its own.
	return numbered_temporary_path(path);
}

std::string xr_file_system::numbered_temporary_path(std::string_view path) const
{
	std::string temporary(path);
	size_t name_start = temporary.find_last_of("\\/");
	name_start = name_start == std::string::npos ? 0 : name_start + 1;
	temporary.resize(name_start);
	temporary += '~';
	temporary += std::to_string(++temporary_number_);
	temporary += k_temporary_suffix;
	return temporary;
}
