/*
 * Merges the levels of a plan into one world, or previews its AI map without saving it.
 * merge_world runs check_world, then merge_checked_world, which stages the output, scans the
 * geometry, runs the steps and writes the manifest; finish_merge, shared with the pair merge, does
 * the rest. Between them k_merge_begun means go on, and another value is the exit status. One
 * warning count runs through all the stages and decides a -strict run.
 */
#include "terrastitch/world_merge.h"

#include <cstring>
#include <new>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_log_file.h"
#include "terrastitch/output_folder.h"
#include "terrastitch/preflight.h"
#include "terrastitch/terrastitch.h"
#include "terrastitch/world_manifest.h"
#include "terrastitch/world_summary.h"
#include "world/xr_level_ai.h"

namespace {

// The destination name of the whole run: the steps write under it, and plan.out gets the level
// only at the swap.
std::string staging_name(const world_plan& plan) { return plan.out + std::string(k_staging_suffix); }

// The names are compared as text, since == would compare pointers. preview_world_ai dereferences
// the result, so merge_steps must keep its level.ai entry.
const merge_step_entry* ai_step()
{
	for (const merge_step_entry& step : merge_steps()) {
		if (std::strcmp(step.file_name, "level.ai") == 0)
			return &step;
	}
	return nullptr;
}

// Everything the pair merge checks before it writes, for the root against every other level.
int check_world(xr_file_system& fs, const world_plan& plan, unsigned& warnings)
{
	// Makes levels[0] valid below. With the root alone, the loops from 1 would check nothing and
	// let the plan through.
	if (plan.levels.size() < 2) {
		log_msg("a world needs two levels at least; %zu given", plan.levels.size());
		return 1;
	}
	const std::string& root = plan.levels[0].name;
	for (size_t i = 1; i < plan.levels.size(); ++i) {
		const std::string refusal = check_out_name(plan.out, root, plan.levels[i].name);
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}
	if (!is_ai_output_version(plan.ai_version)) {
		log_msg("refusing -ai %d: level.ai versions %u to %u can be written", int32_t(plan.ai_version),
			k_ai_oldest_output_version, k_ai_newest_version);
		return 1;
	}
	for (size_t i = 1; i < plan.levels.size(); ++i) {
		const std::string refusal = check_out_folder(fs, plan.out, root, plan.levels[i].name);
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}
	for (size_t i = 1; i < plan.levels.size(); ++i) {
		// The aliases are pointed at this pair before its preflight. Four levels make three
		// passes, and their warnings add up.
		define_level_aliases(fs, root, plan.levels[i].name, staging_name(plan));
		const preflight_result preflight = check_before_writing(fs, {root, plan.levels[i].name, plan.remove_fake});
		if (preflight.status != k_preflight_passed)
			return preflight.status;
		warnings += preflight.warnings;
	}
	return k_merge_begun;
}

int merge_checked_world(xr_file_system& fs, const world_plan& plan, const world_options& options,
	world_summary& summary)
{
	// Set before prepare, so that a stop while the folder is being staged is cleaned up too.
	set_stop_cleanup([] { output_staging::instance().abandon(true); });
	if (fs.folder_exists("$game_levels$")) {
		const std::string refusal = output_staging::instance().prepare(fs, fs.find_alias("$game_levels$")->path, plan.out);
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
		// Written into the staging folder, the world goes on the disk once, before it is swapped in.
		fs.defer_flushes(true);
	}
	const std::string& levels_path = fs.find_alias("$game_levels$")->path;
	for (const planned_level& level : plan.levels)
		summary.level_paths.push_back(xr_file_system::resolve_path(levels_path, level.name) + "\\");
	summary.out_path = xr_file_system::resolve_path(levels_path, plan.out) + "\\";
	summary.strict = options.strict;
	open_log_file(fs);
	log_progress("merging");

	// The run keeps pointers to the plan and the file system, so both must outlive it.
	world_run run = make_world_run(plan, staging_name(plan), fs);
	if (!scan_world_geometry(run)) {
		log_msg("can't find geometry buffers!");
		abandon_merge();
		return 1;
	}
	// From the second merge on the parent is the world written so far, in the folder being written.
	fs.take_copies_within_in_place(true);
	world_manifest manifest;
	for (const merge_step_entry& step : merge_steps()) {
		const world_step_report report = run_world_step(step, run);
		manifest.add_step(step.file_name, report);
		summary.add(step.file_name, report);
	}
	fs.take_copies_within_in_place(false);
	// The last file, so that it describes every other one the merge wrote.
	manifest.write(run);
	// Here the value says that the staged world is complete; it is not yet in place.
	return k_merge_begun;
}

} // namespace

int merge_world(xr_file_system& fs, const world_plan& plan, const world_options& options)
{
	xr_log::instance().set_quiet(options.quiet);
	world_summary summary;
	summary.plan = &plan;
	// The caller has already said these warnings, so they are only counted.
	summary.facts.warnings += unsigned(options.warnings.size());
	int status = check_world(fs, plan, summary.facts.warnings);
	if (status != k_merge_begun)
		return status;
	try {
		status = merge_checked_world(fs, plan, options, summary);
	} catch (const std::bad_alloc&) {
		stop_for_system("out of memory: the system refused an allocation in the world's merge");
	}
	if (status != k_merge_begun)
		return status;
	return finish_merge(summary.strict, summary.facts.warnings, [&] { summary.print(); });
}

world_ai_preview preview_world_ai(xr_file_system& fs, const world_plan& plan)
{
	world_run run = make_world_run(plan, staging_name(plan), fs);
	// With false the step neither commits copies nor writes its file, and hands the merged object
	// back in unsaved.
	world_step_report report = run_world_step(*ai_step(), run, false);
	world_ai_preview preview;
	preview.seams = std::move(report.seams);
	// The unused merge 0 adds an entry as well, which keeps index i for level i.
	for (const step_report& merge : report.merges)
		preview.nodes_on_earlier.push_back(merge.facts.child_ai_nodes_on_parent);
	preview.ai_nodes = std::move(report.ai_nodes);
	// The cast holds because level.ai objects are step_object_of<xr_level_ai>. When no map was
	// loaded, unsaved is null and merged stays empty.
	if (report.unsaved)
		preview.merged = std::move(static_cast<step_object_of<xr_level_ai>&>(*report.unsaved).object);
	return preview;
}
