#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/xr_types.h"
#include "merge/merge_step.h"

// How the summary names a file's fate: "merged", "parent's copied", ...
const char* fate_text(file_fate fate);

// The summary's last lines: every warning the run said, numbered.
void print_warnings_said();

// What the run did, gathered from the values the start and the steps hand back, printed before
// "done!".
struct merge_summary {
	std::string parent_name;
	std::string child_name;
	std::string parent_path;
	std::string child_path;
	std::string out_path;
	vec3f shift;
	// -strict: a warning keeps the merged level from -out.
	bool strict = false;
	std::vector<std::pair<std::string, file_fate>> files;
	step_facts facts;

	void add(const char* file_name, const step_report& report);
	void print() const;
};
