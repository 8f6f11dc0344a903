#include "core/xr_file_system.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cstring>
#include <utility>

#include "core/xr_file_writer.h"
#include "core/xr_ini_file.h"
#include "core/xr_log.h"
#include "core/xr_mmap_reader.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_turn.h"
#include "core/xr_unfinished_files.h"

namespace {

using xr_platform::io_error;

// The sites the fatal reports of the file system have always named.
constexpr fatal_site k_copy_name_site = {"xr_file_system", 566};
constexpr fatal_site k_split_path_site = {"xr_file_system", 839};

constexpr uint64_t k_max_file_size = uint64_t(1) << 32;
constexpr std::string_view k_folder_pattern = "\\*.*";

// Names inside a folder come from level data (texture names): one that is absolute, names a drive
// or climbs with ".." would read or write outside the folder its alias names.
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

// A folder the description names by a path of its own (absolute, or climbing out with ".."), not
// one inside its own folder.
bool leaves_relative_root(std::string_view path)
{
	return !path.empty() && !stays_in_folder(path);
}

// A link out of the game is refused at the read itself, whoever reads: what it names is not the
// game's to hand on.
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
	return unfinished_files::make_folder(path, [&] {
		if (xr_platform::create_folder(path))
			return true;
		there = folder_already_there(path);
		return false;
	}) || there;
}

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

std::string refused_source(xr_platform::file_kind refused)
{
	return std::string("the source is ") + file_kind_name(refused) + ", not a file";
}

// Why open_read failed, or empty when nothing is at the path: the one case that is "missing".
std::string why_unopened(xr_platform::file_kind refused)
{
	if (refused != xr_platform::file_kind::regular)
		return std::string("it is ") + file_kind_name(refused) + ", not a file";
	if (xr_platform::last_error() == io_error::not_found)
		return {};
	return xr_platform::last_error_text();
}

std::string unreadable(const std::string& path, const std::string& reason)
{
	return "can't read \"" + xr_platform::native_path(path) + "\": " + reason;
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

xr_file_system& xr_file_system::instance()
{
	static xr_file_system file_system;
	return file_system;
}

bool xr_file_system::initialize(const char* description_path)
{
	assert(description_path);
	std::string error;
	std::unique_ptr<xr_reader> reader = try_open_reader(std::string(description_path), error);
	if (!reader) {
		if (!error.empty())
			log_msg("%s", error.c_str());
		return false;
	}
	std::string root;
	split_path(description_path, &root, nullptr, nullptr);
	add_alias("$fs_root$", root, "");
	if (!parse_description(reinterpret_cast<const char*>(reader->data()), reader->size(), description_path)) {
		clear();
		return false;
	}
	game_folders_ = {root.empty() ? std::string(".") : root};
	for (const auto& alias : aliases_) {
		if (leaves_relative_root(alias->path) && !(!root.empty() && alias->path.starts_with(root)))
			game_folders_.push_back(alias->path);
	}
	return true;
}

void xr_file_system::clear()
{
	aliases_.clear();
	game_folders_.clear();
}

bool xr_file_system::parse_description(const char* text, size_t size, std::string_view file_name)
{
	const char* const end = text + size;
	const char* p = skip_byte_order_mark(text, end);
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
			log_msg("%.*s:%u is no alias line ($name$ = ...| ...| ...), comment or blank line", int(file_name.size()),
				file_name.data(), line);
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

std::string xr_file_system::path_in(std::string_view alias, std::string_view file_name) const
{
	const path_alias* found = find_alias(alias);
	return found ? resolve_path(found->path, file_name) : resolve_path(alias, file_name);
}

std::unique_ptr<xr_reader> xr_file_system::open_reader(const std::string& path) const
{
	std::string error;
	std::unique_ptr<xr_reader> reader = try_open_reader(path, error);
	// The system refused the read (no permission, no file in its place): no bug in the data.
	if (!reader && !error.empty())
		stop_for_system("%s", error.c_str());
	return reader;
}

std::unique_ptr<xr_reader> xr_file_system::try_open_reader(const std::string& path, std::string& error) const
{
	error.clear();
	auto fail = [&](const std::string& reason) {
		error = unreadable(path, reason);
		return nullptr;
	};
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	xr_platform::link_fence fence{game_folders_, {}, {}};
	int fd = xr_platform::open_read(path, &refused, &fence);
	if (fd < 0) {
		if (!fence.link.empty())
			stop_on_link(path, fence);
		std::string reason = why_unopened(refused);
		return reason.empty() ? nullptr : fail(reason);
	}
	uint64_t size = 0;
	if (!xr_platform::file_size(fd, size)) {
		std::string reason = xr_platform::last_error_text();
		xr_platform::close_file(fd);
		return fail(reason);
	}
	if (size >= k_max_file_size) {
		xr_platform::close_file(fd);
		return fail("it holds " + std::to_string(size) + " bytes; files of 4 GiB or more are not read");
	}
	if (size < xr_platform::k_mapping_granularity) {
		std::vector<uint8_t> bytes(size);
		bool ok = xr_platform::read_exact(fd, bytes.data(), bytes.size());
		const xr_platform::io_error kind = xr_platform::last_error();
		std::string reason = ok ? std::string() : xr_platform::last_error_text();
		xr_platform::close_file(fd);
		if (!ok) {
			give_up_if_short(kind);
			return fail(reason);
		}
		return std::make_unique<xr_temp_reader>(std::move(bytes));
	}
	const uint8_t* data = xr_platform::map_input(fd, size_t(size), xr_platform::native_path(path));
	if (!data) {
		// No address space for the mapping: a step beside others may have it.
		const xr_platform::io_error kind = xr_platform::last_error();
		std::string reason = xr_platform::last_error_text();
		xr_platform::close_file(fd);
		give_up_if_short(kind);
		return fail("it cannot be mapped: " + reason);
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
	// A whole file is written under its temporary name beside other steps' work; it is put in place,
	// after the copies staged before it, in its step's turn (xr_file_writer::commit).
	if (mode == write_mode::in_place)
		take_turn();
	// A whole file's temporary is new: anything already at its name (a leftover, a planted link) is
	// refused, never written through.
	std::string target = mode == write_mode::whole ? temporary_path(path) : path;
	auto create = [&] {
		if (mode == write_mode::in_place)
			return xr_platform::create_write_held(target);
		int fd = -1;
		unfinished_files::make(target, [&] { return (fd = xr_platform::create_new(target)) >= 0; });
		return fd;
	};
	int fd = create();
	if (fd < 0 && xr_platform::last_error() == io_error::not_found) {
		std::string folder;
		split_path(path, &folder, nullptr, nullptr);
		if (create_path(folder))
			fd = create();
	}
	// The caller of a file another process holds decides what to do.
	if (fd < 0 && mode == write_mode::in_place && xr_platform::last_error() == io_error::in_use)
		return nullptr;
	if (fd < 0) {
		give_up_if_short(xr_platform::last_error());
		log_msg("can't create \"%s\": %s", xr_platform::native_path(target).c_str(),
			xr_platform::last_error_text().c_str());
		return nullptr;
	}
	if (mode == write_mode::in_place)
		return std::make_unique<xr_file_writer>(fd, path);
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

std::string xr_file_system::numbered_temporary_path(std::string_view path)
{
	static std::atomic<unsigned> next_number = 0;
	std::string temporary(path);
	size_t name_start = temporary.find_last_of("\\/");
	name_start = name_start == std::string::npos ? 0 : name_start + 1;
	temporary.resize(name_start);
	temporary += '~';
	temporary += std::to_string(++next_number);
	temporary += k_temporary_suffix;
	return temporary;
}

bool xr_file_system::copy_to_temporary(const std::string& src_path, const std::string& dest_path,
	std::string& error, std::string& staged) const
{
	auto fail = [&](std::string reason) {
		error = std::move(reason);
		return false;
	};
	// Renaming a copy onto its own source would replace the file.
	if (same_file(src_path, dest_path))
		return fail("the destination is the source itself");
	std::string temporary = temporary_path(dest_path);
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	xr_platform::link_fence fence{game_folders_, {}, {}};
	// A staged copy may be made before its step's turn; until it is in place, a stop deletes it.
	auto copy = [&] {
		return unfinished_files::make(temporary, [&] {
			return xr_platform::copy_file(src_path, temporary, &refused, xr_platform::copy_flush::later, &fence);
		});
	};
	bool copied = copy();
	if (!copied && !fence.link.empty())
		stop_on_link(src_path, fence);
	// A temporary of this run at the name is an earlier copy onto the same destination, not yet in
	// place: this one gets a name of its own and goes in place after it.
	if (!copied && refused == xr_platform::file_kind::regular &&
		xr_platform::last_error() == io_error::already_exists && unfinished_files::holds(temporary)) {
		temporary = numbered_temporary_path(dest_path);
		copied = copy();
	}
	if (!copied && refused == xr_platform::file_kind::regular && xr_platform::last_error() == io_error::not_found) {
		// A name with a folder in it lands in that folder, made as a writer makes its folders.
		const size_t separator = dest_path.find_last_of("\\/");
		const std::string folder = separator == std::string::npos ? std::string() : dest_path.substr(0, separator);
		xr_platform::file_attributes attributes;
		if (!folder.empty() && !xr_platform::get_attributes(folder, attributes) && create_path(folder))
			copied = copy();
	}
	if (!copied) {
		if (refused != xr_platform::file_kind::regular)
			return fail(refused_source(refused));
		give_up_if_short(xr_platform::last_error());
		return fail(xr_platform::last_error_text());
	}
	staged = std::move(temporary);
	return true;
}

namespace {

// A copy the system refuses is no data error: the run stops with the reason, and the stop's cleanup
// removes the staged temporaries.
[[noreturn]] void stop_copy(const std::string& source, const std::string& destination, const std::string& reason)
{
	stop_for_system("can't copy \"%s\" to \"%s\": %s", xr_platform::native_path(source).c_str(),
		xr_platform::native_path(destination).c_str(), reason.c_str());
}

} // namespace

void xr_file_system::copy_resource(std::string_view src_alias, std::string_view file_name, std::string_view dest_alias,
	std::string_view new_name) const
{
	stage_resource_copy(src_alias, file_name, dest_alias, new_name);
	commit_copies();
}

void xr_file_system::stage_resource_copy(std::string_view src_alias, std::string_view file_name,
	std::string_view dest_alias, std::string_view new_name) const
{
	stage_copy(usable_copy(src_alias, file_name, dest_alias, new_name));
}

bool xr_file_system::stage_copy_if_present(std::string_view src_alias, std::string_view file_name,
	std::string_view dest_alias, std::string_view new_name) const
{
	const copy_paths paths = usable_copy(src_alias, file_name, dest_alias, new_name);
	// Looked at here, where the copy is asked for, so that only sources that are there are staged.
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	const int fd = xr_platform::open_read(paths.source, &refused);
	if (fd < 0) {
		if (refused == xr_platform::file_kind::regular && xr_platform::last_error() == io_error::not_found)
			return false;
		stop_copy(paths.source, paths.destination,
			refused != xr_platform::file_kind::regular ? refused_source(refused) : xr_platform::last_error_text());
	}
	xr_platform::close_file(fd);
	stage_copy(paths);
	return true;
}

xr_file_system::copy_paths xr_file_system::usable_copy(std::string_view src_alias, std::string_view file_name,
	std::string_view dest_alias, std::string_view new_name) const
{
	const bool src_defined = find_alias(src_alias) != nullptr;
	const std::string_view dest_name = new_name.empty() ? file_name : new_name;
	copy_paths paths{path_in(src_alias, file_name), path_in(dest_alias, dest_name)};
	if (!src_defined || !find_alias(dest_alias))
		stop_copy(paths.source, paths.destination, "no folder is defined for " + std::string(src_defined ? dest_alias : src_alias));
	for (std::string_view name : {file_name, dest_name}) {
		if (!stays_in_folder(name)) {
			log_msg("refusing to copy \"%.*s\": the name leaves its folder", int(name.size()), name.data());
			report_fatal_at(k_assertion_failed, k_copy_name_site);
		}
	}
	return paths;
}

void xr_file_system::stage_copy(const copy_paths& paths) const
{
	staged_copies& pending = pending_copies();
	if (pending.size() >= k_pending_copy_limit)
		commit_copies();
	std::string error, temporary;
	if (!copy_to_temporary(paths.source, paths.destination, error, temporary))
		stop_copy(paths.source, paths.destination, error);
	pending.push_back({paths.source, std::move(temporary), paths.destination});
}

xr_file_system::staged_copies& xr_file_system::pending_copies() const
{
	// A thread's list is reached by that thread alone; the map's nodes stay where they are.
	const std::lock_guard<std::mutex> lock(pending_mutex_);
	return pending_by_thread_[std::this_thread::get_id()];
}

void xr_file_system::commit_copies() const
{
	if (pending_copies().empty())
		return;
	// Flushed beside other steps' work, put in place in the step's turn (now, outside a step run
	// beside others).
	at_turn([copies = flush_staged_copies()] { place_copies(copies); });
}

void xr_file_system::drop_staged_copies() const { pending_copies().clear(); }

xr_file_system::staged_copies xr_file_system::flush_staged_copies() const
{
	staged_copies& pending = pending_copies();
	std::vector<std::string> temporaries;
	temporaries.reserve(pending.size());
	for (const staged_copy& copy : pending)
		temporaries.push_back(copy.temporary);
	if (!temporaries.empty() && !xr_platform::flush_files(temporaries)) {
		give_up_if_short(xr_platform::last_error());
		const staged_copy first = pending.front();
		stop_copy(first.source, first.destination, xr_platform::last_error_text());
	}
	return std::exchange(pending, {});
}

void xr_file_system::place_copies(const staged_copies& copies)
{
	// A failure leaves the copies not yet in place to the stop, which deletes their temporaries.
	for (const staged_copy& copy : copies) {
		if (!xr_platform::rename_file(copy.temporary, copy.destination))
			stop_copy(copy.source, copy.destination, xr_platform::last_error_text());
		unfinished_files::forget(copy.temporary);
	}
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

bool xr_file_system::regular_file_present(std::string_view alias, std::string_view file_name) const
{
	const path_alias* found = find_alias(alias);
	if (!found)
		return false;
	const std::string path = resolve_path(found->path, file_name);
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	xr_platform::link_fence fence{game_folders_, {}, {}};
	int fd = xr_platform::open_read(path, &refused, &fence);
	if (fd >= 0) {
		xr_platform::close_file(fd);
		return true;
	}
	if (!fence.link.empty())
		stop_on_link(path, fence);
	std::string reason = why_unopened(refused);
	if (reason.empty())
		return false;
	stop_for_system("%s", unreadable(path, reason).c_str());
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
