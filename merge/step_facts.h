#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/xr_types.h"

// What a step's process or merge learnt on the way, handed back by value for the closing summary.
// A format that learns nothing returns void from its process and merge.
struct step_facts {
	uint64_t parent_ai_nodes = 0;
	uint64_t child_ai_nodes = 0;
	uint64_t stitch_links = 0;
	// Child AI nodes on the cell of a parent node, at most the stitch distance apart in height.
	uint64_t child_ai_nodes_on_parent = 0;
	uint64_t fake_faces_removed = 0;
	uint64_t textures_copied = 0;
	uint64_t meshes_copied = 0;
	// Warnings given: "warning: " lines printed, and the files left out whose lines the run's limit
	// held back (counted by one line after the steps).
	unsigned warnings = 0;
	// Files a level's data names that its folder lacks: lines printed, and those held back.
	unsigned left_out_shown = 0;
	unsigned left_out_held_back = 0;
	// The text after "warning: " of each line warn printed, in order; other counted lines have none.
	std::vector<std::string> warning_lines;

	step_facts& operator+=(const step_facts& other);
};

// Prints "warning: " followed by the message, where the fact is known, and counts it.
void warn(step_facts& facts, const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 2, 3)));
