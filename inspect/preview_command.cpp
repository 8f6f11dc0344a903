#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "inspect/ai_commands.h"
#include "inspect/ai_join.h"
#include "inspect/command_words.h"
#include "inspect/inspect_text.h"
#include "inspect/level_files.h"
#include "inspect/level_location.h"
#include "inspect/map_svg.h"
#include "inspect/view_command.h"
#include "terrastitch/merge_steps.h"

namespace {

// A shift within this part of a cell of the lattice counts as on it.
constexpr double k_lattice_tolerance = 1e-3;

struct preview_options {
	std::string parent, child;
	vec3f shift;
	report_options report;
	// --view FILE.html: the page of the join.
	std::optional<std::string> view;
};

float shift_option(const std::string& name, const std::string& text)
{
	char* end = nullptr;
	const double v = std::strtod(text.c_str(), &end);
	if (text.empty() || *end || !std::isfinite(v))
		throw inspect_stop{name + " " + text + ": give a number", true};
	return shift_value(text);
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
			levels.take(arg);
		}
	}
	o.parent = levels.given()[0];
	o.child = levels.given()[1];
	return o;
}

bool overlap(const bbox3f& a, const bbox3f& b)
{
	return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y && a.min.z < b.max.z &&
		b.min.z < a.max.z;
}

bbox3f moved(bbox3f box, const vec3f& shift)
{
	box.min += shift;
	box.max += shift;
	return box;
}

std::string box_text(const bbox3f& box) { return point_text(box.min) + " .. " + point_text(box.max); }

// How far along an axis the shift leaves the parent's lattice, in world units (0 when on it).
double lattice_miss(double parent_min, double child_min, double shift, double cell)
{
	const double cells = (double(child_min) + shift - parent_min) / cell;
	const double miss = cells - std::round(cells);
	// To a tenth of a thousandth, as the shifts are typed.
	return std::abs(miss) <= k_lattice_tolerance ? 0.0 : std::round(miss * cell * 1e4) / 1e4;
}

// The union of the level's visual boxes; none without visuals.
std::optional<bbox3f> render_box(const xr_level& level)
{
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
	std::vector<std::string> warnings;
	std::vector<std::string> notes;
};

// Collision and render boxes of the two levels, the child's moved.
void compare_boxes(const preview_options& o, preview_findings& found)
{
	const auto parent_cform = load_level_cform_box(k_parent_alias), child_cform = load_level_cform_box(k_child_alias);
	if (parent_cform && child_cform && overlap(*parent_cform, moved(*child_cform, o.shift)))
		found.warnings.push_back("the collision boxes overlap: the parent's " + box_text(*parent_cform) +
			", the child's moved " + box_text(moved(*child_cform, o.shift)));
	auto parent_level = load_level_main(k_parent_alias), child_level = load_level_main(k_child_alias);
	if (!parent_level || !child_level)
		return;
	const auto parent_render = render_box(*parent_level), child_render = render_box(*child_level);
	if (parent_render && child_render && overlap(*parent_render, moved(*child_render, o.shift)))
		found.warnings.push_back("the render boxes overlap: the parent's " + box_text(*parent_render) +
			", the child's moved " + box_text(moved(*child_render, o.shift)));
}

// The level files of the merge that one level has and the other lacks, and what the merge does.
void compare_files(preview_findings& found)
{
	const xr_file_system& fs = xr_file_system::instance();
	for (const merge_step_entry& step : merge_steps()) {
		const bool in_parent = fs.file_exists(k_parent_alias, step.file_name);
		const bool in_child = fs.file_exists(k_child_alias, step.file_name);
		if (in_parent == in_child)
			continue;
		const std::string which = in_parent ? "the parent" : "the child";
		if (step.rule == missing_file::stops)
			found.warnings.push_back("only " + which + " has " + step.file_name + ": the merge stops without it");
		else
			found.notes.push_back("only " + which + " has " + step.file_name +
				(in_parent ? ": the merge copies it through" : ": the merge writes it moved"));
	}
}

} // namespace

int run_preview(int argc, const char* const* argv)
{
	const preview_options o = parse(argc, argv);
	open_game_folders();
	const std::string parent_folder = locate_level(o.parent, k_parent_alias);
	const std::string child_folder = locate_level(o.child, k_child_alias);
	preview_findings found;
	xr_level_ai parent = require_level_ai(k_parent_alias, "parent");
	xr_level_ai child = require_level_ai(k_child_alias, "child");

	const double cell = parent.cell_size;
	const double miss_x = lattice_miss(parent.box.min.x, child.box.min.x, o.shift.x, cell);
	const double miss_z = lattice_miss(parent.box.min.z, child.box.min.z, o.shift.z, cell);
	if (miss_x != 0 || miss_z != 0)
		found.warnings.push_back("the shift leaves the parent's cell lattice by " + number(miss_x) + " along x and " +
			number(miss_z) + " along z: the child's nodes are moved to the nearest cells");

	const size_t child_count = child.nodes.size();
	const ai_join join = join_in_memory(std::move(parent), std::move(child), o.shift);
	const xr_level_ai& merged = join.merged;
	// Child nodes re-encoded into a cell a parent node holds.
	std::vector<uint32_t> parent_cells;
	parent_cells.reserve(join.parent_nodes);
	for (uint32_t i = 0; i < join.parent_nodes; ++i)
		parent_cells.push_back(merged.nodes[i].packed_position);
	std::sort(parent_cells.begin(), parent_cells.end());
	size_t on_parent = 0;
	std::optional<uint32_t> first_on_parent;
	for (uint32_t i = join.parent_nodes; i < merged.nodes.size(); ++i) {
		if (std::binary_search(parent_cells.begin(), parent_cells.end(), merged.nodes[i].packed_position)) {
			++on_parent;
			if (!first_on_parent)
				first_on_parent = i;
		}
	}
	if (on_parent)
		found.warnings.push_back(std::to_string(on_parent) + " child nodes fall on parent nodes (the first, merged " +
			"node " + std::to_string(*first_on_parent) + ", at " +
			point_text(merged.node_position(merged.nodes[*first_on_parent])) + ")");
	const size_t links = linked_stitches(join.stitches);
	if (links == 0)
		found.warnings.push_back("no stitch links: the two AI maps would not be joined");
	compare_boxes(o, found);
	compare_files(found);

	std::optional<map_svg_counts> map_counts;
	if (o.report.map) {
		// The seam the merge would leave, drawn as seam draws it on the merged level.
		map_svg map = render_map_svg(merged, "preview of " + child_folder + " moved by " + shift_options(o.shift) +
			" onto " + parent_folder, join.parent_nodes, find_seam(merged, join.parent_nodes).pairs);
		write_text_file(*o.report.map, map.text);
		map_counts = map.counts;
	}

	std::string view_line;
	if (o.view)
		view_line = write_preview_view(*o.view, join, o.shift, "preview of " + child_folder + " moved by " +
			shift_options(o.shift) + " onto " + parent_folder, found.warnings, found.notes);

	std::string out;
	if (o.report.json) {
		auto list = [](const std::vector<std::string>& items) {
			std::string s = "[";
			for (size_t i = 0; i < items.size(); ++i)
				s += (i ? ", " : "") + json_string(items[i]);
			return s + "]";
		};
		out = "{\n  \"parent\": " + json_string(parent_folder) + ",\n  \"child\": " + json_string(child_folder) +
			",\n  \"shift\": " + point_json(o.shift) + ",\n  \"options\": " + json_string(shift_options(o.shift)) +
			",\n  \"parent_nodes\": " + std::to_string(join.parent_nodes) + ",\n  \"child_nodes\": " +
			std::to_string(child_count) + ",\n  \"box\": {\"min\": " + point_json(merged.box.min) + ", \"max\": " +
			point_json(merged.box.max) + "},\n  \"child_nodes_on_parent_nodes\": " + std::to_string(on_parent) +
			",\n  " + stitch_json(join.stitches, true) + ",\n  \"warnings\": " + list(found.warnings) +
			",\n  \"notes\": " + list(found.notes) + ",\n  \"map\": " + (o.report.map ? json_string(*o.report.map) : "null") +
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
									  : std::to_string(found.warnings.size()) + " warnings\n";
	}
	std::fwrite(out.data(), 1, out.size(), stdout);
	return found.warnings.empty() ? k_exit_passed : k_exit_failed;
}
