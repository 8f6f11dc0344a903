#pragma once

#include <string>
#include <vector>

#include "core/xr_writer.h"

// LTX text built in memory; a section opened inside another is named outer_inner.
class xr_ini_writer : public xr_memory_writer {
public:
	// printf-style name of at most 1023 characters; an empty name opens nothing.
	void open_section(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 2, 3)));
	void close_section();

	// Nine spaces, the key left-aligned in 34 columns, " = ", the value(s); a text value of any length.
	void write_item(const std::string& key, const std::string& value);
	void write_item(const std::string& key, float a, float b, float c, float d);

private:
	std::vector<std::string> open_sections_;
};
