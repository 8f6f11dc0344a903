#pragma once

#include <string>
#include <string_view>

// Text as a JSON string literal, quotes included: quote, backslash and control characters escaped.
std::string json_string(std::string_view text);
// Text for SVG character data and attribute values.
std::string xml_escape(std::string_view text);
