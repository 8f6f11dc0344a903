#include "inspect/plan_report.h"


#include "core/xr_file_system.h"
#include "core/xr_step_context.h"
#include "inspect/ai_join.h"
#include "inspect/inspect_text.h"
#include "inspect/level_location.h"
#include "inspect/view_command.h"
#include "inspect/view_page.h"
#include "merge/ai_grid_join.h"

namespace {

vec3f difference(const vec3f& a, const vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bbox3f moved(bbox3f box, const vec3f& shift)
{
	box.min += shift;
	box.max += shift;
	return box;
}

// Boxes no nearer than the reach along x or z have nothing to stitch or to overlap.
bool within_reach(const bbox3f& a, const bbox3f& b, float reach)
{
	return a.min.x - reach <= b.max.x && b.min.x - reach <= a.max.x && a.min.z - reach <= b.max.z &&
		b.min.z - reach <= a.max.z;
}

// Each level with every level placed before it, in plan order.
template <class visitor> void for_each_earlier_level(const world_plan& world, visitor&& visit)
{
	for (size_t later = 1; later < world.levels.size(); ++later)
		for (size_t earlier = 0; earlier < later; ++earlier)
			visit(earlier, later);
}

// The ground grid of a level without navigation to take its cell from: the usual cell.
constexpr double k_usual_ground_cell = 0.7;

} // namespace

std::vector<plan_seam> world_seams(const world_ai_preview& ai)
{
	std::vector<plan_seam> seams;
	for (size_t level = 0; level < ai.seams.size(); ++level) {
		for (const seam_link& seam : ai.seams[level])
			seams.push_back({level, seam.earlier, seam.stitches});
	}
	return seams;
}

std::vector<plan_overlap> overlapping_levels(const world_plan& world, const plan_level_files& files)
{
	std::vector<plan_overlap> overlaps;
	for_each_earlier_level(world, [&](size_t first, size_t second) {
		const xr_level_cform* a = files.cform[first].get();
		const xr_level_cform* b = files.cform[second].get();
		if (!a || !b ||
			!within_reach(moved(a->bbox, world.levels[first].shift), moved(b->bbox, world.levels[second].shift), 0))
			return;
		// The ground grid of the first level's navigation, as preview takes the parent's.
		const double cell = files.ai[first] ? files.ai[first]->cell_size : k_usual_ground_cell;
		const vec3f& at = world.levels[first].shift;
		std::optional<footprint_overlap> f = overlap_footprints(*a, *b, difference(world.levels[second].shift, at), cell);
		if (!f)
			return;
		f->where = moved(f->where, {at.x, 0, at.z});
		overlaps.push_back({first, second, *f});
	});
	return overlaps;
}

plan_dry_run dry_run(const read_plan& plan, const std::optional<std::string>& view)
{
	plan_dry_run run;
	std::optional<view_page> page;
	{
		// The loads and the level.ai step are the merge's own, which speak as they work (border
		// nodes found, a pair that meets without a link); the dry run says what it found itself, so
		// their lines are held and dropped. A stop still speaks: it takes its turn first.
		step_context unheard([] {});
		const speaking_for speaking(unheard);
		const plan_level_files files = load_plan_levels(plan, true);
		run.world = resolve_plan(plan, files);
		const world_ai_preview ai = preview_world_ai(xr_file_system::instance(), run.world);
		run.seams = world_seams(ai);
		run.overlaps = overlapping_levels(run.world, files);
		if (view)
			page = world_view_page(run, files, ai);
	}
	// Outside the held scope: a file is put in place at once.
	if (page) {
		write_text_file(*view, page->html);
		run.view_written = view_written_text(*view, *page);
	}
	return run;
}

std::string dry_run_text(const plan_dry_run& run)
{
	const std::vector<planned_level>& levels = run.world.levels;
	std::string out;
	for (const planned_level& level : levels)
		out += level.name + ": " + shift_options(level.shift) + "\n";
	for (const plan_seam& seam : run.seams)
		out += "seam " + levels[seam.level].name + " against " + levels[seam.against].name + ": stitch links " +
			stitch_text(seam.stitches) + (seam.links() ? "" : "; warning: the two maps would not be joined here") + "\n";
	if (run.seams.empty())
		out += "seams: none; warning: no level's navigation reaches another's\n";
	for (const plan_overlap& o : run.overlaps)
		out += "overlap " + levels[o.first].name + " and " + levels[o.second].name + ": " + footprint_text(o.footprint) +
			"\n";
	if (run.overlaps.empty())
		out += "overlaps: none\n";
	out += run.view_written;
	return out;
}

std::string dry_run_json(const plan_dry_run& run, const std::string& plan_path)
{
	const std::vector<planned_level>& levels = run.world.levels;
	std::string out = "{\n  \"plan\": " + json_string(plan_path) + ",\n  \"out\": " + json_string(run.world.out) +
		",\n  \"ai\": " + std::to_string(run.world.ai_version) +
		",\n  \"remove_fake\": " + (run.world.remove_fake ? "true" : "false") + ",\n  \"levels\": [";
	for (size_t i = 0; i < levels.size(); ++i)
		out += std::string(i ? "," : "") + "\n    {\"name\": " + json_string(levels[i].name) +
			", \"shift\": " + point_json(levels[i].shift) + ", \"options\": " + json_string(shift_options(levels[i].shift)) + "}";
	out += "\n  ],\n  \"seams\": [";
	for (size_t i = 0; i < run.seams.size(); ++i) {
		const plan_seam& s = run.seams[i];
		out += std::string(i ? "," : "") + "\n    {\"level\": " + json_string(levels[s.level].name) +
			", \"against\": " + json_string(levels[s.against].name) + ", " + stitch_json(s.stitches, false) + "}";
	}
	out += "\n  ],\n  \"overlaps\": [";
	for (size_t i = 0; i < run.overlaps.size(); ++i) {
		const plan_overlap& o = run.overlaps[i];
		const footprint_overlap& f = o.footprint;
		out += std::string(i ? "," : "") + "\n    {\"levels\": [" + json_string(levels[o.first].name) + ", " +
			json_string(levels[o.second].name) + "], \"area\": " + json_number(f.area()) + ", \"cells\": " +
			std::to_string(f.cells) + ", \"cell\": " + json_number(f.cell) + ", \"min\": [" + json_number(f.where.min.x) +
			", " + json_number(f.where.min.z) + "], \"max\": [" + json_number(f.where.max.x) + ", " +
			json_number(f.where.max.z) + "]}";
	}
	std::string written = run.view_written;
	if (!written.empty() && written.back() == '\n')
		written.pop_back();
	out += "\n  ],\n  \"view\": " + (written.empty() ? std::string("null") : json_string(written)) + "\n}\n";
	return out;
}

size_t dry_run_warnings(const plan_dry_run& run)
{
	size_t warnings = run.seams.empty() ? 1 : 0;
	for (const plan_seam& seam : run.seams)
		warnings += seam.links() == 0;
	return warnings;
}
