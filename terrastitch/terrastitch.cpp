#include "terrastitch/terrastitch.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_log_file.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "entities/xr_ai_way.h"
#include "entities/xr_level_spawn.h"
#include "render/xr_level.h"
#include "render/xr_level_geom.h"
#include "terrastitch/command_line.h"
#include "terrastitch/merge_build_lights.h"
#include "terrastitch/merge_level.h"
#include "terrastitch/merge_level_ai.h"
#include "terrastitch/merge_level_cform.h"
#include "terrastitch/merge_level_details.h"
#include "terrastitch/merge_level_game.h"
#include "terrastitch/merge_level_gct.h"
#include "terrastitch/merge_level_geom.h"
#include "terrastitch/merge_level_graph.h"
#include "terrastitch/merge_level_snd_env.h"
#include "terrastitch/merge_level_spawn.h"
#include "terrastitch/merge_lists.h"
#include "terrastitch/merge_step.h"
#include "terrastitch/merge_steps.h"
#include "terrastitch/output_folder.h"
#include "terrastitch/merge_summary.h"
#include "terrastitch/preflight.h"
#include "terrastitch/step_schedule.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_cform.h"
#include "world/xr_level_details.h"
#include "world/xr_level_env_mod.h"
#include "world/xr_level_fog_vol.h"
#include "world/xr_level_gct.h"
#include "world/xr_level_graph.h"
#include "world/xr_level_hom.h"
#include "world/xr_level_ps_static.h"
#include "world/xr_level_snd_env.h"
#include "world/xr_level_snd_static.h"
#include "world/xr_level_som.h"
#include "world/xr_level_wallmarks.h"

namespace {

// The merge moves nothing in the geometry but the child's positions, so its vertex data is kept as
// stored instead of decoded and encoded again.
std::unique_ptr<step_object> make_merged_geom()
{
	auto geom = std::make_unique<step_object_of<xr_level_geom>>();
	geom->object.keep_stored_vertices = true;
	return geom;
}

constexpr unsigned k_settings = input_settings;

// The steps and what each reads beyond its own files: the settings of the run, the pre-pass's buffer
// counts (level), and the level step's renumbering: the vertex sets of each geometry file, the
// sector fold (level.cform) and the lines of files left out (level.details, which prints the rest of
// the run's). Nothing else passes between steps.
const merge_step_entry k_steps[] = {
	{"level", make_step_object<xr_level>, missing_file::stops, k_settings | input_geometry_counts},
	{"level.geom", make_merged_geom, missing_file::stops, k_settings | input_geom_vertices},
	{"level.geomx", make_merged_geom, missing_file::optional, k_settings | input_geomx_vertices},
	{"level.cform", make_step_object<xr_level_cform>, missing_file::stops, k_settings | input_sector_fold},
	{"build.lights", make_step_object<xr_build_lights>, missing_file::optional, k_settings},
	{"level.ai", make_step_object<xr_level_ai>, missing_file::optional, k_settings},
	{"level.gct", make_step_object<xr_level_gct>, missing_file::optional, 0},
	{"level.graph", make_step_object<xr_level_graph>, missing_file::optional, k_settings},
	{"level.game", make_step_object<xr_level_game>, missing_file::optional, k_settings},
	{"level.details", make_step_object<xr_level_details>, missing_file::optional, k_settings | input_left_out_shown},
	{"level.env_mod", make_step_object<xr_level_env_mod>, missing_file::optional, k_settings},
	{"level.fog_vol", make_step_object<xr_level_fog_vol>, missing_file::optional, k_settings},
	{"level.hom", make_step_object<xr_level_hom>, missing_file::optional, k_settings},
	{"level.som", make_step_object<xr_level_som>, missing_file::optional, k_settings},
	{"level.ps_static", make_step_object<xr_level_ps_static>, missing_file::optional, k_settings},
	{"level.snd_static", make_step_object<xr_level_snd_static>, missing_file::optional, k_settings},
	{"level.snd_env", make_step_object<xr_level_snd_env>, missing_file::optional, k_settings},
	{"level.spawn", make_step_object<xr_level_spawn>, missing_file::optional, k_settings},
	{"level.wallmarks", make_step_object<xr_level_wallmarks>, missing_file::optional, k_settings},
};

const char* file_name_of(geometry_file which) { return which == geometry_file::geom ? "level.geom" : "level.geomx"; }

// The geometry files the pre-pass read wait in the run for their step.
preloaded_files* preloaded_for(const merge_step_entry& step, merge_run& run)
{
	if (step.inputs & input_geom_vertices)
		return &run.geom;
	if (step.inputs & input_geomx_vertices)
		return &run.geomx;
	return nullptr;
}

const xr_level_geom& geometry_of(const step_object& loaded)
{
	return static_cast<const step_object_of<xr_level_geom>&>(loaded).object;
}

template <option_kind kind> const cmd_option* option_of(const cmd_options& options, const char* name)
{
	const cmd_option* o = find_option(options, name);
	return o && o->kind == kind ? o : nullptr;
}

} // namespace

std::span<const merge_step_entry> merge_steps() { return k_steps; }

step_inputs inputs_of(const merge_step_entry& step, const merge_run& run)
{
	// Looked at only by the steps that read it: the level step may be handing it on meanwhile.
	const bool reads_renumbering = step.inputs & k_renumbering_inputs;
	const level_renumbering* renumbering = reads_renumbering && run.renumbering ? &*run.renumbering : nullptr;
	return {step.inputs, &run.settings, &run.counts, renumbering};
}

step_report run_merge_step(const merge_step_entry& step, merge_run& run, step_hooks hooks)
{
	const bool required = step.rule == missing_file::stops;
	preloaded_files* preloaded = preloaded_for(step, run);
	if (preloaded && preloaded->taken)
		preloaded = nullptr;
	preloaded_files loaded;
	if (preloaded) {
		loaded = std::move(*preloaded);
		preloaded->taken = true;
	}
	if (!hooks.hand_on)
		hooks.hand_on = [&run](level_renumbering&& renumbering) { run.renumbering = std::move(renumbering); };
	step_report report = run_step(step.file_name, step.create, required, required, inputs_of(step, run),
		preloaded ? &loaded : nullptr, hooks);
	// Copies staged by a step that wrote no file of its own are in place when it ends.
	xr_file_system::instance().commit_copies();
	return report;
}

void define_level_aliases(std::string_view parent, std::string_view child, std::string_view out)
{
	xr_file_system& fs = xr_file_system::instance();
	fs.define_alias("$parent_level$", "$game_levels$", parent);
	fs.define_alias("$child_level$", "$game_levels$", child);
	fs.define_alias("$dest_level$", "$game_levels$", out);
	fs.define_alias("$parent_text_level$", "$parent_level$", "terrain");
	fs.define_alias("$child_text_level$", "$child_level$", "terrain");
	fs.define_alias("$dest_text_level$", "$dest_level$", "terrain");
	fs.define_alias("$parent_mesh_level$", "$parent_level$", "meshes");
	fs.define_alias("$child_mesh_level$", "$child_level$", "meshes");
	fs.define_alias("$dest_mesh_level$", "$dest_level$", "meshes");
}

std::string check_out_name(std::string_view out, std::string_view parent, std::string_view child)
{
	const std::string quoted = refusing_out(out);
	if (out.empty())
		return quoted + "the merged level needs a folder name";
	if (out == "." || out == "..")
		return quoted + "it is not a level folder name";
	if (out.find_first_of("/\\:") != std::string_view::npos)
		return quoted + "a level folder name may not contain '/', '\\' or ':'";
	auto same = [](std::string_view a, std::string_view b) {
		return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
	};
	if (same(out, parent))
		return quoted + "it names the parent level, whose folder would be wiped";
	if (same(out, child))
		return quoted + "it names the child level, whose folder would be wiped";
	// The lock, the staging folder and the previous level moved aside are entries beside -out,
	// named after it.
	const std::string_view longer = std::max({output_staging::k_lock_suffix, k_staging_suffix, k_previous_suffix},
		[](std::string_view a, std::string_view b) { return a.size() < b.size(); });
	if (out.size() + longer.size() > xr_platform::k_max_name)
		return quoted + "the name has " + std::to_string(out.size()) + " bytes; with \"" + std::string(longer) +
			"\" added, the entry beside it would pass the longest entry name of " +
			std::to_string(xr_platform::k_max_name) + " bytes: an -out name may have at most " +
			std::to_string(xr_platform::k_max_name - longer.size()) + " bytes";
	return {};
}

scan_result scan_geometry(geometry_file which, merge_run& run)
{
	xr_file_system& fs = xr_file_system::instance();
	const char* file_name = file_name_of(which);
	const bool geomx = which == geometry_file::geomx;
	log_progress("%s", file_name);
	// The step of the file takes what is read here instead of reading it again.
	preloaded_files& loaded = geomx ? run.geomx : run.geom;
	loaded = {};
	// The file the child lacks is copied through unread, so nothing it holds can stop the run.
	auto child_reader = fs.open_reader("$child_level$", file_name);
	log_progress("...reading parent");
	if (child_reader || !geomx)
		loaded.parent = load_level_file(make_merged_geom, "$parent_level$", file_name);
	const xr_level_geom* parent = loaded.parent ? &geometry_of(*loaded.parent) : nullptr;
	log_progress("...reading child");
	if (!child_reader) {
		if (fs.regular_file_present("$parent_level$", file_name))
			fs.copy_resource("$parent_level$", file_name, "$dest_level$");
		return scan_result::child_missing;
	}
	loaded.child = load_level_file(make_merged_geom, *child_reader, "$child_level$", file_name);
	child_reader.reset();
	const xr_level_geom& child = geometry_of(*loaded.child);
	// The child's tree vertices are kept in place even when only the child has the file; the
	// parent's counts then stay 0.
	geometry_counts& counts = run.counts;
	(geomx ? counts.child_vbx : counts.child_vb) = child.vbufs.size();
	if (!parent)
		return scan_result::child_only;
	if (!geomx) {
		counts.parent_vb = parent->vbufs.size();
		counts.parent_ib = parent->ibufs.size();
		counts.parent_swi = parent->swibufs.size();
	} else {
		counts.parent_vbx = parent->vbufs.size();
		counts.parent_ibx = parent->ibufs.size();
	}
	return scan_result::recorded;
}

int begin_merge(int argc, const char* const* argv, merge_run& run, merge_summary* summary)
{
	cmd_options options;
	const bool parsed = parse_command_line(argc, argv, options);
	xr_log::instance().set_quiet(option_of<option_kind::flag>(options, "-quiet") != nullptr);
	log_progress("Terrastitch %s (%s)\n", k_version, k_build_date);
	for (const std::string& warning : options.warnings)
		log_msg("warning: %s", warning.c_str());
	if (parsed && options.help) {
		print_help();
		return 0;
	}
	if (parsed && options.version) {
		print_version();
		return 0;
	}
	if (!parsed) {
		print_usage();
		return 1;
	}
	const cmd_option* parent = option_of<option_kind::string>(options, "-parent");
	const cmd_option* child = option_of<option_kind::string>(options, "-child");
	if (!parent || !child) {
		print_usage();
		return 1;
	}
	const cmd_option* x = option_of<option_kind::real>(options, "-x");
	const cmd_option* y = option_of<option_kind::real>(options, "-y");
	const cmd_option* z = option_of<option_kind::real>(options, "-z");
	const cmd_option* out = option_of<option_kind::string>(options, "-out");
	const cmd_option* ai = option_of<option_kind::integer>(options, "-ai");
	const char* out_name = out ? out->value.text : "new";
	for (const cmd_option* shift : {x, y, z}) {
		const std::string refusal = shift ? check_shift(shift->name, shift->word) : std::string();
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}

	run = merge_run{};
	run_settings& settings = run.settings;
	settings.parent_name = parent->value.text;
	settings.child_name = child->value.text;
	settings.shift = {x ? x->value.real : 0.0f, y ? y->value.real : 0.0f, z ? z->value.real : 0.0f};
	settings.ai_version = uint32_t(ai ? ai->value.integer : 8);
	settings.remove_fake = option_of<option_kind::flag>(options, "-remove_fake") != nullptr;

	std::string refusal = check_out_name(out_name, settings.parent_name, settings.child_name);
	if (!refusal.empty()) {
		log_msg("%s", refusal.c_str());
		return 1;
	}
	// Found before anything is written, rather than at the level.ai step half-way through.
	if (!is_ai_output_version(settings.ai_version)) {
		log_msg("refusing -ai %d: level.ai versions %u to %u can be written", int32_t(settings.ai_version),
			k_ai_oldest_output_version, k_ai_newest_version);
		return 1;
	}

	xr_file_system& fs = xr_file_system::instance();
	xr_platform::file_attributes description;
	if (!xr_platform::get_attributes(xr_file_system::k_description_file, description) &&
		xr_platform::last_error() == xr_platform::io_error::not_found) {
		std::string here;
		xr_platform::real_path(".", here);
		log_msg("no %s in the current folder \"%s\": run the tool from the game's root folder, the one that holds it",
			xr_file_system::k_description_file, here.c_str());
	}
	if (!fs.initialize()) {
		log_msg("can't initialize file system");
		return 1;
	}
	// Only looks: an -out that would harm an input is refused before anything else is said.
	refusal = check_out_folder(out_name, settings.parent_name, settings.child_name);
	if (!refusal.empty()) {
		log_msg("%s", refusal.c_str());
		return 1;
	}
	// The aliases are only names of paths; defined first, they let the checks look before anything is
	// written. The merged level is written beside -out and takes its place when the run ends well.
	define_level_aliases(parent->value.text, child->value.text, std::string(out_name) + std::string(k_staging_suffix));
	const preflight_result preflight = check_before_writing({settings.parent_name, settings.child_name, settings.remove_fake});
	if (preflight.status != k_preflight_passed)
		return preflight.status;
	// From here on a stop at any moment leaves -out as it was.
	set_stop_cleanup([] { output_staging::instance().abandon(true); });
	// Without the levels folder there is nothing to guard, and the run goes on to say that the
	// geometry cannot be found.
	if (fs.folder_exists("$game_levels$")) {
		refusal = output_staging::instance().prepare(fs.find_alias("$game_levels$")->path, out_name);
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}
	if (summary) {
		summary->parent_name = settings.parent_name;
		summary->child_name = settings.child_name;
		summary->parent_path = fs.find_alias("$parent_level$")->path;
		summary->child_path = fs.find_alias("$child_level$")->path;
		summary->out_path = xr_file_system::resolve_path(fs.find_alias("$game_levels$")->path, out_name) + "\\";
		summary->shift = settings.shift;
		summary->strict = option_of<option_kind::flag>(options, "-strict") != nullptr;
		summary->facts.warnings += unsigned(options.warnings.size()) + preflight.warnings;
	}
	open_log_file();
	log_progress("merging");

	if (scan_geometry(geometry_file::geom, run) != scan_result::recorded) {
		log_msg("can't find geometry buffers!");
		abandon_merge();
		return 1;
	}
	scan_geometry(geometry_file::geomx, run);
	return k_merge_begun;
}

std::string end_merge()
{
	std::string warning;
	output_staging::instance().finish(warning);
	set_stop_cleanup(nullptr);
	return warning;
}

void abandon_merge()
{
	output_staging::instance().abandon(true);
	set_stop_cleanup(nullptr);
}

int interrupt_merge(int status)
{
	if (!enter_stop())
		return status;
	const std::string changed = xr_platform::changed_input();
	if (!changed.empty()) {
		log_msg("\"%s\" changed while it was read: it is shorter than when it was opened (is another program "
			"writing it?)", changed.c_str());
		status = k_exit_system_refused;
	} else if (status == k_exit_interrupted) {
		log_msg("interrupted (Ctrl+C)");
	} else {
		log_msg("stopped: the system asked the tool to end (signal %d)", status - 128);
	}
	clean_up_for_stop();
	std::fflush(stderr);
	return status;
}

int run_terrastitch(int argc, const char* const* argv)
{
	merge_summary summary;
	merge_run run;
	const char* stage = nullptr;
	try {
		const int status = begin_merge(argc, argv, run, &summary);
		if (status != k_merge_begun)
			return status;
		std::string warning;
		const unsigned threads = merge_threads(std::getenv("TERRASTITCH_THREADS"), std::thread::hardware_concurrency(), warning);
		if (!warning.empty()) {
			log_msg("warning: %s", warning.c_str());
			++summary.facts.warnings;
		}
		std::optional<side_by_side_steps> side_by_side;
		if (threads > 1)
			side_by_side.emplace(run, threads, weigh_steps(merge_steps()));
		const auto steps = merge_steps();
		for (size_t i = 0; i < steps.size(); ++i) {
			stage = steps[i].file_name;
			summary.add(steps[i].file_name, side_by_side ? side_by_side->result_of(i) : run_merge_step(steps[i], run));
		}
	} catch (const std::bad_alloc&) {
		// Unwound this far, every writer has removed its temporary.
		if (stage)
			stop_for_system("out of memory: the system refused an allocation in the step of %s", stage);
		stop_for_system("out of memory: the system refused an allocation before the steps");
	}
	if (summary.strict && summary.facts.warnings > 0) {
		summary.print();
		output_staging& staging = output_staging::instance();
		staging.abandon(false);
		set_stop_cleanup(nullptr);
		log_msg("-strict: the run gave %u warning%s, so the merged level is not put in place; %s", summary.facts.warnings,
			summary.facts.warnings == 1 ? "" : "s", staging.out_unchanged().c_str());
		return 1;
	}
	const std::string warning = end_merge();
	if (!warning.empty()) {
		log_msg("warning: %s", warning.c_str());
		++summary.facts.warnings;
	}
	summary.print();
	log_msg("done!");
	return 0;
}
