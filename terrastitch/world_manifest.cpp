/*
 * Turns the step reports of a world's run into its manifest. add_step keeps the part of each
 * report that is needed later; build goes through these notes with the plan and the run to list
 * the files written, their records and what was read from each level. write builds from the notes
 * present at that moment, so it belongs after the last add_step.
 */
#include "terrastitch/world_manifest.h"

#include <utility>

#include "core/xr_version.h"
#include "merge/manifest_files.h"
#include "terrastitch/pair_manifest.h"

namespace {

constexpr size_t k_root_input = 0;

} // namespace

std::string world_options_text(const world_plan& plan)
{
	std::string text = "-plan " + plan.file + " -ai " + std::to_string(plan.ai_version);
	if (plan.remove_fake)
		text += " -remove_fake";
	return text;
}

void world_manifest::add_step(const char* file_name, const world_step_report& report)
{
	// The unused entry of merge 0 is copied too, so an index into merges stays the level's index
	// in the plan.
	noted_step step{file_name, {}, report.written};
	for (const step_report& merge : report.merges)
		step.merges.push_back({merge.fate, merge.records, merge.digests});
	steps_.push_back(std::move(step));
}

merge_manifest world_manifest::build(const world_run& run) const
{
	const world_plan& plan = *run.plan;
	merge_manifest manifest;
	manifest.version = k_version;
	manifest.plan = plan.file;
	manifest.options = world_options_text(plan);
	std::vector<std::vector<std::pair<std::string, file_digest>>> read(plan.levels.size());
	// The collision step reads the root's level.ltx for the merged one; a file only the root has
	// is copied through unread.
	std::vector<std::string> root_copied = {"level.ltx"};
	for (const noted_step& step : steps_) {
		if (step.written)
			manifest.files.push_back({step.file_name, step.written->size, step.written->hash});
		bool merged = false, root_kept = false;
		// A step sets the parent digest only on the merge that first reads the root's file, so the
		// root's list gets each step's file once at most.
		for (size_t i = 1; i < step.merges.size(); ++i) {
			const noted_merge& merge = step.merges[i];
			if (merge.digests.parent)
				read[k_root_input].emplace_back(step.file_name, *merge.digests.parent);
			if (merge.digests.child)
				read[i].emplace_back(step.file_name, *merge.digests.child);
			merged = merged || merge.fate == file_fate::merged || merge.fate == file_fate::child_alone;
			root_kept = root_kept || merge.fate == file_fate::parent_copied;
		}
		// With three levels, a file that only the root has gives parent_copied twice and is noted
		// as a copy. If level 2 has it as well, that merge sets merged and the records are
		// described merge by merge instead.
		if (root_kept && !merged) {
			root_copied.push_back(step.file_name);
			manifest.records_of(step.file_name).copy_of = k_root_input;
			continue;
		}
		for (size_t i = 1; i < step.merges.size(); ++i) {
			const noted_merge& merge = step.merges[i];
			if (merge.fate == file_fate::merged || merge.fate == file_fate::child_alone)
				note_step_records(manifest.records_of(step.file_name), merge.fate, merge.records, k_root_input,
					merge.digests.parent.has_value(), i, run.merges[i].renumbering);
		}
	}
	// Only the root's entry takes the list of files copied whole; the other levels get an empty
	// one.
	for (size_t i = 0; i < plan.levels.size(); ++i) {
		const planned_level& level = plan.levels[i];
		manifest.inputs.push_back(i == k_root_input
				? describe_input(level.name, level.shift, k_world_root_alias, read[i], root_copied)
				: describe_input(level.name, level.shift, "$child_level$", read[i], {}));
	}
	return manifest;
}

void world_manifest::write(const world_run& run) const { write_manifest(build(run)); }
