#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Case-insensitive ASCII ordering (letters compare as lower case, bytes as unsigned); independent
// of the locale.
int xr_stricmp(std::string_view a, std::string_view b);

struct xr_ini_item {
	std::string key;
	std::string value;
};

// Items are kept sorted by key, case-insensitively; keys keep the case they were first written in.
// A section refers to its first parent instead of copying that parent's items (a later parent's are
// copied over them), so a file of long inheritance chains takes memory in proportion to its text.
class xr_ini_section {
public:
	explicit xr_ini_section(std::string name) : name_(std::move(name)) {}

	const std::string& name() const { return name_; }
	// Own and inherited items together.
	std::vector<xr_ini_item> items() const;
	// None when neither the section nor what it inherits has the key.
	const xr_ini_item* find_item(std::string_view key) const;

private:
	friend class xr_ini_file;
	// An existing key keeps its place and spelling (an inherited one included) and takes the new value.
	void set_value(std::string_view key, std::string_view value);
	void inherit(const xr_ini_section& parent);
	const xr_ini_item* find_own_item(std::string_view key) const;

	std::string name_;
	// What the section adds to or changes in its base's items; each key spelt as the base spells it.
	std::vector<xr_ini_item> items_;
	const xr_ini_section* base_ = nullptr;
};

// Where an LTX text starts: after a UTF-8 byte-order mark, which editors put at the front.
const char* skip_byte_order_mark(const char* text, const char* text_end);

// A parsed LTX text: sections sorted by name case-insensitively, with inheritance and includes.
class xr_ini_file {
public:
	// False when the file cannot be opened or does not parse; a failed parse leaves no sections.
	bool parse_file(const std::string& path);
	// The file name serves the messages and is the folder base of includes; sections already
	// present stay, so a failed parse may leave some behind.
	bool parse(const char* text, const char* text_end, std::string_view file_name);
	void clear() { sections_.clear(); }

	bool has_section(std::string_view name) const { return find_section_or_null(name) != nullptr; }
	// A missing section or item is fatal.
	const xr_ini_section& find_section(std::string_view name) const;
	const std::string& get_value(std::string_view section, std::string_view key) const;
	// "true", "on", "yes" in any case, or exactly "1".
	bool read_bool(std::string_view section, std::string_view key) const;

	const std::vector<std::unique_ptr<xr_ini_section>>& sections() const { return sections_; }

	// Files open at once, the outermost included; a deeper include fails. Stops the include
	// cycles that comparing paths cannot see (a folder link makes every round's path longer).
	static constexpr size_t k_max_include_depth = 32;

private:
	struct parser;

	const xr_ini_section* find_section_or_null(std::string_view name) const;
	bool parse_nested(const char* text, const char* text_end, std::string_view file_name,
		std::vector<std::string>& open_files);

	std::vector<std::unique_ptr<xr_ini_section>> sections_;
};
