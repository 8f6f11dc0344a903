/*
 * Tries a child level against a parent at a given shift and reports what their merge would meet,
 * without writing a merged level. run_preview points one alias at each level, joins the two
 * level.ai maps in memory with the merge's own code, and then collects findings from the join and
 * from the level files read through those aliases. Warnings decide the verdict and the exit
 * status, while notes are only told. The map and the page are written on request, before the
 * report is printed as JSON or text.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "inspect/ai_commands.h"
#include "inspect/ai_join.h"
#include "inspect/collision_footprint.h"
#include "inspect/command_words.h"
#include "inspect/inspect_text.h"
#include "inspect/level_files.h"
#include "inspect/level_location.h"
#include "inspect/map_svg.h"
#include "merge/merge_step.h"
#include "inspect/view_command.h"
#include "merge/merge_steps.h"
#include "merge/merge_level_spawn.h"

namespace {

// The shift moves the child alone; the parent stays where its own files put it.
struct preview_options {
	std::string parent, child;
	vec3f shift;
	report_options report;
	// --view FILE.html: the page of the join.
	std::optional<std::string> view;
};

// In force only while run_preview joins the maps. It ends the program instead of returning, and
// with the failed status, because a join that stops is a result of the preview; the reason is left
// to the lines already printed.
[[noreturn]] void on_join_refused(const char*, std::string_view, unsigned)
{
	std::fprintf(stderr, "terrastitch-inspect: the merge would stop at its level.ai step, with the lines above\n");
	std::exit(k_exit_failed);
}

preview_options parse(int argc, const char* const* argv)
{
	preview_options o;
	level_words levels("preview", 2, "the parent and the child level");
	command_words words(argc, argv, 2);
	while (words.next()) {
		const std::string_view arg = words.word();
		if (o.report.take(words)) {
			continue;
		} else if (auto x = words.value("-x")) {
			o.shift.x = shift_option("-x", *x);
		} else if (auto y = words.value("-y")) {
			o.shift.y = shift_option("-y", *y);
		} else if (auto z = words.value("-z")) {
			o.shift.z = shift_option("-z", *z);
		} else if (auto view = words.value("--view")) {
			o.view = std::move(*view);
		} else {
			// A word that no option claims is taken as a level.
			levels.take(arg);
		}
	}
	// The order on the command line sets the roles: the first level given is the parent, the
	// second the child that moves.
	o.parent = levels.given()[0];
	o.child = levels.given()[1];
	return o;
}

// The boxes must overlap on all three axes, and the comparisons are strict, so boxes that only
// touch do not count: 0 to 10 and 10 to 20 along x fail at 10 < 10.
bool overlap(const bbox3f& a, const bbox3f& b)
{
	return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y && a.min.z < b.max.z &&
		b.min.z < a.max.z;
}

// The box is taken by value, so the caller's own box stays unmoved and can still be printed beside
// the moved one.
bbox3f moved(bbox3f box, const vec3f& shift)
{
	box.min += shift;
	box.max += shift;
	return box;
}

std::string box_text(const bbox3f& box) { return point_text(box.min) + " .. " + point_text(box.max); }

// The union of the level's visual boxes; none without visuals.
std::optional<bbox3f> render_box(const xr_level& level)
{
	// The union starts from the first visual's box and not from a default box, which could stretch
	// it to a place where the level has nothing.
	std::optional<bbox3f> box;
	for (const auto& model : level.visuals.models) {
		if (!box)
			box = model->bbox();
		else
			box->merge(model->bbox());
	}
	return box;
}

struct preview_findings {
	// The merge's own warning lines, without "warning: ".
	std::vector<std::string> warnings;
	// Kept apart from the warnings because notes change neither the verdict nor the exit status.
	std::vector<std::string> notes;
	// The overlap behind the footprint note, kept as numbers for the JSON report; empty when a
	// collision file is missing or no overlap is found.
	std::optional<footprint_overlap> footprints;
};

// Boxes that overlap say little (a level's geometry may reach far beyond its ground), so they are
// notes; the collision faces of both levels over the same ground, within a height band, are what
// a player would walk into.
void compare_geometry(const preview_options& o, double ground_cell, preview_findings& found)
{
	// Both loads have to be given a place for the version; nothing here reads it afterwards.
	uint32_t version = 0;
	const auto parent_cform = load_level_cform(k_parent_alias, version);
	const auto child_cform = load_level_cform(k_child_alias, version);
	// A level without collision skips this comparison only; the render boxes below are still
	// compared.
	if (parent_cform && child_cform) {
		if (overlap(parent_cform->bbox, moved(child_cform->bbox, o.shift)))
			found.notes.push_back("the collision boxes overlap: the parent's " + box_text(parent_cform->bbox) +
				", the child's moved " + box_text(moved(child_cform->bbox, o.shift)));
		// This does not depend on the box test above: the footprints are worked out whether or not
		// the boxes were found to overlap.
		found.footprints = overlap_footprints(*parent_cform, *child_cform, o.shift, ground_cell);
		if (const auto& f = found.footprints)
			found.notes.push_back(footprint_text(*f));
	}
	auto parent_level = load_level_main(k_parent_alias), child_level = load_level_main(k_child_alias);
	if (!parent_level || !child_level)
		return;
	const auto parent_render = render_box(*parent_level), child_render = render_box(*child_level);
	if (parent_render && child_render && overlap(*parent_render, moved(*child_render, o.shift)))
		found.notes.push_back("the render boxes overlap: the parent's " + box_text(*parent_render) +
			", the child's moved " + box_text(moved(*child_render, o.shift)));
}

// The merge's warnings in its order: the one before the steps, then step by step a level file only
// one level has and the level.ai step's own.
void merge_warnings(const ai_join& join, preview_findings& found)
{
	const xr_file_system& fs = xr_file_system::instance();
	const std::string unclassed = unclassed_spawn_warning(fs, k_child_alias);
	if (!unclassed.empty())
		found.warnings.push_back(unclassed);
	for (const merge_step_entry& step : merge_steps()) {
		// The join has already run, so its lines are put in when the loop reaches the level.ai
		// step, which keeps them in the place where the merge would say them.
		if (std::string_view(step.file_name) == "level.ai")
			found.warnings.insert(found.warnings.end(), join.facts.warning_lines.begin(),
				join.facts.warning_lines.end());
		const bool in_parent = fs.regular_file_present(k_parent_alias, step.file_name);
		const bool in_child = fs.regular_file_present(k_child_alias, step.file_name);
		// A file that both levels have, or that neither has, gives nothing to warn about.
		if (in_parent == in_child)
			continue;
		// The step's own rule tells what a missing file means: either the merge stops, or it goes
		// on with the one file there is, and then the warning depends on whether that is the
		// parent's or the child's.
		if (step.rule == missing_file::stops)
			found.warnings.push_back(std::string("only ") + (in_parent ? "the parent" : "the child") + " has " +
				step.file_name + ": the merge stops without it");
		else
			found.warnings.push_back(
				one_level_file_warning(step.file_name, in_parent ? file_fate::parent_copied : file_fate::child_alone));
	}
}

// {"area": 12.25, "cells": 25, "cell": 0.7, "min": [x, z], "max": [x, z]} or null.
std::string footprint_json(const std::optional<footprint_overlap>& f)
{
	// The JSON report always has this key, so no overlap is written as null and not left out.
	if (!f)
		return "null";
	return "{\"area\": " + json_number(f->area()) + ", \"cells\": " + std::to_string(f->cells) + ", \"cell\": " +
		json_number(f->cell) + ", \"min\": [" + json_number(f->where.min.x) + ", " + json_number(f->where.min.z) +
		"], \"max\": [" + json_number(f->where.max.x) + ", " + json_number(f->where.max.z) + "]}";
}

} // namespace

int run_preview(int argc, const char* const* argv)
{
	const preview_options o = parse(argc, argv);
	open_game_folders();
	const std::string parent_folder = locate_level(o.parent, k_parent_alias);
	const std::string child_folder = locate_level(o.child, k_child_alias);
	xr_level_ai parent = require_level_ai(k_parent_alias, "parent");
	xr_level_ai child = require_level_ai(k_child_alias, "child");
	// The cell size and the node count are taken now because both maps are moved into the join
	// below and must not be read after it.
	const double cell = parent.cell_size;
	const size_t child_count = child.nodes.size();
	// The merge's own join: where it stops on the shift, the merge would stop at its level.ai step.
	const fatal_handler reading_handler = set_fatal_handler(on_join_refused);
	const ai_join join = join_in_memory(std::move(parent), std::move(child), o.shift);
	// The earlier handler goes back as soon as the join is done; otherwise a fatal stop in the
	// file checks below would be reported as a refusal of the level.ai step.
	set_fatal_handler(reading_handler);
	const xr_level_ai& merged = join.merged;
	const uint64_t on_parent = join.facts.child_ai_nodes_on_parent;
	preview_findings found;
	merge_warnings(join, found);
	compare_geometry(o, cell, found);

	// Filled only together with o.report.map, which is why the text report may dereference it
	// under that same condition.
	std::optional<map_svg_counts> map_counts;
	if (o.report.map) {
		// The seam the merge would leave, drawn as seam draws it on the merged level.
		map_svg map = render_map_svg(merged, "preview of " + child_folder + " moved by " + shift_options(o.shift) +
			" onto " + parent_folder, join.parent_nodes, find_seam(merged, join.parent_nodes).pairs);
		write_text_file(*o.report.map, map.text);
		map_counts = map.counts;
	}

	// Stays empty when no page is asked for, so the text report can append it without a test.
	std::string view_line;
	// The page is given the warnings and notes, so it has to come after both checks have filled
	// them.
	if (o.view)
		view_line = write_preview_view(*o.view, join, o.shift, "preview of " + child_folder + " moved by " +
			shift_options(o.shift) + " onto " + parent_folder, found.warnings, found.notes);

	std::string out;
	if (o.report.json) {
		auto list = [](const std::vector<std::string>& items) {
			std::string s = "[";
			// The separator goes before every item but the first, so an empty list becomes [] and
			// two items become ["a", "b"].
			for (size_t i = 0; i < items.size(); ++i)
				s += (i ? ", " : "") + json_string(items[i]);
			return s + "]";
		};
		// "sound" is true exactly when there are no warnings, the same test that picks the exit
		// status, so a script may use either.
		out = "{\n  \"parent\": " + json_string(parent_folder) + ",\n  \"child\": " + json_string(child_folder) +
			",\n  \"shift\": " + point_json(o.shift) + ",\n  \"options\": " + json_string(shift_options(o.shift)) +
			",\n  \"parent_nodes\": " + std::to_string(join.parent_nodes) + ",\n  \"child_nodes\": " +
			std::to_string(child_count) + ",\n  \"box\": {\"min\": " + point_json(merged.box.min) + ", \"max\": " +
			point_json(merged.box.max) + "},\n  \"child_nodes_on_parent_nodes\": " + std::to_string(on_parent) +
			",\n  " + stitch_json(join.stitches, true) + ",\n  \"warnings\": " + list(found.warnings) +
			",\n  \"notes\": " + list(found.notes) + ",\n  \"footprint_overlap\": " + footprint_json(found.footprints) +
			",\n  \"map\": " + (o.report.map ? json_string(*o.report.map) : "null") +
			",\n  \"view\": " + (o.view ? json_string(*o.view) : "null") +
			",\n  \"sound\": " + (found.warnings.empty() ? "true" : "false") + "\n}\n";
	} else {
		out = "preview of " + child_folder + " moved by " + shift_options(o.shift) + " onto " + parent_folder +
			" (nothing written)\n";
		out += "  level.ai: " + std::to_string(join.parent_nodes) + " parent nodes + " + std::to_string(child_count) +
			" child nodes = " + std::to_string(merged.nodes.size()) + "; merged box " + box_text(merged.box) + "\n";
		out += "  stitch links: " + stitch_text(join.stitches) + "\n";
		out += "  child nodes on parent nodes: " + std::to_string(on_parent) + "\n";
		for (const std::string& w : found.warnings)
			out += "  warning: " + w + "\n";
		for (const std::string& n : found.notes)
			out += "  note: " + n + "\n";
		if (o.report.map)
			out += "map written to " + *o.report.map + ": " + std::to_string(map_counts->stitch_links) + " stitch links\n";
		out += view_line;
		out += found.warnings.empty() ? "the join looks sound\n"
			: std::to_string(found.warnings.size()) + (found.warnings.size() == 1 ? " warning\n" : " warnings\n");
	}
	std::fwrite(out.data(), 1, out.size(), stdout);
	// Notes alone still pass: no warnings and two notes give the passed status and "the join looks
	// sound", while a single warning gives the failed one.
	return found.warnings.empty() ? k_exit_passed : k_exit_failed;
}
