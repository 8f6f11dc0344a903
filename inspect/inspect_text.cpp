/*
 * Escapes text byte by byte for the two output formats, JSON strings and XML.
 */
#include "inspect/inspect_text.h"

#include <cstdio>

std::string json_string(std::string_view text)
{
	std::string out = "\"";
	for (char c : text) {
		switch (c) {
		case '"': out += "\\\""; break;
		case '\\': out += "\\\\"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		case '\t': out += "\\t"; break;
		case '\b': out += "\\b"; break;
		case '\f': out += "\\f"; break;
		default:
			// Bytes above ASCII are taken as Latin-1, so the output is valid JSON whatever the names hold.
			if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
				char code[8];
				std::snprintf(code, sizeof(code), "\\u%04x", unsigned(static_cast<unsigned char>(c)));
				out += code;
			} else {
				out += c;
			}
		}
	}
	out += '"';
	return out;
}

std::string xml_escape(std::string_view text)
{
	std::string out;
	for (char c : text) {
		// Replacements go to out and are not read again, so their own '&' isn't escaped twice.
		switch (c) {
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '&': out += "&amp;"; break;
		case '"': out += "&quot;"; break;
		case '\'': out += "&apos;"; break;
		default: out += c;
		}
	}
	return out;
}
