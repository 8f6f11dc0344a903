#pragma once

#include <string>
#include <vector>

#include "terrastitch/world_plan.h"
#include "terrastitch/world_steps.h"

// What a world's run takes besides its plan: the console's quiet, -strict, and the warnings said
// while its options were read.
struct world_options {
	bool quiet = false;
	bool strict = false;
	std::vector<std::string> warnings;
};

// Merges the plan's levels in one run into plan.out, as the chain of pair merges would (the root
// first, every other level stitched against each level before it), staged and swapped in as a
// pair merge is. The exit status.
int merge_world(const world_plan& plan, const world_options& options);

// The stitch links the merge of the plan makes, worked out by the merge's own level.ai step
// without writing anything: index i for level i (0, the root's, empty), the earlier levels its
// seams touch. The file system must be initialized.
std::vector<std::vector<seam_link>> world_seam_links(const world_plan& plan);

// A world on the command line, for tests and scripts: -world <root>,<level>,... with
// -world_shift "<x>,<y>,<z>;..." for each level after the root, beside -out, -ai, -remove_fake,
// -quiet and -strict.
bool is_world_command(int argc, const char* const* argv);
int run_world_command(int argc, const char* const* argv);
