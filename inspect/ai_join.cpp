#include "inspect/ai_join.h"

#include <cstdio>
#include <cstdlib>
#include <string>

ai_join join_in_memory(xr_level_ai parent, xr_level_ai child, const vec3f& shift)
{
	ai_join join;
	join.parent_nodes = uint32_t(parent.nodes.size());
	// The merge's default; the version decides how nodes are stored, not where they are linked.
	join_ai_grids(&parent, child, shift, k_ai_oldest_output_version);
	append_ai_map(parent, child, &join.stitches);
	join.merged = std::move(parent);
	return join;
}

size_t linked_stitches(const std::vector<ai_stitch>& stitches)
{
	size_t n = 0;
	for (const ai_stitch& s : stitches)
		n += s.to_child || s.to_parent;
	return n;
}

size_t two_way_stitches(const std::vector<ai_stitch>& stitches)
{
	size_t n = 0;
	for (const ai_stitch& s : stitches)
		n += s.to_child && s.to_parent;
	return n;
}

namespace {

// The shortest text that reads back as the same float.
std::string float_text(float v)
{
	char text[32];
	for (int digits = 6; digits <= 9; ++digits) {
		std::snprintf(text, sizeof(text), "%.*g", digits, double(v));
		if (shift_value(text) == v)
			break;
	}
	const std::string s = text;
	return s == "-0" ? "0" : s;
}

} // namespace

float shift_value(const std::string& text) { return float(std::atof(text.c_str())); }

std::string shift_options(const vec3f& shift)
{
	return "-x " + float_text(shift.x) + " -y " + float_text(shift.y) + " -z " + float_text(shift.z);
}
