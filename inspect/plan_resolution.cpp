/*
 * Loads the maps of a plan's levels and turns its place rules into shifts in the world. The
 * vectors of plan_level_files run parallel to the plan's levels, so one index serves both.
 * resolve_plan goes through the levels once, front to back, and works because a rule names an
 * earlier level.
 */
#include "inspect/plan_resolution.h"

#include <string>

#include "core/xr_file_system.h"
#include "core/xr_step_context.h"
#include "inspect/level_files.h"
#include "inspect/level_location.h"
#include "inspect/place_shift.h"

plan_level_files load_plan_levels(const read_plan& plan, bool cforms, bool only_placing)
{
	xr_file_system& fs = xr_file_system::instance();
	// With only_placing the marks start false and the loop sets both ends of each rule; otherwise
	// they are true from the start.
	std::vector<bool> placing(plan.world.levels.size(), !only_placing);
	for (size_t i = 0; i < plan.rules.size(); ++i) {
		if (plan.rules[i])
			placing[i] = placing[plan.rules[i]->against] = true;
	}
	plan_level_files files;
	for (size_t i = 0; i < plan.world.levels.size(); ++i) {
		// One alias serves every level in turn, so both files are loaded before it moves on.
		fs.define_alias(k_plan_level_alias, "$game_levels$", plan.world.levels[i].name);
		files.ai.push_back(placing[i] ? load_level_ai(k_plan_level_alias) : nullptr);
		uint32_t version = 0;
		files.cform.push_back(cforms ? load_level_cform(k_plan_level_alias, version) : nullptr);
	}
	return files;
}

world_plan resolve_plan(const read_plan& plan, const plan_level_files& files)
{
	world_plan world = plan.world;
	for (size_t i = 0; i < world.levels.size(); ++i) {
		const std::optional<place_rule>& rule = plan.rules[i];
		if (!rule)
			continue;
		const planned_level& against = world.levels[rule->against];
		const std::string where = plan.path + ":" + std::to_string(rule->line) + ": [" + world.levels[i].name +
			"] place = " + side_name(rule->side) + " of " + against.name + ": ";
		for (size_t level : {rule->against, i})
			if (!files.ai[level])
				throw inspect_stop{where + world.levels[level].name + " has no level.ai to place by"};
		try {
			const placed_shift placed =
				place_against(*files.ai[rule->against], *files.ai[i], rule->side, rule->gap_cells, "gap", rule->height);
			// Shifts add up along a chain: 50 beyond a level that itself sits at 100 gives 150.
			world.levels[i].shift = placed.at.shift + against.shift;
		} catch (const inspect_stop& stop) {
			throw inspect_stop{where + stop.message, false, stop.status};
		}
	}
	return world;
}

world_plan resolve_plan_for_merge(const read_plan& plan)
{
	step_context unheard([] {});
	const speaking_for speaking(unheard);
	return resolve_plan(plan, load_plan_levels(plan, false, true));
}
