#include "core/xr_file_system.h"

#include <cassert>
#include <cctype>
#include <cstring>
#include <memory>

#include "core/xr_file_system_detail.h"
#include "core/xr_ini_file.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"

// The description file fsterrastitch.ltx: its alias lines and the game's folders they name.

namespace {

using file_system_detail::stays_in_folder;

// A folder the description names by a path of its own (absolute, or climbing out with ".."), not
// one inside its own folder.
bool leaves_relative_root(std::string_view path)
{
	return !path.empty() && !stays_in_folder(path);
}

bool is_blank(char c)
{
	return c == ' ' || c == '\t';
}

bool is_name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The fields of one alias line the program uses: root and add; any after them are passed over.
struct alias_line {
	std::string_view name;
	std::string_view values[2];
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

} // namespace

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

bool xr_file_system::parse_description(const char* text, size_t size, std::string_view file_name)
{
	const char* const end = text + size;
	const char* p = skip_byte_order_mark(text, end);
	for (unsigned line = 1; p < end; ++line) {
		bool ok = true;
		if (*p == '$') {
			alias_line fields;
			ok = read_alias_line(p, end, fields) && add_alias(fields.name, fields.values[0], fields.values[1]);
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
