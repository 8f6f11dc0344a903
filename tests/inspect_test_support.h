/*
 * Runs the inspector binary inside a chosen folder and turns JSON text into a tree of json_value
 * nodes that a test can walk by key and index. parse_json builds a json_parser for one call; value
 * recurses for the members of objects and the items of arrays, while string, word and take handle
 * the smaller pieces. They share one position in the text, and a false from a nested call travels
 * straight up to the caller.
 */
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tool_runner.h"

inline tool_run run_terrastitch_inspect(const std::filesystem::path& folder, const std::vector<std::string>& args)
{
	return run_tool(TERRASTITCH_INSPECT_BINARY, folder, args);
}

// A parsed JSON value: enough of the language to check the inspector's output by its structure.
struct json_value {
	// The default matters: value leaves type alone on a null, so the node it fills has to be a
	// fresh one.
	enum class kind { null, boolean, number, string, array, object } type = kind::null;
	bool boolean = false;
	double number = 0;
	std::string text;
	std::vector<json_value> items;
	std::map<std::string, json_value> members;

	bool has(const std::string& key) const { return type == kind::object && members.count(key) != 0; }
	// Throws std::out_of_range for an absent key, and for a node that is no object, since its
	// members are empty; ask has first when a key is optional.
	const json_value& operator[](const std::string& key) const { return members.at(key); }
};

// A strict reader of one JSON document; ok is false at the first thing that is not JSON.
class json_parser {
public:
	explicit json_parser(std::string_view text) : text_(text) {}

	bool parse(json_value& out)
	{
		if (!value(out))
			return false;
		skip_space();
		// The document has to fill the text: "1 " passes, "1 2" stops at the 2 and fails.
		return pos_ == text_.size();
	}

private:
	void skip_space()
	{
		while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
			++pos_;
	}
	bool take(char c)
	{
		skip_space();
		if (pos_ < text_.size() && text_[pos_] == c) {
			++pos_;
			return true;
		}
		return false;
	}
	// Leaves the position unchanged on a mismatch, so value can try one word after another.
	bool word(std::string_view w)
	{
		if (text_.substr(pos_, w.size()) != w)
			return false;
		pos_ += w.size();
		return true;
	}
	bool string(std::string& out)
	{
		if (!take('"'))
			return false;
		while (pos_ < text_.size()) {
			char c = text_[pos_++];
			if (c == '"')
				return true;
			if (static_cast<unsigned char>(c) < 0x20)
				return false;
			if (c != '\\') {
				out += c;
				continue;
			}
			if (pos_ >= text_.size())
				return false;
			char e = text_[pos_++];
			switch (e) {
			case '"': case '\\': case '/': out += e; break;
			case 'n': out += '\n'; break;
			case 'r': out += '\r'; break;
			case 't': out += '\t'; break;
			case 'b': out += '\b'; break;
			case 'f': out += '\f'; break;
			case 'u': {
				if (pos_ + 4 > text_.size())
					return false;
				const std::string hex(text_.substr(pos_, 4));
				for (char h : hex)
					if (!std::isxdigit(static_cast<unsigned char>(h)))
						return false;
				out += char(std::strtoul(hex.c_str(), nullptr, 16));
				pos_ += 4;
				break;
			}
			default: return false;
			}
		}
		return false;
	}
	bool value(json_value& out)
	{
		skip_space();
		if (pos_ >= text_.size())
			return false;
		const char c = text_[pos_];
		if (c == '{') {
			out.type = json_value::kind::object;
			++pos_;
			// An empty object ends here; inside the loop a comma must be followed by a key, so
			// {"a":1,} fails.
			if (take('}'))
				return true;
			do {
				std::string key;
				json_value member;
				skip_space();
				// A repeated key fails the parse instead of silently keeping one of its values.
				if (!string(key) || !take(':') || !value(member) || out.members.count(key))
					return false;
				out.members.emplace(std::move(key), std::move(member));
			} while (take(','));
			return take('}');
		}
		if (c == '[') {
			out.type = json_value::kind::array;
			++pos_;
			if (take(']'))
				return true;
			do {
				json_value item;
				if (!value(item))
					return false;
				out.items.push_back(std::move(item));
			} while (take(','));
			return take(']');
		}
		if (c == '"') {
			out.type = json_value::kind::string;
			return string(out.text);
		}
		if (word("true") || word("false")) {
			out.type = json_value::kind::boolean;
			// c was read before word moved the position, so it still tells true from false.
			out.boolean = c == 't';
			return true;
		}
		if (word("null"))
			return true;
		const size_t start = pos_;
		if (pos_ < text_.size() && text_[pos_] == '-')
			++pos_;
		if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
			return false;
		while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
			std::string_view(".eE+-").find(text_[pos_]) != std::string_view::npos))
			++pos_;
		out.type = json_value::kind::number;
		// strtod needs a terminating NUL, which a view does not promise, hence the copy.
		out.number = std::strtod(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr);
		return true;
	}

	std::string_view text_;
	size_t pos_ = 0;
};

inline bool parse_json(std::string_view text, json_value& out) { return json_parser(text).parse(out); }
