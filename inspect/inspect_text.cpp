#include "inspect/inspect_text.h"

#include <cmath>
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

std::string number(double v)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%.6g", v);
	return text;
}

namespace {

// The three components in brackets; appended one by one (GCC 12 warns falsely on literal + temporary).
template <class F> std::string point_with(const vec3f& p, const char* open, const char* close, F&& format)
{
	std::string s = open;
	s += format(p.x);
	s += ", ";
	s += format(p.y);
	s += ", ";
	s += format(p.z);
	s += close;
	return s;
}

} // namespace

std::string point_text(const vec3f& p) { return point_with(p, "(", ")", number); }
std::string json_number(double v) { return std::isfinite(v) ? number(v) : "null"; }
std::string point_json(const vec3f& p) { return point_with(p, "[", "]", json_number); }
