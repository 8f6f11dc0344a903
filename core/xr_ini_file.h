#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_reader.h"

// Case-insensitive ASCII ordering (letters compare as lower case, bytes as unsigned); independent
// of the locale.
int xr_stricmp(std::string_view a, std::string_view b);

struct xr_ini_item {
	std::string key;
	std::string value;
	// Where the value was last set in its text, for messages (0 for an item built otherwise).
	unsigned line = 0;
};

// Items are kept sorted by key, case-insensitively; keys keep the case they were first written in.
// A section refers to its parents instead of copying their items, so that memory follows the length
// of the text however long the inheritance chains; it reads as if the items had been copied: the
// first parent's, each later parent's values over them, then its own.
class xr_ini_section {
public:
	explicit xr_ini_section(std::string name) : name_(std::move(name)) {}

	const std::string& name() const { return name_; }
	// The line of the section's header in its text.
	unsigned line() const { return line_; }
	// Own and inherited items together, each key spelt as it was first inherited or written.
	std::vector<xr_ini_item> items() const;
	// The key's value, own or inherited; none when neither the section nor a parent has it.
	const std::string* find_value(std::string_view key) const;

private:
	friend class xr_ini_file;
	// An existing key keeps its place and spelling and takes the new value.
	void set_value(std::string_view key, std::string_view value, unsigned line = 0);
	void inherit(const xr_ini_section& parent);
	const xr_ini_item* find_own_item(std::string_view key) const;
	template <class visitor> void visit_by_precedence(visitor&& visit) const;

	std::string name_;
	unsigned line_ = 0;
	std::vector<xr_ini_item> items_;
	std::vector<const xr_ini_section*> parents_;
	// An ancestor may be reached along two paths: walks remember where they have been.
	bool shares_ancestors_ = false;
};

// A character of a section name, and the first of an item's key: letters, digits and "@$_-?:.\\".
bool is_ltx_name_char(char c);

// Where an LTX text starts: after a UTF-8 byte-order mark, which editors put at the front.
const char* skip_byte_order_mark(const char* text, const char* text_end);

// How an LTX file and its includes are read: the reader of the file at path, null when it cannot
// be opened (the caller's file system opens it).
using ltx_file_opener = std::function<std::unique_ptr<xr_reader>(const std::string& path)>;

// A parsed LTX text: sections sorted by name case-insensitively, with inheritance and includes.
class xr_ini_file {
public:
	// False when the file cannot be opened or does not parse; a failed parse leaves no sections.
	bool parse_file(const std::string& path, const ltx_file_opener& open);
	// The file name serves the messages and is the folder base of includes, which open reads (none
	// can be read without it); sections already present stay, so a failed parse may leave some
	// behind.
	bool parse(const char* text, const char* text_end, std::string_view file_name, const ltx_file_opener& open = {});
	void clear()
	{
		sections_.clear();
		text_order_.clear();
	}

	bool has_section(std::string_view name) const { return find_section_or_null(name) != nullptr; }
	// A missing section or item is fatal.
	const xr_ini_section& find_section(std::string_view name) const;
	const std::string& get_value(std::string_view section, std::string_view key) const;
	// "true", "on", "yes" in any case, or exactly "1".
	bool read_bool(std::string_view section, std::string_view key) const;

	const std::vector<std::unique_ptr<xr_ini_section>>& sections() const { return sections_; }
	// The sections in the order their headers came in the text (includes where they were included).
	const std::vector<const xr_ini_section*>& sections_in_text_order() const { return text_order_; }

	// Files open at once, the outermost included; a deeper include fails. Stops the include
	// cycles that comparing paths cannot see (a folder link makes every round's path longer).
	static constexpr size_t k_max_include_depth = 32;

private:
	struct parser;

	const xr_ini_section* find_section_or_null(std::string_view name) const;
	bool parse_nested(const char* text, const char* text_end, std::string_view file_name,
		std::vector<std::string>& open_files, const ltx_file_opener& open);

	std::vector<std::unique_ptr<xr_ini_section>> sections_;
	std::vector<const xr_ini_section*> text_order_;
};
