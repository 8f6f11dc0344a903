/*
 * Turns a finished inspect_report into the text or the JSON that the inspector prints. Both forms
 * walk the same files, checks and optional map counts, and return one string without writing
 * anything themselves. They share the rule of all_checks_hold, by which the exit status is chosen
 * too, so the JSON's passed value and the status agree.
 */
#include "inspect/inspect_report.h"

#include <cmath>
#include <cstdio>

#include "inspect/inspect_text.h"

namespace {

// The words all have four letters, which keeps the check names in one column.
const char* status_word(check_status s)
{
	switch (s) {
	case check_status::passed: return "pass";
	case check_status::failed: return "FAIL";
	case check_status::skipped: return "skip";
	}
	// Reached only by a value outside the enum; each named status returns above.
	return "?";
}

const char* status_json(check_status s)
{
	switch (s) {
	case check_status::passed: return "passed";
	case check_status::failed: return "failed";
	case check_status::skipped: return "skipped";
	}
	return "?";
}

// Fills up with spaces but never cuts: a name longer than the width stays whole and pushes the
// rest of its line to the right.
std::string pad(std::string s, size_t width)
{
	if (s.size() < width)
		s.append(width - s.size(), ' ');
	return s;
}

} // namespace

// A skipped check does not count against the level, and an empty list holds.
bool all_checks_hold(const std::vector<check_outcome>& checks)
{
	for (const check_outcome& c : checks)
		if (c.result.status == check_status::failed)
			return false;
	return true;
}

std::string format_text(const inspect_report& report)
{
	std::string out = "level folder " + report.folder + "\n";
	for (const file_summary& f : report.files) {
		std::string version = "-";
		if (f.version) {
			version = "v";
			version += std::to_string(*f.version);
		}
		std::string line = "  ";
		// Two spaces, 18 for the name and 5 for the version put the counts at the 26th character
		// of the line.
		line += pad(f.file, 18);
		line += pad(version, 5);
		std::string counts;
		// Counts are joined by commas and the note follows after a semicolon, as in "3 sectors, 2
		// portals; note"; a note without counts stands alone.
		for (const auto& [name, count] : f.counts)
			counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + name;
		if (!f.note.empty())
			counts += (counts.empty() ? "" : "; ") + f.note;
		line += counts;
		if (f.box)
			line += "; box " + point_text(f.box->min) + " .. " + point_text(f.box->max);
		out += line + "\n";
	}
	size_t failed = 0, skipped = 0;
	out += "checks\n";
	for (const check_outcome& c : report.checks) {
		out += std::string("  ") + status_word(c.result.status) + "  " + c.check->name + ": " + c.check->description;
		if (!c.result.detail.empty())
			out += " -- " + c.result.detail;
		out += "\n";
		// Adds one when the comparison is true. A check has one status, so the subtraction below
		// cannot go under zero: 21 checks with 1 failed and 2 skipped leave 18 passed.
		failed += c.result.status == check_status::failed;
		skipped += c.result.status == check_status::skipped;
	}
	out += std::to_string(report.checks.size()) + " checks: " + std::to_string(report.checks.size() - failed - skipped) +
		" passed, " + std::to_string(failed) + " failed, " + std::to_string(skipped) + " skipped\n";
	if (report.map_file) {
		const map_svg_counts& m = report.map_counts;
		out += "map written to " + *report.map_file + ": " + std::to_string(m.parent_nodes + m.child_nodes) + " nodes";
		// The child's share and the stitch links mean something only when a parent was given;
		// otherwise just the totals are printed.
		if (report.map_has_parent)
			out += " (" + std::to_string(m.child_nodes) + " from the child)";
		out += ", " + std::to_string(m.parent_links + m.child_links + m.stitch_links) + " links";
		if (report.map_has_parent)
			out += " (" + std::to_string(m.stitch_links) + " stitch links)";
		out += "\n";
	}
	return out;
}

std::string format_json(const inspect_report& report)
{
	// Names and paths go through json_string, because a backslash in a Windows path would
	// otherwise break the JSON.
	std::string out = "{\n  \"folder\": " + json_string(report.folder) + ",\n  \"files\": [";
	for (size_t i = 0; i < report.files.size(); ++i) {
		const file_summary& f = report.files[i];
		// The comma goes before every element but the first, so none trails at the end and an
		// empty list stays valid.
		out += i ? ",\n    {" : "\n    {";
		// An unknown version, like a missing box below, is written as null, so that each file has
		// the same keys.
		out += "\"file\": " + json_string(f.file) + ", \"version\": " + (f.version ? std::to_string(*f.version) : "null");
		out += ", \"counts\": {";
		for (size_t k = 0; k < f.counts.size(); ++k)
			out += (k ? ", " : "") + json_string(f.counts[k].first) + ": " + std::to_string(f.counts[k].second);
		out += "}, \"box\": ";
		out += f.box ? "{\"min\": " + point_json(f.box->min) + ", \"max\": " + point_json(f.box->max) + "}" : "null";
		out += ", \"note\": " + json_string(f.note) + "}";
	}
	out += "\n  ],\n  \"checks\": [";
	for (size_t i = 0; i < report.checks.size(); ++i) {
		const check_outcome& c = report.checks[i];
		out += i ? ",\n    {" : "\n    {";
		out += "\"name\": " + json_string(c.check->name) + ", \"description\": " + json_string(c.check->description) +
			", \"status\": \"" + status_json(c.result.status) + "\", \"detail\": " + json_string(c.result.detail) + "}";
	}
	out += "\n  ],\n  \"passed\": ";
	out += all_checks_hold(report.checks) ? "true" : "false";
	// The map key is left out altogether when no map was written.
	if (report.map_file) {
		const map_svg_counts& m = report.map_counts;
		out += ",\n  \"map\": {\"file\": " + json_string(*report.map_file) +
			", \"parent_nodes\": " + std::to_string(m.parent_nodes) + ", \"child_nodes\": " + std::to_string(m.child_nodes) +
			", \"parent_links\": " + std::to_string(m.parent_links) + ", \"child_links\": " + std::to_string(m.child_links) +
			", \"stitch_links\": " + std::to_string(m.stitch_links) + "}";
	}
	out += "\n}\n";
	return out;
}
