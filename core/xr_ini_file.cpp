/*
 * Reads ltx text into named sections of key and value items and answers look-ups in them without
 * regard to ASCII case. A parser walks one text line by line; an include opens another text and
 * runs a nested parser that adds to the same object, with open_files shared down the nesting to
 * stop cycles. Sections and their own items are kept sorted by xr_stricmp, so look-ups are binary
 * searches. A section only points to its parents, which must have been read before it, and
 * inheritance is worked out when a value is asked for. Malformed text is logged and passed over,
 * fails the parse or ends in a fatal report, depending on where it stands.
 */
#include "core/xr_ini_file.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>
#include <utility>

#include "core/xr_log.h"
#include "core/xr_reader.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_name_too_long = {"xr_ini_file", 311};
constexpr fatal_site k_item_without_section = {"xr_ini_file", 369};
constexpr fatal_site k_no_section = {"xr_ini_file", 473};
constexpr fatal_site k_no_item = {"xr_ini_file", 483};

constexpr size_t k_max_name = 255;
// The dot, colon and backslash let read_name take an include's path as well as a section's name. A
// forward slash is not among them, so an include spelled with one ends early and is refused.
constexpr std::string_view k_extra_name_chars = "@$_-?:.\\";

// Character classes by hand: the C library's follow the locale and are undefined for negative chars.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_name_char(char c) { return is_ltx_name_char(c); }

unsigned char lower(char c)
{
	// Unsigned, so bytes from 0x80 on sort after ASCII instead of before it; they are left as they
	// are.
	unsigned char u = static_cast<unsigned char>(c);
	return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

std::string lower_copy(std::string_view s)
{
	std::string out(s);
	for (char& c : out)
		c = static_cast<char>(lower(c));
	return out;
}

std::string_view trim_right(const char* begin, const char* end)
{
	while (end != begin && is_blank(end[-1]))
		--end;
	return std::string_view(begin, size_t(end - begin));
}

// Where the name part of a path starts: after the last separator or a drive prefix.
size_t name_start(std::string_view path)
{
	size_t slash = path.find_last_of("/\\");
	if (slash != std::string_view::npos)
		return slash + 1;
	// "c:a.ltx" has no separator, yet its name starts at 2.
	return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// A path spelled for cycle checks: one separator, "." and "dir\.." folded away, and lower case,
// since the game's data is written for a file system that ignores case.
std::string path_key(std::string_view path)
{
	std::vector<std::string_view> parts;
	size_t pos = 0;
	bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
	// The last part has no separator after it: next becomes path.size(), and pos then steps one
	// past the size, which ends the loop.
	while (pos <= path.size()) {
		size_t next = path.find_first_of("/\\", pos);
		if (next == std::string_view::npos)
			next = path.size();
		std::string_view part = path.substr(pos, next - pos);
		if (part == "..") {
			// "Config\sub\..\A.ltx" loses "sub" here and ends as "config\a.ltx". A relative path
			// keeps the ".." it cannot fold, while in an absolute one there is nothing above the
			// root and it is dropped.
			if (!parts.empty() && parts.back() != "..")
				parts.pop_back();
			else if (!absolute)
				parts.push_back(part);
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		pos = next + 1;
	}
	std::string key = absolute ? "\\" : "";
	for (size_t i = 0; i < parts.size(); ++i) {
		if (i)
			key += '\\';
		key += parts[i];
	}
	return lower_copy(key);
}

// The binary searches need the very order the insertions used, so both comparisons go through
// xr_stricmp.
bool lower_less(const xr_ini_item& item, std::string_view key) { return xr_stricmp(item.key, key) < 0; }

bool lower_less_section(const std::unique_ptr<xr_ini_section>& s, std::string_view name)
{
	return xr_stricmp(s->name(), name) < 0;
}

} // namespace

bool is_ltx_name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
		k_extra_name_chars.find(c) != std::string_view::npos;
}

int xr_stricmp(std::string_view a, std::string_view b)
{
	size_t n = std::min(a.size(), b.size());
	for (size_t i = 0; i < n; ++i) {
		int d = int(lower(a[i])) - int(lower(b[i]));
		if (d)
			return d;
	}
	// Equal up to the shorter length, the shorter goes first: "ab" before "abc".
	return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

const xr_ini_item* xr_ini_section::find_own_item(std::string_view key) const
{
	auto it = std::lower_bound(items_.begin(), items_.end(), key, lower_less);
	// The pointer goes into items_, so a later set_value that inserts may leave it dangling.
	return it != items_.end() && xr_stricmp(it->key, key) == 0 ? &*it : nullptr;
}

namespace {

// Walks keep stacks of their own (chains may be thousands of sections deep) and meet a shared
// ancestor once: met again, it has nothing new to give.
class ancestor_marks {
public:
	// With shared false the ancestors form a single chain, where nothing can be met twice, and the
	// set is never filled.
	explicit ancestor_marks(bool shared) : shared_(shared) {}
	bool first_time(const xr_ini_section* section) { return !shared_ || seen_.insert(section).second; }

private:
	bool shared_;
	std::unordered_set<const xr_ini_section*> seen_;
};

bool key_less(const xr_ini_item& a, const xr_ini_item& b) { return xr_stricmp(a.key, b.key) < 0; }
bool same_key(const xr_ini_item& a, const xr_ini_item& b) { return xr_stricmp(a.key, b.key) == 0; }

// Sorted by key, the first of equal keys kept.
void sort_first_of_each_key(std::vector<xr_ini_item>& items)
{
	// The sort must be stable: unique keeps the first of a run of equal keys, and that has to be
	// the one that came first in the list.
	std::stable_sort(items.begin(), items.end(), key_less);
	items.erase(std::unique(items.begin(), items.end(), same_key), items.end());
}

} // namespace

// Own items, then each parent's, the last named first: the copy that set a value last wins. Visits
// each section in that order until visit returns true.
template <class visitor> void xr_ini_section::visit_by_precedence(visitor&& visit) const
{
	ancestor_marks marks(shares_ancestors_);
	std::vector<const xr_ini_section*> pending{this};
	while (!pending.empty()) {
		const xr_ini_section* section = pending.back();
		pending.pop_back();
		if (!marks.first_time(section))
			continue;
		if (visit(*section))
			return;
		// The stack turns the order round: for [c]:a,b the walk is c, b, all of b's ancestors,
		// then a. If a and b both have the parent base, base comes before a, just as copying b
		// after a would let base's values overwrite a's; met again through a, it is skipped.
		pending.insert(pending.end(), section->parents_.begin(), section->parents_.end());
	}
}

const std::string* xr_ini_section::find_value(std::string_view key) const
{
	const std::string* value = nullptr;
	visit_by_precedence([&](const xr_ini_section& section) {
		const xr_ini_item* item = section.find_own_item(key);
		// An item without a value still ends the search: the caller gets a pointer to an empty
		// string, and null only when no section in the walk has the key.
		value = item ? &item->value : nullptr;
		return item != nullptr;
	});
	return value;
}

std::vector<xr_ini_item> xr_ini_section::items() const
{
	// Keys as copies would first bring them in: a section's parents, the first named first, each
	// after its own parents; then the section itself.
	std::vector<xr_ini_item> spelt;
	ancestor_marks marks(shares_ancestors_);
	marks.first_time(this);
	std::vector<std::pair<const xr_ini_section*, size_t>> path{{this, 0}};
	while (!path.empty()) {
		auto& [section, next_parent] = path.back();
		if (next_parent < section->parents_.size()) {
			// The index is advanced before emplace_back, which may move the elements of path and
			// leave both references dangling; neither is used after it.
			const xr_ini_section* parent = section->parents_[next_parent++];
			if (marks.first_time(parent))
				path.emplace_back(parent, 0);
			continue;
		}
		spelt.insert(spelt.end(), section->items_.begin(), section->items_.end());
		path.pop_back();
	}
	sort_first_of_each_key(spelt);
	// The values a look-up finds: the same keys in the same order.
	std::vector<xr_ini_item> found;
	visit_by_precedence([&](const xr_ini_section& section) {
		found.insert(found.end(), section.items_.begin(), section.items_.end());
		return false;
	});
	sort_first_of_each_key(found);
	// Both walks reach the same sections, only in another order, so the two lists hold the same
	// keys and match index by index.
	assert(found.size() == spelt.size());
	// Only the value is replaced. With "Speed = 1" in the parent and "speed = 2" in the child, the
	// result is "Speed" with the value "2" and the parent's line number.
	for (size_t i = 0; i < spelt.size(); ++i)
		spelt[i].value = std::move(found[i].value);
	return spelt;
}

void xr_ini_section::set_value(std::string_view key, std::string_view value, unsigned line)
{
	auto it = std::lower_bound(items_.begin(), items_.end(), key, lower_less);
	if (it != items_.end() && xr_stricmp(it->key, key) == 0) {
		// A repeated key takes the new value and line but keeps its first spelling.
		it->value = value;
		it->line = line;
	} else {
		items_.insert(it, xr_ini_item{std::string(key), std::string(value), line});
	}
}

// A parent is complete when named (its items follow its own header, and no section is reopened),
// so referring to it reads as copying its items would.
void xr_ini_section::inherit(const xr_ini_section& parent)
{
	// Parents must be linked before the first item is set; the parser does so while still on the
	// header line.
	assert(&parent != this && items_.empty());
	parents_.push_back(&parent);
	// Naming one parent twice also counts as sharing, so the marks then drop the second visit. The
	// flag passes down to later children, because a parent's own parents are settled by then.
	shares_ancestors_ = shares_ancestors_ || parents_.size() > 1 || parent.shares_ancestors_;
}

const char* skip_byte_order_mark(const char* text, const char* text_end)
{
	constexpr std::string_view mark = "\xEF\xBB\xBF";
	// substr clamps to the text's length, so a text shorter than the mark is simply compared and
	// left whole.
	return std::string_view(text, size_t(text_end - text)).substr(0, mark.size()) == mark ? text + mark.size() : text;
}

// One text being parsed; includes run a parser of their own on the same file object.
struct xr_ini_file::parser {
	xr_ini_file& ini;
	// The path keys of the texts being parsed, the outermost first; nested parsers push to and pop
	// from this same list.
	std::vector<std::string>& open_files;
	const ltx_file_opener& open;
	const char* p;
	const char* end;
	std::string name;   // for messages: lower-case name and extension
	std::string folder; // base of includes
	unsigned line = 1;
	// Null until this text's own first header, even after an include that defined sections: items
	// that follow the include still need a header here.
	xr_ini_section* current = nullptr;

	bool run();

private:
	bool at(char c) const { return p != end && *p == c; }
	bool at_comment() const { return at(';') || (at('/') && end - p >= 2 && p[1] == '/'); }
	void skip_blanks()
	{
		while (p != end && is_blank(*p))
			++p;
	}
	void skip_line()
	{
		while (p != end && *p != '\n')
			++p;
	}
	void end_line();
	void garbage();
	std::string read_name();
	bool read_section_header();
	void read_parents();
	void read_item();
	bool read_directive();
	bool include(const std::string& path);
};

bool xr_ini_file::parser::run()
{
	for (;;) {
		skip_blanks();
		if (p == end)
			return true;
		if (*p == '\n') {
			// The one place a line feed is consumed. skip_line stops in front of it, so the line
			// count stays right whichever way a line ended.
			++p;
			++line;
			continue;
		}
		if (at_comment()) {
			skip_line();
			continue;
		}
		if (*p == '[') {
			if (!read_section_header())
				return false;
		} else if (is_name_char(*p)) {
			// Has no result to check: an item is stored, or its lack of a section is fatal.
			read_item();
		} else if (*p == '#' && !current) {
			if (!read_directive())
				return false;
		} else {
			garbage();
			continue;
		}
		end_line();
	}
}

void xr_ini_file::parser::end_line()
{
	skip_blanks();
	if (p != end && *p != '\n' && !at_comment())
		garbage();
	skip_line();
}

void xr_ini_file::parser::garbage()
{
	log_msg("ignoring trailing garbage at %s:%u", name.c_str(), line);
	skip_line();
}

std::string xr_ini_file::parser::read_name()
{
	const char* start = p;
	while (p != end && is_name_char(*p)) {
		// Tested before a character is taken: a name of 255 passes, and the 256th name character
		// is fatal.
		if (size_t(p - start) == k_max_name) {
			log_msg("a name longer than %zu characters at %s:%u", k_max_name, name.c_str(), line);
			report_fatal_at(k_unexpected_code_path, k_name_too_long);
		}
		++p;
	}
	return std::string(start, p);
}

bool xr_ini_file::parser::read_section_header()
{
	++p;
	skip_blanks();
	std::string section_name = read_name();
	skip_blanks();
	if (section_name.empty() || !at(']')) {
		log_msg("bad section header at %s:%u", name.c_str(), line);
		return false;
	}
	++p;
	auto& sections = ini.sections_;
	auto it = std::lower_bound(sections.begin(), sections.end(), section_name, lower_less_section);
	// Sections from includes sit in the same list, so a name used in two files is a duplicate too
	// and fails the whole parse.
	if (it != sections.end() && xr_stricmp((*it)->name(), section_name) == 0) {
		log_msg("duplicate section %s at %s:%u", section_name.c_str(), name.c_str(), line);
		return false;
	}
	// The position from the search keeps the list sorted. The sections are held by pointer, so
	// inserting moves none of them and the parent links stay good.
	current = sections.insert(it, std::make_unique<xr_ini_section>(std::move(section_name)))->get();
	current->line_ = line;
	// sections_ is ordered by name; this list alone keeps the order of the text.
	ini.text_order_.push_back(current);
	skip_blanks();
	if (at(':')) {
		++p;
		read_parents();
	}
	return true;
}

void xr_ini_file::parser::read_parents()
{
	for (;;) {
		skip_blanks();
		std::string parent_name = read_name();
		skip_blanks();
		const xr_ini_section* parent = ini.find_section_or_null(parent_name);
		// Only sections already read can be found. An unknown name, or the empty one after a
		// trailing comma, drops the rest of the line but keeps the parents linked so far, and the
		// parse goes on.
		if (!parent) {
			log_msg("bad section reference '%s' at %s:%u", parent_name.c_str(), name.c_str(), line);
			skip_line();
			return;
		}
		// A section naming itself has nothing to gain from its own items.
		if (parent != current)
			current->inherit(*parent);
		if (!at(','))
			return;
		++p;
	}
}

void xr_ini_file::parser::read_item()
{
	if (!current) {
		log_msg("item without section at %s:%u", name.c_str(), line);
		report_fatal_at(k_unexpected_code_path, k_item_without_section);
	}
	const char* key_start = p;
	// Blanks inside a key are kept, so "my key = 1" sets "my key". A line without '=' stores the
	// key with an empty value.
	while (p != end && *p != '=' && *p != ';' && *p != '\r' && *p != '\n')
		++p;
	std::string_view key = trim_right(key_start, p);
	std::string_view value;
	if (at('=')) {
		++p;
		skip_blanks();
		const char* value_start = p;
		// "//" does not end a value, but '#' does: "a = 1 # note" stores "1", and end_line then
		// logs the rest as garbage.
		while (p != end && *p != ';' && *p != '#' && *p != '\r' && *p != '\n')
			++p;
		value = trim_right(value_start, p);
	}
	current->set_value(key, value, line);
}

bool xr_ini_file::parser::read_directive()
{
	++p;
	const char* word_start = p;
	while (p != end && is_name_char(*p))
		++p;
	std::string word(word_start, p);
	skip_blanks();
	// The word is compared with its case, so "#Include" is refused.
	if (word != "include" || !at('"')) {
		log_msg("bad directive %s at %s:%u", word.c_str(), name.c_str(), line);
		return false;
	}
	++p;
	std::string include_name = read_name();
	if (include_name.empty() || !at('"')) {
		log_msg("bad include at %s:%u", name.c_str(), line);
		return false;
	}
	++p;
	// The path is taken from the folder of the including text, not from that of the outermost one.
	return include(folder + include_name);
}

bool xr_ini_file::parser::include(const std::string& path)
{
	std::string key = path_key(path);
	// The list already holds the outermost text, so that one counts towards the depth. A cycle and
	// a file that cannot be opened end alike, with no reader and a failed parse.
	bool cycle = open_files.size() >= k_max_include_depth ||
		std::find(open_files.begin(), open_files.end(), key) != open_files.end();
	std::unique_ptr<xr_reader> reader;
	if (!cycle && open)
		reader = open(path);
	if (!reader) {
		log_msg("can't include %s", path.c_str());
		return false;
	}
	const char* text = reinterpret_cast<const char*>(reader->data());
	// The nested parser reads straight from the reader's bytes, so the reader must live until it
	// returns; names and values are copied into strings.
	if (!ini.parse_nested(text, text + reader->size(), path, open_files, open)) {
		log_msg("can't parse %s", path.c_str());
		return false;
	}
	return true;
}

bool xr_ini_file::parse_file(const std::string& path, const ltx_file_opener& open)
{
	std::unique_ptr<xr_reader> reader = open(path);
	if (!reader)
		return false;
	const char* text = reinterpret_cast<const char*>(reader->data());
	if (!parse(text, text + reader->size(), path, open)) {
		// parse itself leaves the sections read before the error in place; here they are dropped,
		// so a failed file gives nothing.
		clear();
		return false;
	}
	return true;
}

bool xr_ini_file::parse(const char* text, const char* text_end, std::string_view file_name, const ltx_file_opener& open)
{
	assert(text <= text_end);
	std::vector<std::string> open_files;
	return parse_nested(text, text_end, file_name, open_files, open);
}

bool xr_ini_file::parse_nested(const char* text, const char* text_end, std::string_view file_name,
	std::vector<std::string>& open_files, const ltx_file_opener& open)
{
	// "Config\System.ltx" splits into the folder "Config\" for includes and the name "system.ltx"
	// for messages.
	size_t split = name_start(file_name);
	// The folder keeps its case: the file system tells "Config" from "config".
	parser state{*this, open_files, open, skip_byte_order_mark(text, text_end), text_end, lower_copy(file_name.substr(split)),
		std::string(file_name.substr(0, split))};
	open_files.push_back(path_key(file_name));
	bool ok = state.run();
	// Taken off once read, so the same file included twice in a row is no cycle, though a section
	// it defines would then be a duplicate.
	open_files.pop_back();
	return ok;
}

const xr_ini_section* xr_ini_file::find_section_or_null(std::string_view name) const
{
	auto it = std::lower_bound(sections_.begin(), sections_.end(), name, lower_less_section);
	return it != sections_.end() && xr_stricmp((*it)->name(), name) == 0 ? it->get() : nullptr;
}

const xr_ini_section& xr_ini_file::find_section(std::string_view name) const
{
	const xr_ini_section* section = find_section_or_null(name);
	if (!section) {
		log_msg("can't find section %s", std::string(name).c_str());
		report_fatal_at(k_unexpected_code_path, k_no_section);
	}
	return *section;
}

const std::string& xr_ini_file::get_value(std::string_view section, std::string_view key) const
{
	// A missing section is already fatal inside find_section, with a site of its own; a missing
	// item is reported below.
	const std::string* value = find_section(section).find_value(key);
	if (!value) {
		log_msg("can't find item %s in section %s", std::string(key).c_str(), std::string(section).c_str());
		report_fatal_at(k_unexpected_code_path, k_no_item);
	}
	return *value;
}

bool xr_ini_file::read_bool(std::string_view section, std::string_view key) const
{
	const std::string& value = get_value(section, key);
	// Anything else reads as false, be it "0", an empty value or a misspelled word; a missing item
	// is fatal, not false.
	return xr_stricmp(value, "true") == 0 || xr_stricmp(value, "on") == 0 || xr_stricmp(value, "yes") == 0 ||
		value == "1";
}
