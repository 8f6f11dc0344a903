#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspect/level_checks.h"
#include "inspect/level_summary.h"
#include "inspect/map_svg.h"

// Everything one run of the inspector found, for either output form.
struct inspect_report {
	std::string folder;
	std::vector<file_summary> files;
	std::vector<check_outcome> checks;
	// Set when a map was written.
	std::optional<std::string> map_file;
	map_svg_counts map_counts;
	// The map told the parent's nodes from the child's.
	bool map_has_parent = false;
};

bool all_checks_hold(const std::vector<check_outcome>& checks);
// One line per file, one per check, a closing count.
std::string format_text(const inspect_report& report);
// One JSON object: folder, files, checks, passed and, when written, map.
std::string format_json(const inspect_report& report);
