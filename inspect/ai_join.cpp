/*
 * Joins two AI maps in memory and words the result for the inspect commands, and converts shifts
 * between option text and floats. The maps come from require_level_ai and pass by value through
 * join_in_memory, whose stitch list then feeds the counting, text and JSON functions. Both
 * directions of shift conversion go through shift_value, which keeps a printed shift equal to the
 * one used.
 */
#include "inspect/ai_join.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/xr_file_system.h"
#include "inspect/level_files.h"
#include "inspect/level_location.h"
#include "merge/shift_option.h"

ai_join join_in_memory(xr_level_ai parent, xr_level_ai child, const vec3f& shift)
{
	ai_join join;
	// Counted before the join, because parent itself becomes the merged map.
	join.parent_nodes = uint32_t(parent.nodes.size());
	// The merge's default; the version decides how nodes are stored, not where they are linked.
	join.facts = join_ai_grids(&parent, child, shift, k_ai_oldest_output_version);
	join.facts += append_ai_map(parent, child, &join.stitches);
	join.merged = std::move(parent);
	return join;
}

size_t linked_stitches(const std::vector<ai_stitch>& stitches)
{
	size_t n = 0;
	// A pair linked both ways still adds one here, since the two flags are combined before adding.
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
	// Nine significant digits are enough for any finite float, so the loop ends with an exact
	// text. 16777216 fails at 6 and 7 digits (1.67772e+07, 1.677722e+07) and passes at 8.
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

float shift_option(const std::string& name, const std::string& text)
{
	// The shifts the merge refuses are refused alike, with its words.
	if (std::string refusal = check_shift(name, text.c_str()); !refusal.empty())
		throw inspect_stop{std::move(refusal), false, k_exit_failed};
	char* end = nullptr;
	const double v = std::strtod(text.c_str(), &end);
	// Empty text needs its own test, as strtod then stops at the terminator just as after a full
	// number. The finite test turns away inf and nan, which strtod accepts whole.
	if (text.empty() || *end || !std::isfinite(v))
		throw inspect_stop{name + " " + text + ": give a number", true};
	return shift_value(text);
}

std::string shift_options(const vec3f& shift)
{
	return "-x " + float_text(shift.x) + " -y " + float_text(shift.y) + " -z " + float_text(shift.z);
}

xr_level_ai require_level_ai(const std::string& alias, const char* which)
{
	auto ai = load_level_ai(alias);
	if (!ai)
		throw inspect_stop{std::string("the ") + which + " level has no level.ai in " +
			xr_file_system::instance().find_alias(alias)->path};
	return std::move(*ai);
}

std::string stitch_text(const std::vector<ai_stitch>& stitches)
{
	// Pairs linked both ways are a subset of the linked ones, so the difference is the one-way
	// count: 16 linked with 10 both ways leaves 6. Pairs without a link show only in the total.
	const size_t linked = linked_stitches(stitches), both = two_way_stitches(stitches);
	return std::to_string(linked) + " (" + std::to_string(both) + " both ways, " + std::to_string(linked - both) +
		" one way) from " + std::to_string(stitches.size()) + " pairs of border nodes in reach";
}

std::string stitch_json(const std::vector<ai_stitch>& stitches, bool links)
{
	const size_t linked = linked_stitches(stitches), both = two_way_stitches(stitches);
	std::string out = "\"stitch_pairs\": " + std::to_string(stitches.size()) + ", \"stitch_links\": " +
		std::to_string(linked) + ", \"both_ways\": " + std::to_string(both) + ", \"one_way\": " +
		std::to_string(linked - both);
	if (!links)
		return out;
	out += ", \"links\": [";
	for (size_t i = 0; i < stitches.size(); ++i) {
		const ai_stitch& s = stitches[i];
		out += i ? ", [" : "[";
		out += std::to_string(s.parent_node) + ", " + std::to_string(s.child_node) + ", " +
			(s.to_child ? "true" : "false") + ", " + (s.to_parent ? "true" : "false") + "]";
	}
	return out + "]";
}
