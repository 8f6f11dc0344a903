#include "core/xr_file_system.h"

#include <cassert>
#include <cctype>
#include <cstring>

#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_mmap_reader.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"

namespace {

using xr_platform::io_error;

constexpr uint64_t k_max_file_size = uint64_t(1) << 32;
constexpr std::string_view k_folder_pattern = "\\*.*";

// '/' reaches the system as a separator too, so paths split at both.
bool is_separator(char c)
{
	return c == '\\' || c == '/';
}

// Names inside a folder come from level data (texture names): one that is absolute, names a drive
// or climbs with ".." would read or write outside the folder its alias names.
bool stays_in_folder(std::string_view name)
{
	if (name.empty() || is_separator(name[0]) || name.find(':') != std::string_view::npos)
		return false;
	size_t start = 0;
	while (start <= name.size()) {
		size_t end = start;
		while (end < name.size() && !is_separator(name[end]))
			++end;
		if (name.substr(start, end - start) == "..")
			return false;
		start = end + 1;
	}
	return true;
}

bool is_blank(char c)
{
	return c == ' ' || c == '\t';
}

bool is_name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The fields of one alias line: root, add, fifth, sixth.
struct alias_line {
	std::string_view name;
	std::string_view values[4];
};

// Leading and trailing blanks are not part of a field, which ends at '|', CR, LF or the end.
// True when a '|' follows it; p is then past the bar.
bool read_field(const char*& p, const char* end, std::string_view& field)
{
	while (p < end && is_blank(*p))
		++p;
	const char* start = p;
	while (p < end && *p != '|' && *p != '\r' && *p != '\n')
		++p;
	const char* stop = p;
	while (stop > start && is_blank(stop[-1]))
		--stop;
	field = std::string_view(start, size_t(stop - start));
	if (p == end || *p != '|')
		return false;
	++p;
	return true;
}

bool read_alias_line(const char* p, const char* end, alias_line& line)
{
	const char* start = p;
	if (p == end || *p++ != '$')
		return false;
	if (p == end || !is_name_char(*p))
		return false;
	while (p < end && is_name_char(*p))
		++p;
	if (p == end || *p++ != '$')
		return false;
	line.name = std::string_view(start, size_t(p - start));
	while (p < end && is_blank(*p))
		++p;
	if (p == end || *p++ != '=')
		return false;
	std::string_view unused;
	if (!read_field(p, end, unused) || !read_field(p, end, unused))
		return false;
	for (std::string_view& value : line.values) {
		if (!read_field(p, end, value))
			break;
	}
	return true;
}

bool make_folder(const std::string& path)
{
	if (xr_platform::create_folder(path))
		return true;
	if (xr_platform::last_error() != io_error::already_exists)
		return false;
	xr_platform::file_attributes attributes;
	return xr_platform::get_attributes(path, attributes) && attributes.folder;
}

// An empty path, one starting from the current drive's root, a drive root and the system root.
bool is_refused_folder(const std::string& path)
{
	if (path.empty() || path.front() == '\\')
		return true;
	if (path.size() == 3 && path[1] == ':' && is_separator(path[2]))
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

// Links are removed as links, whatever they point to; lstat alone decides.
bool delete_tree(const std::string& path)
{
	using namespace xr_platform;
	if (remove_folder(path))
		return true;
	if (last_error() != io_error::not_empty)
		return false;
	if (path.size() + k_folder_pattern.size() + 1 > k_max_path)
		return false;
	// Entries of a folder without write permission cannot be removed.
	set_read_only(path, false);
	std::vector<std::string> names;
	if (!list_folder(path, names))
		return false;
	for (const std::string& name : names) {
		std::string entry = join_path(path, name);
		file_attributes attributes;
		if (entry.size() + 1 > k_max_path || !get_link_attributes(entry, attributes))
			continue;
		if (attributes.symlink) {
			delete_file(entry);
		} else if (attributes.folder) {
			delete_tree(entry);
		} else {
			if (attributes.read_only)
				set_read_only(entry, false);
			delete_file(entry);
		}
	}
	return remove_folder(path);
}

} // namespace

xr_file_system& xr_file_system::instance()
{
	static xr_file_system file_system;
	return file_system;
}

bool xr_file_system::initialize(const char* description_path)
{
	assert(description_path);
	std::unique_ptr<xr_reader> reader = open_reader(std::string(description_path));
	if (!reader)
		return false;
	std::string root;
	split_path(description_path, &root, nullptr, nullptr);
	add_alias("$fs_root$", root, "");
	if (!parse_description(reinterpret_cast<const char*>(reader->data()), reader->size()))
		clear();
	return !aliases_.empty();
}

void xr_file_system::clear()
{
	aliases_.clear();
}

bool xr_file_system::parse_description(const char* text, size_t size)
{
	const char* p = text;
	const char* const end = text + size;
	for (unsigned line = 1; p < end; ++line) {
		bool ok = true;
		if (*p == '$') {
			alias_line fields;
			ok = read_alias_line(p, end, fields) && add_alias(fields.name, fields.values[0], fields.values[1]);
			if (ok) {
				aliases_.back()->fifth_field = fields.values[2];
				aliases_.back()->sixth_field = fields.values[3];
			}
		} else if (*p != ';' && !std::isspace(static_cast<unsigned char>(*p))) {
			ok = false;
		}
		if (!ok) {
			log_msg("can't parse line %u", line);
			return false;
		}
		const void* lf = std::memchr(p, '\n', size_t(end - p));
		p = lf ? static_cast<const char*>(lf) + 1 : end;
	}
	return true;
}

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
	path += file_name;
	return path;
}

std::unique_ptr<xr_reader> xr_file_system::open_reader(const std::string& path) const
{
	int fd = xr_platform::open_read(path);
	if (fd < 0)
		return nullptr;
	uint64_t size = 0;
	if (!xr_platform::file_size(fd, size) || size >= k_max_file_size) {
		xr_platform::close_file(fd);
		return nullptr;
	}
	if (size < xr_platform::k_mapping_granularity) {
		std::vector<uint8_t> bytes(size);
		bool ok = xr_platform::read_exact(fd, bytes.data(), bytes.size());
		xr_platform::close_file(fd);
		if (!ok)
			return nullptr;
		return std::make_unique<xr_temp_reader>(std::move(bytes));
	}
	const uint8_t* data = xr_platform::map_read_only(fd, size_t(size));
	if (!data) {
		xr_platform::close_file(fd);
		return nullptr;
	}
	return std::make_unique<xr_mmap_reader>(fd, data, size_t(size));
}

std::unique_ptr<xr_reader> xr_file_system::open_reader(std::string_view alias, std::string_view file_name) const
{
	const path_alias* found = find_alias(alias);
	return found ? open_reader(resolve_path(found->path, file_name)) : nullptr;
}

std::unique_ptr<xr_file_writer> xr_file_system::open_writer(const std::string& path, write_mode mode) const
{
	std::string target = mode == write_mode::whole ? temporary_path(path) : path;
	int fd = xr_platform::create_write(target);
	if (fd < 0 && xr_platform::last_error() == io_error::not_found) {
		std::string folder;
		split_path(path, &folder, nullptr, nullptr);
		if (create_path(folder))
			fd = xr_platform::create_write(target);
	}
	if (fd < 0)
		return nullptr;
	if (mode == write_mode::in_place)
		return std::make_unique<xr_file_writer>(fd);
	return std::make_unique<xr_file_writer>(fd, std::move(target), path);
}

std::unique_ptr<xr_file_writer> xr_file_system::open_writer(std::string_view alias, std::string_view file_name,
	write_mode mode) const
{
	const path_alias* found = find_alias(alias);
	return found ? open_writer(resolve_path(found->path, file_name), mode) : nullptr;
}

std::string xr_file_system::temporary_path(std::string_view path)
{
	// Every name the tool writes ends in a level file name or ".dds", ".thm", ".ogf", ".ltx", ".log".
	std::string temporary(path);
	temporary += k_temporary_suffix;
	return temporary;
}

bool xr_file_system::copy_file(std::string_view src_alias, std::string_view file_name, std::string_view dest_alias,
	std::string_view new_name) const
{
	const path_alias* src = find_alias(src_alias);
	const path_alias* dest = find_alias(dest_alias);
	if (!src || !dest)
		return false;
	const std::string_view dest_name = new_name.empty() ? file_name : new_name;
	for (std::string_view name : {file_name, dest_name}) {
		if (!stays_in_folder(name)) {
			log_msg("refusing to copy \"%.*s\": the name leaves its folder", int(name.size()), name.data());
			xr_fatal(k_assertion_failed);
		}
	}
	return copy_file(resolve_path(src->path, file_name), resolve_path(dest->path, dest_name));
}

bool xr_file_system::copy_file(const std::string& src_path, const std::string& dest_path) const
{
	// Renaming a copy onto its own source would replace the file; refused, as the plain copy does.
	if (same_file(src_path, dest_path))
		return false;
	std::string temporary = temporary_path(dest_path);
	if (!xr_platform::copy_file(src_path, temporary))
		return false;
	if (xr_platform::rename_file(temporary, dest_path))
		return true;
	xr_platform::delete_file(temporary);
	return false;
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
	return found && make_folder(resolve_path(found->path, name));
}

bool xr_file_system::delete_level_folder(std::string_view name) const
{
	const path_alias* levels = find_alias("$game_levels$");
	if (!levels)
		return false;
	std::string path = resolve_path(levels->path, name);
	if (is_refused_folder(path))
		return false;
	xr_platform::file_attributes attributes;
	if (!xr_platform::get_link_attributes(path, attributes))
		return xr_platform::last_error() == io_error::not_found;
	// A link in place of the level folder is not followed and not removed.
	if (!attributes.folder)
		return false;
	return delete_tree(path);
}

bool xr_file_system::create_path(const std::string& path) const
{
	// A folder that exists in another letter case serves: "levels" is not made beside "Levels".
	auto exists_or_made = [](const std::string& folder) {
		xr_platform::file_attributes attributes;
		return (xr_platform::get_attributes(folder, attributes) && attributes.folder) || make_folder(folder);
	};
	for (size_t i = 1; i < path.size(); ++i) {
		if (is_separator(path[i]) && !exists_or_made(path.substr(0, i)))
			return false;
	}
	return exists_or_made(path);
}

void xr_file_system::split_path(std::string_view path, std::string* folder, std::string* name, std::string* extension)
{
	// Longer paths do not fit the splitter's buffers.
	xr_check(path.size() < xr_platform::k_max_path);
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
