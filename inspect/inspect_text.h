#pragma once

#include <string>
#include <string_view>

#include "core/xr_types.h"

// Text as a JSON string literal, quotes included: quote, backslash and control characters escaped.
std::string json_string(std::string_view text);
// Text for SVG character data and attribute values.
std::string xml_escape(std::string_view text);
// A number in six significant digits, as the reports print them.
std::string number(double v);
// "(x, y, z)".
std::string point_text(const vec3f& p);
// A JSON number; null for infinity and NaN, which JSON lacks (damaged boxes may hold them).
std::string json_number(double v);
// "[x, y, z]".
std::string point_json(const vec3f& p);
