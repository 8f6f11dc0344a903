/*
 * Keeps what the steps report and turns it into the merged level's manifest. The build goes over
 * the kept steps twice: first to gather digests and describe the two inputs, then to note where
 * the records came from. Steps must therefore be added before building or writing, and their order
 * is the order of the manifest's files.
 */
#include "terrastitch/pair_manifest.h"

#include "core/xr_version.h"
#include "merge/manifest_files.h"
#include "merge/merge_steps.h"

namespace {

// Positions in manifest.inputs, so they must match the order in which build pushes the two inputs.
constexpr size_t k_parent_input = 0;
constexpr size_t k_child_input = 1;

} // namespace

std::string pair_options_text(const merge_run& run)
{
	const run_settings& s = run.settings;
	std::string text = "-parent " + s.parent_name + " -child " + s.child_name + " -x " + manifest_number(s.shift.x) + " -y " +
		manifest_number(s.shift.y) + " -z " + manifest_number(s.shift.z) + " -ai " + std::to_string(s.ai_version);
	if (s.remove_fake)
		text += " -remove_fake";
	return text;
}

// With parent_first false only the child's part of a merged file is noted, on top of what the file
// already holds. An absent file gets nothing.
void note_step_records(file_records& file, file_fate fate, const step_record_counts& r, size_t parent_input,
	bool parent_first, size_t child_input, const std::optional<level_renumbering>& renumbering)
{
	if (fate == file_fate::parent_copied) {
		// A file copied whole needs no record counts, only the input it came from.
		file.copy_of = parent_input;
	} else if (fate == file_fate::child_alone) {
		note_first_input(file, child_input, r.child_read, r.merged);
	} else if (fate == file_fate::merged) {
		// Stays empty except for the file "level" of a renumbered run, where the child's main
		// sector is folded into the parent's.
		std::optional<std::pair<std::string_view, record_fold>> fold;
		if (renumbering && file.file == "level") {
			const sector_fold& sectors = renumbering->sectors;
			fold.emplace("sectors", record_fold{child_input, sectors.child_main_sector, sectors.parent_main_sector});
		}
		if (parent_first)
			note_first_input(file, parent_input, r.parent_read, r.parent_merged);
		note_merged_input(file, child_input, r.parent_merged, r.child_read, r.child_merged, r.merged, fold);
	}
}

void pair_manifest::add_step(const char* file_name, const step_report& report)
{
	steps_.push_back({file_name, report.fate, report.records, report.digests});
}

merge_manifest pair_manifest::build(const merge_run& run) const
{
	merge_manifest manifest;
	manifest.version = k_version;
	manifest.options = pair_options_text(run);
	std::vector<std::pair<std::string, file_digest>> parent_read, child_read;
	// The collision step reads the parent's level.ltx for the merged one.
	std::vector<std::string> parent_copied = {"level.ltx"};
	for (const noted_step& step : steps_) {
		if (step.digests.parent)
			parent_read.emplace_back(step.file_name, *step.digests.parent);
		if (step.digests.child)
			child_read.emplace_back(step.file_name, *step.digests.child);
		// A step without a written digest gets no entry in files, yet its records can still be
		// noted below.
		if (step.digests.written)
			manifest.files.push_back({step.file_name, step.digests.written->size, step.digests.written->hash});
		if (step.fate == file_fate::parent_copied)
			parent_copied.push_back(step.file_name);
	}
	// The parent gets an empty shift, since only the child is moved.
	manifest.inputs.push_back(describe_input(run.settings.parent_name, {}, "$parent_level$", parent_read, parent_copied));
	manifest.inputs.push_back(describe_input(run.settings.child_name, run.settings.shift, "$child_level$", child_read, {}));
	for (const noted_step& step : steps_) {
		if (step.fate != file_fate::absent)
			note_step_records(manifest.records_of(step.file_name), step.fate, step.records, k_parent_input, true,
				k_child_input, run.renumbering);
	}
	return manifest;
}

void pair_manifest::write(const merge_run& run) const { write_manifest(build(run)); }
