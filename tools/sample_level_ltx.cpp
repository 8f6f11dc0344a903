/*
 * Builds the level.ltx text in memory with CR LF line ends.
 */
#include "tools/sample_level_ltx.h"

#include <cstdio>

std::string make_sample_level_ltx(const std::string& texture, const bbox3f& box)
{
	// Large enough for any finite floats: %f needs at most 47 characters each, so 194 with
	// separators.
	char rect[256];
	std::snprintf(rect, sizeof(rect), "%f, %f, %f, %f", double(box.min.x), double(box.min.z), double(box.max.x),
		double(box.max.z));
	return "; level settings\r\n"
		"[level_map]\r\n"
		"bound_rect = " + std::string(rect) + "\r\n"
		"texture = " + texture + "\r\n"
		"\r\n"
		"[level_notes]\r\n"
		"author = sample generator ; dropped by a merge\r\n";
}
