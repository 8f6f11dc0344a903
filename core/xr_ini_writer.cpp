#include "core/xr_ini_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/xr_log.h"

namespace {
constexpr size_t k_max_section_name = 1023;
}

void xr_ini_writer::open_section(const char* format, ...)
{
	char name[k_max_section_name + 1];
	va_list args;
	va_start(args, format);
	int n = std::vsnprintf(name, sizeof(name), format, args);
	va_end(args);
	// Nothing is pushed for an empty name, so it must not be paired with a close_section().
	if (n <= 0)
		return;
	// Opening "a" and then "b" writes [a] and [a_b].
	std::string full = open_sections_.empty() ? std::string(name) : open_sections_.back() + "_" + name;
	write_raw("[", 1);
	write_raw(full.data(), full.size());
	write_raw("]\n", 2);
	open_sections_.push_back(std::move(full));
}

void xr_ini_writer::close_section()
{
	if (open_sections_.empty()) {
		log_msg("couldn't close section, because %s was open", "none");
		return;
	}
	// Closing writes no text, so an outer section's items must be written before its nested
	// sections.
	open_sections_.pop_back();
}

void xr_ini_writer::write_item(const std::string& key, const std::string& value)
{
	// The value goes around the format buffer, whose size is no limit of the text: a level's texture
	// name is copied whatever its length (up to a zero byte, as "%s" would).
	write_format("%9s%-34s = ", "", key.c_str());
	write_raw(value.c_str(), std::strlen(value.c_str()));
	write_raw("\n", 1);
}

void xr_ini_writer::write_item(const std::string& key, float a, float b, float c, float d)
{
	write_format("%9s%-34s = %f, %f, %f, %f\n", "", key.c_str(), a, b, c, d);
}
