#include "terrastitch/world_merge.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_log_file.h"
#include "terrastitch/command_line.h"
#include "terrastitch/output_folder.h"
#include "terrastitch/preflight.h"
#include "terrastitch/terrastitch.h"
#include "terrastitch/world_summary.h"
#include "world/xr_level_ai.h"

namespace {

constexpr const char* k_world_option = "-world";
constexpr const char* k_world_shift_option = "-world_shift";

std::string staging_name(const world_plan& plan) { return plan.out + std::string(k_staging_suffix); }

const merge_step_entry* ai_step()
{
	for (const merge_step_entry& step : merge_steps()) {
		if (std::strcmp(step.file_name, "level.ai") == 0)
			return &step;
	}
	return nullptr;
}

// Everything the pair merge checks before it writes, for the root against every other level.
int check_world(const world_plan& plan, unsigned& warnings)
{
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
	if (!initialize_file_system())
		return 1;
	for (size_t i = 1; i < plan.levels.size(); ++i) {
		const std::string refusal = check_out_folder(plan.out, root, plan.levels[i].name);
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}
	for (size_t i = 1; i < plan.levels.size(); ++i) {
		define_level_aliases(root, plan.levels[i].name, staging_name(plan));
		const preflight_result preflight = check_before_writing({root, plan.levels[i].name, plan.remove_fake});
		if (preflight.status != k_preflight_passed)
			return preflight.status;
		warnings += preflight.warnings;
	}
	return k_merge_begun;
}

int merge_checked_world(const world_plan& plan, const world_options& options, world_summary& summary)
{
	xr_file_system& fs = xr_file_system::instance();
	set_stop_cleanup([] { output_staging::instance().abandon(true); });
	if (fs.folder_exists("$game_levels$")) {
		const std::string refusal = output_staging::instance().prepare(fs.find_alias("$game_levels$")->path, plan.out);
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}
	const std::string& levels_path = fs.find_alias("$game_levels$")->path;
	for (const planned_level& level : plan.levels)
		summary.level_paths.push_back(xr_file_system::resolve_path(levels_path, level.name) + "\\");
	summary.out_path = xr_file_system::resolve_path(levels_path, plan.out) + "\\";
	summary.strict = options.strict;
	open_log_file();
	log_progress("merging");

	world_run run = make_world_run(plan, staging_name(plan));
	if (!scan_world_geometry(run)) {
		log_msg("can't find geometry buffers!");
		abandon_merge();
		return 1;
	}
	// From the second merge on the parent is the world written so far, in the folder being written.
	fs.take_copies_within_in_place(true);
	for (const merge_step_entry& step : merge_steps())
		summary.add(step.file_name, run_world_step(step, run));
	fs.take_copies_within_in_place(false);
	return k_merge_begun;
}

// The words of a list split at a separator.
std::vector<std::string> split(const std::string& text, char separator)
{
	std::vector<std::string> words;
	size_t start = 0;
	for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
		words.push_back(text.substr(start, at - start));
	words.push_back(text.substr(start));
	return words;
}

// The shifts of the levels after the root: "x,y,z" each, separated by ';'. Empty with the reason
// in refusal where a shift cannot be taken.
std::vector<vec3f> read_shifts(const std::string& text, size_t count, std::string& refusal)
{
	std::vector<vec3f> shifts;
	const std::vector<std::string> triples = text.empty() ? std::vector<std::string>() : split(text, ';');
	if (triples.size() != count) {
		refusal = std::string(k_world_shift_option) + " gives " + std::to_string(triples.size()) + " shift" +
			(triples.size() == 1 ? "" : "s") + "; the " + std::to_string(count) + " levels after the root need one each";
		return {};
	}
	for (const std::string& triple : triples) {
		const std::vector<std::string> words = split(triple, ',');
		if (words.size() != 3) {
			refusal = std::string(k_world_shift_option) + " \"" + triple + "\" is not a shift of three numbers x,y,z";
			return {};
		}
		float v[3];
		for (size_t axis = 0; axis < 3; ++axis) {
			refusal = check_shift(k_world_shift_option, words[axis].c_str());
			if (!refusal.empty())
				return {};
			v[axis] = float(std::atof(words[axis].c_str()));
		}
		shifts.push_back({v[0], v[1], v[2]});
	}
	return shifts;
}

} // namespace

int merge_world(const world_plan& plan, const world_options& options)
{
	xr_log::instance().set_quiet(options.quiet);
	log_progress("Terrastitch %s (%s)\n", k_version, k_build_date);
	for (const std::string& warning : options.warnings)
		log_msg("warning: %s", warning.c_str());
	world_summary summary;
	summary.plan = &plan;
	summary.facts.warnings += unsigned(options.warnings.size());
	int status = check_world(plan, summary.facts.warnings);
	if (status != k_merge_begun)
		return status;
	try {
		status = merge_checked_world(plan, options, summary);
	} catch (const std::bad_alloc&) {
		stop_for_system("out of memory: the system refused an allocation in the world's merge");
	}
	if (status != k_merge_begun)
		return status;
	return finish_merge(summary.strict, summary.facts.warnings, [&] { summary.print(); });
}

world_ai_preview preview_world_ai(const world_plan& plan)
{
	world_run run = make_world_run(plan, staging_name(plan));
	world_step_report report = run_world_step(*ai_step(), run, false);
	world_ai_preview preview;
	preview.seams = std::move(report.seams);
	for (const step_report& merge : report.merges)
		preview.nodes_on_earlier.push_back(merge.facts.child_ai_nodes_on_parent);
	return preview;
}

std::vector<std::vector<seam_link>> world_seam_links(const world_plan& plan) { return preview_world_ai(plan).seams; }

bool is_world_command(int argc, const char* const* argv)
{
	for (int i = 1; i < argc; ++i) {
		if (std::strcmp(argv[i], k_world_option) == 0)
			return true;
	}
	return false;
}

int run_world_command(int argc, const char* const* argv)
{
	std::vector<const char*> rest = {argv[0]};
	std::string levels, shifts;
	for (int i = 1; i < argc; ++i) {
		const bool world = std::strcmp(argv[i], k_world_option) == 0;
		if ((world || std::strcmp(argv[i], k_world_shift_option) == 0) && i + 1 < argc)
			(world ? levels : shifts) = argv[++i];
		else
			rest.push_back(argv[i]);
	}
	cmd_options options;
	const bool parsed = parse_command_line(int(rest.size()), rest.data(), options);
	const cmd_option* out = find_option(options, "-out");
	const cmd_option* ai = find_option(options, "-ai");
	if (!parsed || find_option(options, "-parent") || find_option(options, "-child") || levels.empty()) {
		print_usage();
		return 1;
	}
	world_plan plan;
	plan.out = out && out->kind == option_kind::string ? out->value.text : "new";
	plan.ai_version = uint32_t(ai && ai->kind == option_kind::integer ? ai->value.integer : 8);
	plan.remove_fake = find_option(options, "-remove_fake") != nullptr;
	for (const std::string& name : split(levels, ','))
		plan.levels.push_back({name, {}, 0});
	std::string refusal;
	const std::vector<vec3f> placed = read_shifts(shifts, plan.levels.size() - 1, refusal);
	if (!refusal.empty()) {
		log_msg("%s", refusal.c_str());
		return 1;
	}
	for (size_t i = 1; i < plan.levels.size(); ++i)
		plan.levels[i].shift = placed[i - 1];
	return merge_world(plan, {find_option(options, "-quiet") != nullptr, find_option(options, "-strict") != nullptr,
		options.warnings});
}
