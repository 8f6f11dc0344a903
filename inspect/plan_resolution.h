#pragma once

#include <memory>
#include <vector>

#include "inspect/plan_file.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_cform.h"

// The files of a plan's levels that resolving and the dry run read, in plan order; a file a level
// lacks stays null.
struct plan_level_files {
	std::vector<std::unique_ptr<xr_level_ai>> ai;
	std::vector<std::unique_ptr<xr_level_cform>> cform;
};

// Every level's level.ai and, with cforms, level.cform, each read once; with only_placing, the
// level.ai of the levels a rule places or places against alone.
plan_level_files load_plan_levels(const read_plan& plan, bool cforms, bool only_placing = false);

// The alias a plan's level is read through while it loads.
inline constexpr const char* k_plan_level_alias = "$plan_level$";

// The plan's world with every rule resolved in plan order: the shift place gives for the level
// against the earlier level as that level's files lie, plus the earlier level's own resolved shift.
// A rule that cannot be placed (a level without level.ai, maps that cannot join) throws
// inspect_stop naming the plan's line.
world_plan resolve_plan(const read_plan& plan, const plan_level_files& files);

// The plan resolved for its merge: the level.ai of every level a rule names read, the rules
// resolved, the maps let go (the merge reads every level's). The lines the merge's code says while it places are held and dropped, as the dry run's are.
world_plan resolve_plan_for_merge(const read_plan& plan);
