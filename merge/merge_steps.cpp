#include "merge/merge_steps.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "entities/xr_ai_way.h"
#include "entities/xr_level_spawn.h"
#include "render/xr_level.h"
#include "render/xr_level_geom.h"
#include "merge/merge_build_lights.h"
#include "merge/merge_level.h"
#include "merge/merge_level_ai.h"
#include "merge/merge_level_cform.h"
#include "merge/merge_level_details.h"
#include "merge/merge_level_game.h"
#include "merge/merge_level_gct.h"
#include "merge/merge_level_geom.h"
#include "merge/merge_level_graph.h"
#include "merge/merge_level_snd_env.h"
#include "merge/merge_level_spawn.h"
#include "merge/merge_lists.h"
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

// The collision mesh is only renumbered: its records stay as stored and are changed as they are
// saved.
std::unique_ptr<step_object> make_merged_cform()
{
	auto cform = std::make_unique<step_object_of<xr_level_cform>>();
	cform->object.keep_stored_records = true;
	return cform;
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
	{"level.cform", make_merged_cform, missing_file::stops, k_settings | input_sector_fold},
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
	if (!read_by_pre_pass(step))
		return nullptr;
	return step.inputs & input_geom_vertices ? &run.geom : &run.geomx;
}

const xr_level_geom& geometry_of(const step_object& loaded)
{
	return static_cast<const step_object_of<xr_level_geom>&>(loaded).object;
}

} // namespace

std::span<const merge_step_entry> merge_steps() { return k_steps; }

step_inputs inputs_of(const merge_step_entry& step, const merge_run& run)
{
	// Looked at only by the steps that read it: the level step may be handing it on meanwhile.
	const bool reads_renumbering = step.inputs & k_renumbering_inputs;
	const level_renumbering* renumbering = reads_renumbering && run.renumbering ? &*run.renumbering : nullptr;
	return {step.inputs, &run.settings, &run.counts, renumbering, run.files};
}

step_report run_merge_step(const merge_step_entry& step, merge_run& run, step_context& context, step_hooks hooks)
{
	const speaking_for speaking(context);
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
	run.files->commit_copies();
	return report;
}

scan_result scan_geometry(geometry_file which, merge_run& run, step_context& context)
{
	const speaking_for speaking(context);
	xr_file_system& fs = *run.files;
	const char* file_name = file_name_of(which);
	const bool geomx = which == geometry_file::geomx;
	// The step of the file takes what is read here instead of reading it again. The pre-pass stops
	// on nothing: without level.geom the driver says it found no geometry buffers.
	preloaded_files& loaded = geomx ? run.geomx : run.geom;
	loaded = read_level_files(fs, file_name, make_merged_geom, !geomx, false);
	if (!loaded.child) {
		if (fs.regular_file_present("$parent_level$", file_name))
			fs.copy_resource("$parent_level$", file_name, "$dest_level$");
		return scan_result::child_missing;
	}
	const std::optional<geometry_buffers> parent =
		loaded.parent ? std::optional(buffers_of(*loaded.parent)) : std::nullopt;
	record_geometry_counts(which, parent ? &*parent : nullptr, buffers_of(*loaded.child), run.counts);
	return parent ? scan_result::recorded : scan_result::child_only;
}

geometry_buffers buffers_of(const step_object& geometry)
{
	const xr_level_geom& geom = geometry_of(geometry);
	return {geom.vbufs.size(), geom.ibufs.size(), geom.swibufs.size()};
}

void record_geometry_counts(geometry_file which, const geometry_buffers* parent, const geometry_buffers& child,
	geometry_counts& counts)
{
	// The child's tree vertices are kept in place even when only the child has the file; the
	// parent's counts then stay 0.
	const bool geomx = which == geometry_file::geomx;
	(geomx ? counts.child_vbx : counts.child_vb) = child.vertex_buffers;
	if (!parent)
		return;
	if (!geomx) {
		counts.parent_vb = parent->vertex_buffers;
		counts.parent_ib = parent->index_buffers;
		counts.parent_swi = parent->slide_window_buffers;
	} else {
		counts.parent_vbx = parent->vertex_buffers;
		counts.parent_ibx = parent->index_buffers;
	}
}
