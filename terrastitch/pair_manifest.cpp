#include "terrastitch/pair_manifest.h"

#include <algorithm>
#include <cstdio>

#include "core/xr_buffered_writer.h"
#include "core/xr_content_hash.h"
#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "terrastitch/command_line.h"
#include "terrastitch/manifest_files.h"
#include "terrastitch/merge_steps.h"

namespace {

constexpr size_t k_parent_input = 0;
constexpr size_t k_child_input = 1;

std::string shift_word(float v)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%.9g", double(v));
	return text;
}

// An input's level files the merge reads, in the order of the steps: the digests the steps took as
// they read them, the others (a file copied through unread, level.ltx) read here.
manifest_input describe_input(const std::string& name, const vec3f& shift, const char* alias,
	const std::vector<std::pair<std::string, file_digest>>& read)
{
	const xr_file_system& fs = xr_file_system::instance();
	manifest_input input{name, shift, 0, 0, {}};
	std::vector<std::string> names;
	for (const merge_step_entry& step : merge_steps())
		names.push_back(step.file_name);
	names.push_back("level.ltx");
	for (const std::string& file_name : names) {
		auto it = std::find_if(read.begin(), read.end(), [&](const auto& r) { return r.first == file_name; });
		if (it == read.end() && !fs.regular_file_present(alias, file_name))
			continue;
		const file_digest digest = it != read.end() ? it->second : digest_of_written(fs.path_in(alias, file_name));
		input.files.push_back({file_name, digest.size, digest.hash});
		input.size += digest.size;
	}
	input.hash = files_hash(input.files);
	return input;
}

} // namespace

std::string pair_options_text(const merge_run& run)
{
	const run_settings& s = run.settings;
	std::string text = "-parent " + s.parent_name + " -child " + s.child_name + " -x " + shift_word(s.shift.x) + " -y " +
		shift_word(s.shift.y) + " -z " + shift_word(s.shift.z) + " -ai " + std::to_string(s.ai_version);
	if (s.remove_fake)
		text += " -remove_fake";
	return text;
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
	for (const noted_step& step : steps_) {
		if (step.digests.parent)
			parent_read.emplace_back(step.file_name, *step.digests.parent);
		if (step.digests.child)
			child_read.emplace_back(step.file_name, *step.digests.child);
		if (step.digests.written)
			manifest.files.push_back({step.file_name, step.digests.written->size, step.digests.written->hash});
	}
	manifest.inputs.push_back(describe_input(run.settings.parent_name, {}, "$parent_level$", parent_read));
	manifest.inputs.push_back(describe_input(run.settings.child_name, run.settings.shift, "$child_level$", child_read));
	for (const noted_step& step : steps_) {
		const step_record_counts& r = step.records;
		if (step.fate == file_fate::absent)
			continue;
		file_records& file = manifest.records_of(step.file_name);
		if (step.fate == file_fate::parent_copied) {
			file.copy_of = k_parent_input;
		} else if (step.fate == file_fate::child_alone) {
			note_first_input(file, k_child_input, r.child_read, r.merged);
		} else {
			std::optional<std::pair<std::string_view, record_fold>> fold;
			if (run.renumbering && step.file_name == "level") {
				const sector_fold& sectors = run.renumbering->sectors;
				fold.emplace("sectors", record_fold{k_child_input, sectors.child_main_sector, sectors.parent_main_sector});
			}
			note_first_input(file, k_parent_input, r.parent_read, r.parent_merged);
			note_merged_input(file, k_child_input, r.parent_merged, r.child_read, r.child_merged, r.merged, fold);
		}
	}
	return manifest;
}

void pair_manifest::write(const merge_run& run) const
{
	xr_file_system& fs = xr_file_system::instance();
	log_progress("%s", k_manifest_file);
	merge_manifest manifest = build(run);
	// The steps described the level files they wrote; the copies and level.ltx are read here.
	manifest.files = describe_folder(fs.path_in("$dest_level$"), manifest.files);
	const std::string text = save_manifest(manifest);
	std::unique_ptr<xr_file_writer> file = fs.open_writer("$dest_level$", k_manifest_file);
	if (!file)
		stop_run("can't save %s!", k_manifest_file);
	xr_buffered_writer w(std::move(file));
	w.write_raw(text.data(), text.size());
	file = w.finish();
	if (!file->commit())
		stop_run("can't save %s!", k_manifest_file);
}
