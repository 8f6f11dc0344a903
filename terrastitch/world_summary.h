#pragma once

#include <string>
#include <utility>
#include <vector>

#include "merge/merge_step.h"
#include "terrastitch/world_plan.h"
#include "terrastitch/world_steps.h"

// What a world's run did, printed before "done!": every level and its shift and AI nodes, every
// seam's stitch links, the files' fates and the counts of the pair merge's summary.
struct world_summary {
	const world_plan* plan = nullptr;
	std::vector<std::string> level_paths;
	std::string out_path;
	bool strict = false;
	std::vector<std::pair<std::string, file_fate>> files;
	std::vector<std::vector<seam_link>> seams;
	std::vector<uint64_t> ai_nodes;
	step_facts facts;

	void add(const char* file_name, const world_step_report& report);
	void print() const;
};
