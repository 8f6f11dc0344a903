/*
 * Builds HTML pages that show a level, a merge preview or a planned world. run_view reads a level
 * from disk, write_preview_view takes a join still in memory together with the files of both
 * levels, and world_view_page works from a plan's dry run and leaves the writing to its caller.
 * Each fills a view_scene, largely through the add_ helpers, and hands it to render_view_page as
 * the last step of building. The scene holds plain pointers to AI maps and collision models, so
 * their owners must live until the page is rendered.
 */
#include "inspect/view_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/xr_file_system.h"
#include "inspect/ai_join.h"
#include "inspect/command_words.h"
#include "inspect/inspect_report.h"
#include "inspect/inspect_text.h"
#include "inspect/level_files.h"
#include "inspect/level_location.h"
#include "inspect/plan_report.h"
#include "inspect/view_page.h"

namespace {

struct view_options {
	std::string level;
	std::optional<std::string> parent;
	std::string out;
};

view_options parse(int argc, const char* const* argv)
{
	view_options o;
	level_words levels("view", 1, "the level");
	std::optional<std::string> out;
	command_words words(argc, argv, 2);
	while (words.next()) {
		if (auto parent = words.value("--parent"))
			o.parent = std::move(*parent);
		else if (auto file = words.value("-o"))
			out = std::move(*file);
		else
			levels.take(words.word());
	}
	o.level = levels.given()[0];
	// An empty name after -o is refused like a missing one, before any level is loaded.
	if (!out || out->empty())
		throw inspect_stop{"view: give -o FILE.html, the page to write", true};
	o.out = *out;
	return o;
}

// Takes the box by value, so the caller's box stays where it was.
bbox3f moved(bbox3f box, const vec3f& shift)
{
	box.min += shift;
	box.max += shift;
	return box;
}

// A level's visuals, objects, lights, sounds and ways, moved by the shift.
void add_level_records(view_scene& scene, const level_files& files, const vec3f& shift)
{
	// Each part is optional, and a level that lacks one simply adds nothing of that sort.
	if (files.level)
		for (const auto& model : files.level->visuals.models)
			scene.visuals.push_back(moved(model->bbox(), shift));
	if (files.spawn)
		for (const auto& e : files.spawn->entities)
			scene.objects.push_back({e->name, e->section_name, e->position + shift});
	// Lights, sounds and ways are not held in files but loaded here by its alias, so the alias
	// must still stand for the same level.
	if (auto lights = load_build_lights(files.alias))
		for (const auto& list : lights->lists)
			for (const build_light& light : list.records)
				scene.lights.push_back(light.position + shift);
	// Static sounds have no section name of their own here, so the word "sound" fills the place
	// that a spawn entity's section takes.
	if (auto sounds = load_level_snd_static(files.alias))
		for (const static_sound& sound : sounds->records)
			scene.sounds.push_back({sound.name, "sound", sound.position + shift});
	if (auto game = load_level_game(files.alias)) {
		for (const auto& way : game->ways) {
			// The reference stays valid while the way is filled, because nothing else is added to
			// scene.ways until the next round.
			view_way& w = scene.ways.emplace_back();
			w.name = way->name;
			for (const auto& point : way->points)
				w.points.push_back(point.position + shift);
			for (const auto& link : way->links)
				w.links.push_back({link.from, link.to});
		}
	}
}

// "level.ai v10: nodes 1040, ... (note)".
void add_summary(view_scene& scene, const std::vector<file_summary>& files, const std::string& prefix)
{
	for (const file_summary& f : files) {
		std::string line = prefix + f.file;
		if (f.version)
			line += " v" + std::to_string(*f.version);
		for (size_t i = 0; i < f.counts.size(); ++i)
			line += (i ? ", " : ": ") + f.counts[i].first + " " + std::to_string(f.counts[i].second);
		if (!f.note.empty())
			line += " (" + f.note + ")";
		scene.summary.push_back(line);
	}
}

// level tells whose check it is: the preview passes 0 for the parent and 1 for the child, and -1
// marks an entry tied to neither.
void add_checks(view_scene& scene, const std::vector<check_outcome>& checks, const std::string& prefix, int level)
{
	for (const check_outcome& c : checks) {
		const char* status = c.result.status == check_status::failed ? "failed"
			: c.result.status == check_status::skipped             ? "skipped"
																   : "passed";
		// A check that gave no detail falls back on its general description, so the entry still
		// says what was looked at.
		scene.checks.push_back({prefix + c.check->name, status,
			c.result.detail.empty() ? c.check->description : c.result.detail, level});
	}
}

// The merge keeps the parent's vertices and the faces it does not drop (fake colliders), then
// appends the child's, which name only vertices behind the parent's: the first such face is the
// child's first.
size_t parent_face_count(const xr_level_cform& merged, uint32_t parent_vertices)
{
	// Looking at one corner is enough, as a face does not mix vertices of both levels. With 100
	// parent vertices and first corners 4, 98, 100 the result is 2; if no face reaches the limit,
	// all of them are the parent's.
	for (size_t i = 0; i < merged.faces.size(); ++i)
		if (merged.faces[i].v[0] >= parent_vertices)
			return i;
	return merged.faces.size();
}

void add_box(view_scene& scene, const std::string& label, const std::optional<bbox3f>& box)
{
	if (box)
		scene.boxes.push_back({label, *box});
}

} // namespace

int run_view(int argc, const char* const* argv)
{
	const view_options o = parse(argc, argv);
	open_game_folders();
	const std::string folder = locate_level(o.level, k_level_alias);
	std::optional<std::string> parent_folder;
	if (o.parent)
		parent_folder = locate_level(*o.parent, k_parent_alias);

	const level_files files = load_level_files(k_level_alias);
	view_scene scene;
	scene.title = parent_folder ? folder + " (merged onto " + *parent_folder + ")" : folder;
	scene.ai = files.ai.get();
	// Zero for a missing map and for one without a row length, which is also how find_seam treats
	// the latter.
	const size_t nodes = files.ai && files.ai->row_length ? files.ai->nodes.size() : 0;
	const size_t faces = files.cform ? files.cform->faces.size() : 0;
	// Without --parent the whole map counts as the parent's part; the branch below lowers the
	// number when there is a second level.
	scene.parent_nodes = uint32_t(nodes);
	size_t parent_faces = faces;
	if (parent_folder) {
		const xr_level_ai parent_ai = require_level_ai(k_parent_alias, "parent");
		scene.two_levels = true;
		// The parent's file may hold more nodes than the merged map, so the split is capped at
		// what is there.
		scene.parent_nodes = uint32_t(std::min(parent_ai.nodes.size(), nodes));
		// The vertex count comes from the parent's own collision file. If there is none, 0 stands
		// in and the split falls at the first face.
		if (files.cform)
			parent_faces = parent_face_count(*files.cform, load_level_cform_vertices(k_parent_alias).value_or(0));
		if (files.ai)
			scene.seam = find_seam(*files.ai, scene.parent_nodes).pairs;
		add_box(scene, "parent's AI map box", parent_ai.box);
		add_box(scene, "parent's collision box", load_level_cform_box(k_parent_alias));
	}
	if (files.cform) {
		// Both entries share one model and differ in their face range, the end not included. For
		// 500 faces with 300 from the parent these are 0 to 300 and 300 to 500; with a single
		// level the second range is empty.
		scene.ground[0] = {files.cform.get(), 0, parent_faces, {}};
		scene.ground[1] = {files.cform.get(), parent_faces, faces, {}};
	}
	if (files.ai)
		add_box(scene, parent_folder ? "merged AI map box" : "AI map box", files.ai->box);
	if (files.cform)
		add_box(scene, parent_folder ? "merged collision box" : "collision box", files.cform->bbox);
	// No shift, because the records of the level on disk are shown at their stored positions.
	add_level_records(scene, files, {});

	const std::vector<check_outcome> checks = run_level_checks(files);
	add_summary(scene, summarize_level(files), "");
	add_checks(scene, checks, "", -1);
	const view_page page = render_view_page(scene);
	write_text_file(o.out, page.html);

	size_t passed = 0, failed = 0;
	for (const check_outcome& c : checks) {
		// A comparison adds 1 or 0, and whatever is neither passed nor failed is printed as
		// skipped.
		passed += c.result.status == check_status::passed;
		failed += c.result.status == check_status::failed;
	}
	const std::string out = view_written_text(o.out, page) + std::to_string(checks.size()) + " checks: " +
		std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
		std::to_string(checks.size() - passed - failed) + " skipped\n";
	std::fwrite(out.data(), 1, out.size(), stdout);
	return all_checks_hold(checks) ? k_exit_passed : k_exit_failed;
}

std::string write_preview_view(const std::string& path, const ai_join& join, const vec3f& shift,
	const std::string& title, const std::vector<std::string>& warnings, const std::vector<std::string>& notes)
{
	// Neither level is located in this function, so the caller must have set up both aliases.
	const level_files parent = load_level_files(k_parent_alias), child = load_level_files(k_child_alias);
	view_scene scene;
	scene.title = title;
	scene.ai = &join.merged;
	scene.parent_nodes = join.parent_nodes;
	scene.two_levels = true;
	scene.seam = find_seam(join.merged, join.parent_nodes).pairs;
	if (parent.cform)
		scene.ground[0] = {parent.cform.get(), 0, parent.cform->faces.size(), {}};
	// The child's collision model is still in its own coordinates, so the shift goes along with
	// it, while the parent's part above gets none.
	if (child.cform)
		scene.ground[1] = {child.cform.get(), 0, child.cform->faces.size(), shift};
	add_level_records(scene, parent, {});
	// Must be taken between the two add_level_records calls: the sizes after the parent's records
	// are the indices where the child's begin. If the parent gave 40 visuals, the child's start at
	// 40.
	scene.child_visuals_from = scene.visuals.size();
	scene.child_objects_from = scene.objects.size();
	add_level_records(scene, child, shift);
	add_box(scene, "merged AI map box", join.merged.box);
	if (parent.cform)
		add_box(scene, "parent's collision box", parent.cform->bbox);
	if (child.cform)
		add_box(scene, "child's collision box, moved", moved(child.cform->bbox, shift));

	const size_t child_nodes = join.merged.nodes.size() - join.parent_nodes;
	scene.summary.push_back("level.ai: " + std::to_string(join.parent_nodes) + " parent nodes + " +
		std::to_string(child_nodes) + " child nodes = " + std::to_string(join.merged.nodes.size()));
	scene.summary.push_back("stitch links: " + stitch_text(join.stitches));
	// Warnings and notes go in ahead of the levels' own checks, with a warning shown as a failed
	// check and a note as neither passed nor failed.
	for (const std::string& w : warnings)
		scene.checks.push_back({"preview", "failed", w, -1});
	for (const std::string& n : notes)
		scene.checks.push_back({"preview", "note", n, -1});
	add_summary(scene, summarize_level(parent), "parent: ");
	add_summary(scene, summarize_level(child), "child: ");
	// The prefixes keep the two levels apart, since the same checks run on both and would
	// otherwise appear twice under one name.
	add_checks(scene, run_level_checks(parent), "parent: ", 0);
	add_checks(scene, run_level_checks(child), "child: ", 1);
	const view_page page = render_view_page(scene);
	write_text_file(path, page.html);
	return view_written_text(path, page);
}

view_page world_view_page(const plan_dry_run& run, const plan_level_files& files, const world_ai_preview& ai)
{
	const std::vector<planned_level>& levels = run.world.levels;
	view_scene scene;
	scene.title = "world " + run.world.out + " as its plan places " + std::to_string(levels.size()) + " levels (not merged)";
	// The world's map as its merge would write it: each level's nodes behind the earlier levels'.
	uint32_t first_node = 0;
	// The index i runs over the levels, their maps and their node counts in parallel. A level
	// without a map or nodes is left out and takes up no numbers: counts of 1000, 0 and 500 give
	// two entries, starting at 0 and 1000.
	for (size_t i = 0; i < levels.size(); ++i) {
		const xr_level_ai* map = files.ai[i].get();
		if (!map || i >= ai.ai_nodes.size() || ai.ai_nodes[i] == 0)
			continue;
		scene.levels.push_back({levels[i].name, first_node});
		add_box(scene, levels[i].name + "'s AI map box", moved(map->box, levels[i].shift));
		first_node += uint32_t(ai.ai_nodes[i]);
	}
	// Points into the caller's preview, which therefore has to outlive the rendering below.
	scene.ai = ai.merged ? &*ai.merged : nullptr;
	// The first part ends where the second listed level starts. With one level or none, first_node
	// is the total and the whole map is the first part.
	scene.parent_nodes = scene.levels.size() > 1 ? scene.levels[1].first_node : first_node;
	for (const planned_level& level : levels)
		scene.summary.push_back(level.name + ": " + shift_options(level.shift));
	// seam.level and seam.against index the plan's levels, not scene.levels, whose numbering
	// shifts when a level is left out above.
	for (const plan_seam& seam : run.seams)
		scene.checks.push_back({"seam " + levels[seam.level].name + " against " + levels[seam.against].name,
			seam.links() ? "passed" : "failed", "stitch links " + stitch_text(seam.stitches), -1});
	// An overlap is entered as a note, so it does not show as a failed check.
	for (const plan_overlap& o : run.overlaps)
		scene.checks.push_back(
			{"overlap " + levels[o.first].name + " and " + levels[o.second].name, "note", footprint_text(o.footprint), -1});
	return render_view_page(scene);
}
