#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/xr_types.h"

// One level of a world, with the shift its plan resolved to (the root's is zero).
struct planned_level {
	std::string name;
	vec3f shift;
	// The line of its section in the plan, for messages.
	unsigned line = 0;
};

// A world as its plan describes it, every placement resolved: the levels in merge order, the
// first the root, and the run's settings.
struct world_plan {
	// The plan's file as the command line named it (empty for a plan made otherwise).
	std::string file;
	std::string out;
	uint32_t ai_version = 8;
	bool remove_fake = false;
	std::vector<planned_level> levels;
};
