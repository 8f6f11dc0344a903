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

// Items are kept sorted by key, case-insensitively; keys keep the case they were written in.
class xr_ini_section {
public:
	explicit xr_ini_section(std::string name) : name_(std::move(name)) {}

	const std::string& name() const { return name_; }
	const std::vector<xr_ini_item>& items() const { return items_; }
	// None when the section has no such key.
	const xr_ini_item* find_item(std::string_view key) const;

private:
	friend class xr_ini_file;
	// An existing key keeps its place and spelling and takes the new value.
	void set_value(std::string_view key, std::string_view value);
	void inherit(const xr_ini_section& parent);

	std::string name_;
	std::vector<xr_ini_item> items_;
};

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
