#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "inspect/ai_join.h"
#include "inspect/collision_footprint.h"
#include "inspect/plan_resolution.h"
#include "terrastitch/world_merge.h"

// The stitch links between a level and one placed before it whose border nodes it reaches.
struct plan_seam {
	size_t level = 0;
	size_t against = 0;
	// Every pair of border nodes within the stitch distance, in the order the stitching tried them.
	std::vector<ai_stitch> stitches;

	size_t links() const { return linked_stitches(stitches); }
};

// The seams the world's merge stitches (preview_world_ai), level by level in plan order, each
// against the earlier levels it reaches.
std::vector<plan_seam> world_seams(const world_ai_preview& ai);

// Two levels whose collision faces lie over the same ground within a standing height of each
// other (collision_footprint, as preview's note finds it), where in the world.
struct plan_overlap {
	size_t first = 0;
	size_t second = 0;
	footprint_overlap footprint;
};

std::vector<plan_overlap> overlapping_levels(const world_plan& world, const plan_level_files& files);

struct plan_dry_run {
	world_plan world;
	std::vector<plan_seam> seams;
	std::vector<plan_overlap> overlaps;
	// The world's page, when one was asked for: the line that says what was written.
	std::string view_written;
};

// Reads every level's navigation and collision, resolves the plan and works out its seams and
// overlaps; nothing is written but the world's page, when a path for it is given.
plan_dry_run dry_run(const read_plan& plan, const std::optional<std::string>& view = std::nullopt);

// One line per level, "bravo: -x 42 -y 0 -z 0" (the pair options' form, for scripts), then the
// seams and the overlaps.
std::string dry_run_text(const plan_dry_run& run);
std::string dry_run_json(const plan_dry_run& run, const std::string& plan_path);
// The dry run's warnings, as the merge would give them: seams without links, or no seam at all.
// Overlaps are notes, as preview's are.
size_t dry_run_warnings(const plan_dry_run& run);
