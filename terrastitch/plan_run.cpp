/*
 * Carries out a merge described by a plan file, from the command line to the exit status. Options
 * that clash with a plan, a file system that fails to initialize and a plan with refusals each end
 * the run with 1 before the next stage begins. A plan that passes is either resolved and merged,
 * or with -dry worked out and printed to standard output.
 */
#include "terrastitch/plan_run.h"

#include <cstdio>
#include <string>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_version.h"
#include "inspect/level_location.h"
#include "inspect/plan_report.h"
#include "terrastitch/terrastitch.h"
#include "terrastitch/world_merge.h"

namespace {

// The pair merge's options that a plan's [world] and its levels hold instead.
constexpr const char* k_pair_options[] = {"-parent", "-child", "-x", "-y", "-z", "-out", "-ai", "-remove_fake"};

} // namespace

bool asks_for_plan(const cmd_options& options) { return find_option(options, "-plan") != nullptr; }

int run_plan_option(const cmd_options& options)
{
	xr_log::instance().set_quiet(find_option(options, "-quiet") != nullptr);
	log_progress("Terrastitch %s (%s)\n", k_version, k_build_date);
	for (const std::string& warning : options.warnings)
		log_msg("warning: %s", warning.c_str());
	// The first hit in the table's order ends the run, so "-ai 8 -x 42" is refused for -x alone.
	for (const char* pair_option : k_pair_options) {
		if (!find_option(options, pair_option))
			continue;
		log_msg("refusing %s with -plan: the plan names every level and its shift, and its [world] section holds "
			"out, ai and remove_fake", pair_option);
		return 1;
	}
	// Dereferenced without a check: call this only when asks_for_plan returned true.
	const std::string plan_path = find_option(options, "-plan")->value.text;
	const bool dry = find_option(options, "-dry") != nullptr;
	if (!initialize_file_system(xr_file_system::instance()))
		return 1;
	read_plan plan;
	const std::vector<std::string> refusals = read_plan_file(plan_path, plan);
	for (const std::string& refusal : refusals)
		log_msg("%s", refusal.c_str());
	if (!refusals.empty()) {
		log_msg("refusing the plan \"%s\": %zu %s above; no level file was read and nothing was written", plan_path.c_str(),
			refusals.size(), refusals.size() == 1 ? "problem" : "problems");
		return 1;
	}
	try {
		// The merge's own result is the exit status here; only a dry run reaches the "done!"
		// below.
		if (!dry) {
			world_plan world = resolve_plan_for_merge(plan);
			world.file = plan_path;
			return merge_world(xr_file_system::instance(), world,
				{find_option(options, "-quiet") != nullptr, find_option(options, "-strict") != nullptr, options.warnings});
		}
		const plan_dry_run run = dry_run(plan);
		const std::string out = dry_run_text(run);
		std::fwrite(out.data(), 1, out.size(), stdout);
		// Before the log's lines on standard error, so that "done!" stays the last line.
		std::fflush(stdout);
		const size_t warnings = dry_run_warnings(run);
		// The dry run's text is already out in full, so -strict changes only the ending: one
		// warning gives 1 instead of "done!" and 0.
		if (warnings && find_option(options, "-strict")) {
			log_msg("-strict: the dry run gave %zu warning%s, as the merge would", warnings, warnings == 1 ? "" : "s");
			return 1;
		}
	} catch (const inspect_stop& stop) {
		// Only inspect_stop becomes exit status 1; other exceptions pass on to the caller.
		log_msg("%s", stop.message.c_str());
		return 1;
	}
	log_msg("done!");
	return 0;
}
