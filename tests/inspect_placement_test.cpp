#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/xr_writer.h"
#include "inspect/ai_join.h"
#include "inspect/map_svg.h"
#include "inspect/placement.h"
#include "inspect/seam_pairs.h"
#include "tests/inspect_test_support.h"
#include "tests/test_support.h"
#include "tools/sample_level.h"
#include "tools/sample_level_ai.h"
#include "world/xr_level_ai.h"

namespace {

constexpr uint32_t k_parent_size = 3;
constexpr uint32_t k_child_size = 2;

// The sample generator's AI grid of a level size, on a flat floor: every pair of facing rim nodes
// lies within the stitch distance, so where links go is decided by free slots alone.
sample_level_ai_shape flat_shape(uint32_t size)
{
	return {.columns = sample_ai_columns(size), .rows = 8 * size, .cell_size = 0.7f, .random_heights = false};
}

// A game with a parent p of size 3 and a child c of size 2 (30 by 24 and 20 by 16 AI nodes), their
// AI maps flat.
class placement_game : public ::testing::Test {
protected:
	void SetUp() override
	{
		uint32_t seed = 1;
		for (auto [name, size] : {std::pair{"p", k_parent_size}, std::pair{"c", k_child_size}}) {
			tool_run run = run_tool(TERRASTITCH_GENERATOR, game.path(),
				{game.str(), name, std::to_string(seed), std::to_string(size)});
			ASSERT_EQ(run.exit_status, 0) << run.err;
			sample_rng rng(seed++);
			xr_memory_writer w;
			write_sample_level_ai(w, rng, flat_shape(size));
			write_text_file(game.path() / "levels" / name / "level.ai",
				std::string(reinterpret_cast<const char*>(w.data()), w.size()));
		}
	}

	json_value run_json(const std::vector<std::string>& args, int expected_status = 0)
	{
		tool_run run = run_terrastitch_inspect(game.path(), args);
		EXPECT_EQ(run.exit_status, expected_status) << run.out << run.err;
		json_value doc;
		EXPECT_TRUE(parse_json(run.out, doc)) << run.out << run.err;
		return doc;
	}

	// Merges c into p as m with the options' words ("-x 21 -y 0 -z 0").
	void merge(const std::string& options)
	{
		std::vector<std::string> args = {"-parent", "p", "-child", "c", "-out", "m"};
		std::istringstream words(options);
		for (std::string word; words >> word;)
			args.push_back(word);
		tool_run run = run_terrastitch(game.path(), args);
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}

	xr_level_ai level_ai(const std::string& level)
	{
		const std::string bytes = read_whole_file(game.path() / "levels" / level / "level.ai");
		return loaded_from<xr_level_ai>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
	}

	temp_folder game;
};

// Every link between a parent node (below parent_nodes) and a child node: parent node, child node,
// link toward the child, link toward the parent.
std::set<std::tuple<uint32_t, uint32_t, bool, bool>> cross_links(const xr_level_ai& merged, uint32_t parent_nodes)
{
	std::set<std::tuple<uint32_t, uint32_t, bool, bool>> links;
	for (uint32_t a = 0; a < merged.nodes.size(); ++a) {
		for (unsigned k = 0; k < k_ai_link_slots; ++k) {
			const uint32_t b = merged.nodes[a].link(k);
			if (b >= merged.nodes.size() || (a < parent_nodes) == (b < parent_nodes))
				continue;
			const uint32_t p = std::min(a, b), c = std::max(a, b);
			links.insert({p, c, links_to(merged.nodes[p], c), links_to(merged.nodes[c], p)});
		}
	}
	return links;
}

struct side_case {
	const char* side;
	// The child's rim that faces the parent: its nodes lie on this many lines along the side.
	uint32_t facing_pairs;
};

class place_side : public placement_game, public ::testing::WithParamInterface<side_case> {};

TEST_P(place_side, merging_at_the_printed_shift_stitches_the_whole_edge_and_preview_predicts_every_link)
{
	const side_case c = GetParam();
	const json_value place = run_json({"place", "p", "c", "--side", c.side, "--json"});
	EXPECT_EQ(place["facing_pairs"].number, c.facing_pairs);
	merge(place["options"].text);
	const uint32_t parent_nodes = uint32_t(level_ai("p").nodes.size());
	const xr_level_ai merged = level_ai("m");
	const auto links = cross_links(merged, parent_nodes);

	// Every child node of the facing rim is stitched to the parent.
	const sample_level_ai_shape child = flat_shape(k_child_size);
	const bool across_x = c.side[1] == 'x';
	std::set<uint32_t> rim;
	for (uint32_t line = 0; line < c.facing_pairs; ++line) {
		const uint32_t outer = c.side[0] == '+' ? 0 : (across_x ? child.columns : child.rows) - 1;
		rim.insert(parent_nodes + (across_x ? outer * child.rows + line : line * child.rows + outer));
	}
	std::set<uint32_t> stitched;
	for (const auto& [p, q, to_child, to_parent] : links)
		stitched.insert(q);
	for (uint32_t node : rim)
		EXPECT_TRUE(stitched.count(node)) << "child node " << node << " of the facing rim has no stitch link";
	// Each link takes a free slot of a rim node, which has one (two at a corner) on each side; the
	// straight and the diagonal partner within reach of a node share them.
	EXPECT_GE(links.size(), c.facing_pairs);
	EXPECT_LE(links.size(), 2 * c.facing_pairs + 2);
	EXPECT_EQ(place["stitch_links"].number, double(links.size()));

	// The preview at the place shift, read from its own options.
	std::vector<std::string> args = {"preview", "p", "c", "--json"};
	std::istringstream words(place["options"].text);
	for (std::string word; words >> word;)
		args.push_back(word);
	const json_value predicted = run_json(args, 0);
	EXPECT_TRUE(predicted["warnings"].items.empty());
	std::set<std::tuple<uint32_t, uint32_t, bool, bool>> predicted_links;
	for (const json_value& link : predicted["links"].items)
		if (link.items[2].boolean || link.items[3].boolean)
			predicted_links.insert({uint32_t(link.items[0].number), uint32_t(link.items[1].number),
				link.items[2].boolean, link.items[3].boolean});
	EXPECT_EQ(predicted_links, links);
	EXPECT_EQ(predicted["stitch_links"].number, double(links.size()));
	EXPECT_EQ(predicted["child_nodes_on_parent_nodes"].number, 0);
}

// The sample levels' collision and render boxes spread far beyond their AI grids: the preview notes
// that they overlap, but the merge does not warn of it, and so the preview exits 0.
INSTANTIATE_TEST_SUITE_P(sides, place_side,
	::testing::Values(side_case{"+x", 8 * k_child_size}, side_case{"-x", 8 * k_child_size},
		side_case{"+z", sample_ai_columns(k_child_size)}, side_case{"-z", sample_ai_columns(k_child_size)}),
	[](const ::testing::TestParamInfo<side_case>& info) {
		return std::string(info.param.side[0] == '+' ? "plus_" : "minus_") + info.param.side[1];
	});

TEST_F(placement_game, seam_reports_the_one_way_links_of_full_rim_nodes_and_a_connected_join)
{
	const json_value place = run_json({"place", "p", "c", "--side", "+x", "--json"});
	merge(place["options"].text);
	const json_value seam = run_json({"seam", "m", "--parent", "p", "--json"});
	EXPECT_TRUE(seam["connected"].boolean);
	EXPECT_EQ(seam["reached_from_parent"].number, seam["child_nodes"].number);
	EXPECT_EQ(seam["reaching_parent"].number, seam["child_nodes"].number);
	// A rim node has one free slot, and its first stitch takes it: the partners tried after that get
	// a link one way only.
	EXPECT_GT(seam["one_way"].number, 0);
	const xr_level_ai merged = level_ai("m");
	size_t one_way = 0;
	for (const json_value& pair : seam["pair_list"].items) {
		const uint32_t p = uint32_t(pair["parent"].number), c = uint32_t(pair["child"].number);
		const bool to_child = links_to(merged.nodes[p], c), to_parent = links_to(merged.nodes[c], p);
		const std::string state = to_child && to_parent ? "both_ways" : to_child || to_parent ? "one_way" : "not_linked";
		EXPECT_EQ(pair["state"].text, state) << p << " " << c;
		if (state == "one_way") {
			++one_way;
			EXPECT_EQ(pair["reason"].text, "no_free_slot");
			EXPECT_FALSE(merged.nodes[to_child ? c : p].has_free_link());
		}
	}
	EXPECT_EQ(double(one_way), seam["one_way"].number);
	EXPECT_EQ(seam["both_ways"].number + seam["one_way"].number,
		double(cross_links(merged, uint32_t(level_ai("p").nodes.size())).size()));
}

struct blocked_case {
	const char* name;
	// The child moved along +x and up by this much on top of the place shift.
	float further, raise;
	const char* reason;
};

class blocked_seam : public placement_game, public ::testing::WithParamInterface<blocked_case> {};

TEST_P(blocked_seam, seam_names_why_the_facing_pairs_are_not_linked)
{
	const blocked_case b = GetParam();
	const json_value place = run_json({"place", "p", "c", "--side", "+x", "--json"});
	const std::vector<json_value>& shift = place["shift"].items;
	merge("-x " + std::to_string(shift[0].number + b.further) + " -y " + std::to_string(shift[1].number + b.raise) +
		" -z " + std::to_string(shift[2].number));
	const json_value seam = run_json({"seam", "m", "--parent", "p", "--json"}, 1);
	EXPECT_FALSE(seam["connected"].boolean);
	EXPECT_EQ(seam["reached_from_parent"].number, 0);
	EXPECT_EQ(seam["both_ways"].number + seam["one_way"].number, 0);
	// Each child row meets the parent's row across from it.
	EXPECT_EQ(seam["not_linked"].number, 8 * k_child_size);
	EXPECT_EQ(seam["reasons"][b.reason].number, 8 * k_child_size);
	for (const json_value& pair : seam["pair_list"].items)
		EXPECT_EQ(pair["reason"].text, b.reason);

	tool_run text = run_terrastitch_inspect(game.path(), {"seam", "m", "--parent", "p"});
	EXPECT_EQ(text.exit_status, 1);
	EXPECT_NE(text.out.find("0 of 320 child nodes reached from the parent's nodes"), std::string::npos) << text.out;
	EXPECT_NE(text.out.find("the seam does not join the two maps both ways"), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(blocks, blocked_seam,
	::testing::Values(blocked_case{"a_gap_of_three_cells", 1.4f, 0, "distance"},
		blocked_case{"the_child_raised_by_3", 0, 3, "height"}),
	[](const ::testing::TestParamInfo<blocked_case>& info) { return std::string(info.param.name); });

class place_heights : public placement_game {
protected:
	// The child's AI map, its floor this far below the parent's.
	void lower_child(float by)
	{
		sample_rng rng(9);
		sample_level_ai_shape low = flat_shape(k_child_size);
		low.origin.y = -by;
		xr_memory_writer w;
		write_sample_level_ai(w, rng, low);
		write_text_file(game.path() / "levels" / "c" / "level.ai",
			std::string(reinterpret_cast<const char*>(w.data()), w.size()));
	}

	// The links between the parent's and the child's nodes that the merge at the options writes.
	size_t merged_links(const std::string& options)
	{
		merge(options);
		return cross_links(level_ai("m"), uint32_t(level_ai("p").nodes.size())).size();
	}
};

TEST_F(place_heights, where_level_rows_would_not_join_place_aligns_the_heights_by_itself_and_says_so)
{
	// The facing rows 5 apart in height, far beyond the stitch distance.
	lower_child(5);
	tool_run text = run_terrastitch_inspect(game.path(), {"place", "p", "c", "--side", "+x"});
	EXPECT_EQ(text.exit_status, 0) << text.out << text.err;
	EXPECT_NE(text.out.find(": -x 21 -y 5 -z 0\n"), std::string::npos) << text.out;
	EXPECT_NE(text.out.find("  at -y 0 the facing rows lie too far apart in height to be linked: -y 5 aligns them "
							"(give -y 0 to keep the heights as they are)\n"),
		std::string::npos) << text.out;

	const json_value place = run_json({"place", "p", "c", "--side", "+x", "--json"});
	EXPECT_EQ(place["height"].text, "aligned_by_itself");
	EXPECT_EQ(place["options"].text, "-x 21 -y 5 -z 0");
	EXPECT_EQ(place["would_join"].type, json_value::kind::null);
	// The merge at the printed shift stitches the facing rows, one link at least per row.
	const size_t links = merged_links(place["options"].text);
	EXPECT_GE(links, 8 * k_child_size);
	EXPECT_EQ(double(links), place["stitch_links"].number);

	// --align-y takes the same height; a -y of the user's own is kept, and the warning names the
	// shift that joins.
	EXPECT_EQ(run_json({"place", "p", "c", "--side", "+x", "--align-y", "--json"})["options"].text, "-x 21 -y 5 -z 0");
	const json_value kept = run_json({"place", "p", "c", "--side", "+x", "-y", "0", "--json"}, 1);
	EXPECT_EQ(kept["height"].text, "given");
	EXPECT_EQ(kept["options"].text, "-x 21 -y 0 -z 0");
	EXPECT_EQ(kept["stitch_links"].number, 0);
	EXPECT_EQ(kept["would_join"]["options"].text, "-x 21 -y 5 -z 0");
	EXPECT_EQ(kept["would_join"]["stitch_links"].number, double(links));
	tool_run warned = run_terrastitch_inspect(game.path(), {"place", "p", "c", "--side", "+x", "-y", "0"});
	EXPECT_EQ(warned.exit_status, 1);
	EXPECT_NE(warned.out.find("  warning: no stitch links at this shift; the two AI maps would not be joined; "
							  "-x 21 -y 5 -z 0 would give " + std::to_string(links) + " stitch links\n"),
		std::string::npos) << warned.out;
}

TEST_F(place_heights, a_small_height_difference_keeps_y_0_and_align_y_takes_the_median)
{
	// 0.5 apart the rows join as they are: y stays 0.
	lower_child(0.5f);
	const json_value plain = run_json({"place", "p", "c", "--side", "-z", "--json"});
	EXPECT_EQ(plain["height"].text, "zero");
	EXPECT_EQ(plain["shift"].items[1].number, 0);
	EXPECT_NEAR(plain["median_height_difference"].number, 0.5, 1e-4);
	const json_value aligned = run_json({"place", "p", "c", "--side", "-z", "--align-y", "--json"});
	EXPECT_EQ(aligned["options"].text, "-x 0 -y 0.5 -z -11.2");
	EXPECT_GE(aligned["stitch_links"].number, sample_ai_columns(k_child_size));
}

TEST_F(placement_game, a_gap_beyond_the_stitch_distance_is_refused_naming_the_largest_that_joins)
{
	tool_run run = run_terrastitch_inspect(game.path(), {"place", "p", "c", "--side", "+x", "--gap", "2"});
	EXPECT_EQ(run.exit_status, 2);
	EXPECT_EQ(run.out, "");
	EXPECT_NE(run.err.find("terrastitch-inspect: --gap 2: the child's nodes would lie 1.4 from the parent's, beyond "
						   "the stitch distance 1 within which border nodes are linked; the largest gap that still "
						   "joins is 1 cell (0.7)\n"),
		std::string::npos) << run.err;
}

TEST(placement, the_largest_joining_gap_is_the_stitchings_own_test)
{
	const std::pair<float, uint32_t> cases[] = {{0.7f, 1}, {0.5f, 2}, {0.3f, 3}, {0.25f, 4}, {1.0f, 1}, {1.2f, 0}, {0, 0}};
	for (const auto& [cell, gap] : cases) {
		EXPECT_EQ(largest_joining_gap(cell), gap) << cell;
		if (gap) {
			EXPECT_TRUE(within_stitch_distance({}, {float(gap) * cell, 0, 0})) << cell;
		}
		if (cell > 0) {
			EXPECT_FALSE(within_stitch_distance({}, {float(gap + 1) * cell, 0, 0})) << cell;
		}
	}
}

TEST(placement, the_shift_lands_the_child_on_the_parents_lattice_whatever_the_boxes)
{
	sample_rng rng(3);
	const xr_level_ai parent = make_sample_level_ai(rng, {.columns = 5, .rows = 4, .origin = {10.35f, 0, -3.5f}});
	const xr_level_ai child = make_sample_level_ai(rng, {.columns = 3, .rows = 6, .origin = {-7.7f, 0, 2.1f}});
	struct expected {
		map_side side;
		uint32_t gap;
		// The child's first node (its min corner) after the shift, in parent cells from the parent's.
		int x_cells, z_cells;
	};
	for (const expected& e : {expected{map_side::plus_x, 1, 5, 0}, expected{map_side::minus_x, 2, -4, 0},
			 expected{map_side::plus_z, 1, 0, 4}, expected{map_side::minus_z, 3, 0, -8}}) {
		const placement p = place_child(parent, child, e.side, e.gap);
		const double x_cells = (double(child.box.min.x) + p.shift.x - parent.box.min.x) / 0.7;
		const double z_cells = (double(child.box.min.z) + p.shift.z - parent.box.min.z) / 0.7;
		EXPECT_NEAR(x_cells, e.x_cells, 1e-3) << side_name(e.side);
		EXPECT_NEAR(z_cells, e.z_cells, 1e-3) << side_name(e.side);
		EXPECT_EQ(p.facing_pairs, e.side == map_side::plus_x || e.side == map_side::minus_x ? 4u : 3u);
	}
}

// A merged AI map of two generated levels of a size, the child to the parent's +x side.
ai_join merged_sample_map(uint32_t size)
{
	sample_rng rng(5);
	sample_level_ai_shape shape{.columns = sample_ai_columns(size), .rows = 8 * size, .cell_size = 0.7f};
	xr_level_ai parent = make_sample_level_ai(rng, shape);
	xr_level_ai child = make_sample_level_ai(rng, shape);
	return join_in_memory(std::move(parent), std::move(child), {sample_seam_shift(size), 0, 0});
}

double attribute(const std::string& svg, size_t from, const std::string& name)
{
	const size_t at = svg.find(" " + name + "=\"", from);
	return at == std::string::npos ? NAN : std::atof(svg.c_str() + at + name.size() + 3);
}

TEST(map_svg, the_map_of_a_size_1024_merge_stays_small_and_its_legend_lies_below_the_map)
{
	const ai_join join = merged_sample_map(1024);
	const seam_report seam = find_seam(join.merged, join.parent_nodes);
	const map_svg map = render_map_svg(join.merged, "m1024", join.parent_nodes, seam.pairs);
	EXPECT_LT(map.text.size(), 5u * 1000 * 1000);
	ASSERT_TRUE(map.block_cells.has_value());
	EXPECT_EQ(map.counts.stitch_links, linked_stitches(join.stitches));
	for (const char* id : {"parent-nodes", "child-nodes", "stitch-links", "seam-both-ways", "ticks", "scale-bar",
			 "legend"})
		EXPECT_NE(map.text.find(std::string("id=\"") + id + "\""), std::string::npos) << id;

	// The parent's blocks end at its last column of nodes, where the child's begin.
	const std::string parent_path = map.text.substr(map.text.find("id=\"parent-nodes\""));
	double parent_right = -INFINITY;
	const size_t start = parent_path.find(" d=\"") + 4, end = parent_path.find('"', start);
	for (size_t at = parent_path.find('M', start); at < end; at = parent_path.find('M', at + 1)) {
		double x = 0, y = 0, w = 0;
		ASSERT_EQ(std::sscanf(parent_path.c_str() + at + 1, "%lf %lfh%lf", &x, &y, &w), 3);
		parent_right = std::max(parent_right, x + w);
	}
	EXPECT_NEAR(parent_right, (sample_ai_columns(1024) - 0.5) * 0.7, 1e-3);

	// The map's bottom edge on the picture, from the group's transform and the box.
	const std::string& svg = map.text;
	const size_t group = svg.find("id=\"map\" transform=\"matrix(");
	ASSERT_NE(group, std::string::npos);
	double scale = 0, ty = 0;
	ASSERT_EQ(std::sscanf(svg.c_str() + group + 27, "%lf 0 0 %*f %*f %lf", &scale, &ty), 2);
	const size_t box = svg.find("id=\"level-box\"");
	const double bottom = ty + scale * (attribute(svg, box, "y") + attribute(svg, box, "height"));
	const double picture_height = attribute(svg, svg.find("<svg"), "height");
	const size_t legend = svg.find("id=\"legend\"");
	double lowest = 0;
	for (size_t at = svg.find("<text", legend); at != std::string::npos; at = svg.find("<text", at + 1)) {
		const double y = attribute(svg, at, "y");
		EXPECT_GT(y, bottom);
		lowest = std::max(lowest, y);
	}
	EXPECT_LT(lowest, picture_height);
}

TEST(map_svg, many_nodes_in_few_cells_are_drawn_in_blocks)
{
	// 200 000 nodes stacked on the 100 cells of a small box, each linked to the next.
	xr_level_ai ai;
	ai.cell_size = 0.7f;
	ai.box = {{0, 0, 0}, {6.3f, 0, 6.3f}};
	ai.update_row_length();
	for (uint32_t i = 0; i < 200'000; ++i) {
		xr_ai_node& node = ai.nodes.emplace_back();
		node.clear_links();
		node.packed_position = i % 100;
		node.add_link((i + 1) % 200'000);
	}
	const map_svg map = render_map_svg(ai, "stacked", 100'000u);
	EXPECT_TRUE(map.block_cells.has_value());
	EXPECT_LT(map.text.size(), 5u * 1000 * 1000);
	EXPECT_EQ(map.counts.parent_nodes + map.counts.child_nodes, 200'000u);
}

TEST(map_svg, renders_in_a_real_viewer_when_one_is_installed)
{
	if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "rsvg-convert is not installed";
	temp_folder folder;
	const ai_join join = merged_sample_map(64);
	write_text_file(folder.path() / "m.svg",
		render_map_svg(join.merged, "m64", join.parent_nodes, find_seam(join.merged, join.parent_nodes).pairs).text);
	const std::string command = "rsvg-convert \"" + (folder.path() / "m.svg").string() + "\" -o \"" +
		(folder.path() / "m.png").string() + "\"";
	ASSERT_EQ(std::system(command.c_str()), 0);
	const std::string png = read_whole_file(folder.path() / "m.png");
	ASSERT_GT(png.size(), 8u);
	EXPECT_EQ(png.substr(1, 3), "PNG");
}

} // namespace

namespace {

TEST_F(placement_game, command_lines_the_commands_cannot_use_exit_2_with_the_reason)
{
	std::filesystem::remove(game.path() / "levels" / "p" / "level.ai");
	std::filesystem::create_directories(game.path() / "levels" / "m");
	struct call {
		std::vector<std::string> args;
		const char* says;
	};
	const call calls[] = {
		{{"place", "c"}, "place: give the parent and the child level"},
		{{"place", "c", "c"}, "place: give --side +x, -x, +z or -z"},
		{{"place", "c", "c", "--side", "+y"}, "--side +y: give +x, -x, +z or -z"},
		{{"place", "c", "c", "--side", "+x", "--gap", "0"}, "--gap 0: give a whole number of cells"},
		{{"place", "c", "c", "--side", "+x", "-y", "up"}, "-y up: give a number"},
		{{"place", "c", "c", "--side", "+x", "-y", "1", "--align-y"}, "place: give -y or --align-y, not both"},
		{{"place", "c", "c", "c", "--side", "+x"}, "place: the parent and the child level only (c is one more)"},
		{{"place", "p", "c", "--side", "+x"}, "the parent level has no level.ai in levels\\p\\"},
		{{"preview", "c", "c", "-x", "east"}, "-x east: give a number"},
		{{"preview", "c", "c", "--bogus"}, "preview: unknown option --bogus"},
		{{"seam", "m"}, "seam: give --parent"},
		{{"seam", "m", "--parent"}, "--parent needs a value"},
		{{"seam", "m", "--parent", "c"}, "the merged level has no level.ai in levels\\m\\"},
	};
	for (const call& c : calls) {
		tool_run run = run_terrastitch_inspect(game.path(), c.args);
		EXPECT_EQ(run.exit_status, 2) << c.says;
		EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
		EXPECT_EQ(run.out, "") << c.says;
	}
}

} // namespace

namespace {

TEST_F(placement_game, preview_warns_of_what_would_spoil_the_join_and_passes_a_sound_one)
{
	tool_run sound = run_terrastitch_inspect(game.path(), {"preview", "p", "c", "-x", "21"});
	EXPECT_EQ(sound.exit_status, 0) << sound.out << sound.err;
	EXPECT_NE(sound.out.find("\nthe join looks sound\n"), std::string::npos) << sound.out;
	EXPECT_NE(sound.out.find("  stitch links: 33 "), std::string::npos) << sound.out;
	// The generated geometry reaches far beyond the AI grids: its boxes and faces overlap, in notes.
	EXPECT_NE(sound.out.find("  note: the collision boxes overlap: "), std::string::npos) << sound.out;
	EXPECT_NE(sound.out.find("  note: the collision faces of both levels lie over the same ground within 2 in height: "),
		std::string::npos) << sound.out;

	struct finding {
		std::vector<std::string> shift;
		const char* says;
	};
	const finding findings[] = {
		// The child's first column on the parent's last: one node on another per facing row.
		{{"-x", "20.3"}, "  warning: level.ai: 16 of the child's 320 nodes fall on parent nodes (the same cell"},
		{{"-x", "21.35"}, "  warning: level.ai: the shift lies 0.50 cells along x off the parent's grid of 0.7: the "
						  "child's navigation ends up moved by x 21.7, to the nearest cells, while its geometry moves "
						  "by x 21.35, 0.35 away from it; -x 21.7 keeps both together\n"},
		{{"-x", "21", "-z", "-0.2"}, "  warning: level.ai: the shift lies 0.29 cells along z off the parent's grid of "
									 "0.7: the child's navigation ends up moved by z 0, to the nearest cells, while its "
									 "geometry moves by z -0.2, 0.2 away from it; -z 0 keeps both together\n"},
		{{"-x", "23.1"}, "  warning: level.ai: no stitch link joins the two maps: at this shift their nodes lie 2.8 apart"},
	};
	for (const finding& f : findings) {
		std::vector<std::string> args = {"preview", "p", "c"};
		args.insert(args.end(), f.shift.begin(), f.shift.end());
		tool_run run = run_terrastitch_inspect(game.path(), args);
		EXPECT_EQ(run.exit_status, 1) << f.says;
		EXPECT_NE(run.out.find(f.says), std::string::npos) << run.out;
	}

	std::filesystem::remove(game.path() / "levels" / "p" / "level.details");
	std::filesystem::remove(game.path() / "levels" / "c" / "level.geom");
	tool_run files = run_terrastitch_inspect(game.path(), {"preview", "p", "c", "-x", "21"});
	EXPECT_EQ(files.exit_status, 1);
	EXPECT_NE(files.out.find("  warning: only the parent has level.geom: the merge stops without it\n"),
		std::string::npos) << files.out;
	EXPECT_NE(files.out.find("  warning: only the child has level.details; it is written alone, moved by the shift\n"),
		std::string::npos) << files.out;
}

// Two generated levels as the generator makes them, navigation heights and geometry included.
class generated_pair : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (auto [name, seed, size] : {std::tuple{"p", "7", "3"}, std::tuple{"c", "42", "2"}}) {
			tool_run run = run_tool(TERRASTITCH_GENERATOR, game.path(), {game.str(), name, seed, size});
			ASSERT_EQ(run.exit_status, 0) << run.err;
		}
	}

	temp_folder game;
};

// The lines of a merge's console that say what preview predicts.
struct merge_said {
	std::vector<std::string> warnings; // without "warning: "
	double stitch_links = -1;
	double on_parent = 0;
};

merge_said read_merge(const std::string& err)
{
	merge_said said;
	std::istringstream lines(err);
	for (std::string line; std::getline(lines, line);) {
		if (line.rfind("warning: ", 0) == 0) {
			said.warnings.push_back(line.substr(9));
			if (line.find(" of the child's ") != std::string::npos && line.find("fall on parent nodes") != std::string::npos)
				said.on_parent = std::atof(line.c_str() + std::string("warning: level.ai: ").size());
		}
		if (line.rfind("  AI nodes", 0) == 0) {
			const size_t links = line.rfind(", ");
			said.stitch_links = std::atof(line.c_str() + links + 2);
		}
	}
	return said;
}

TEST_F(generated_pair, preview_says_what_the_merge_says_and_exits_1_exactly_when_it_warns)
{
	struct shift_case {
		const char* name;
		std::vector<std::string> shift;
		// How many warnings the merge gives: the table holds clean and doubtful joins alike.
		size_t merge_warnings;
	};
	// The child's AI map flush against the parent's +x side lies sample_seam_shift(3) = 21 along x.
	const shift_case cases[] = {
		{"flush", {"-x", "21"}, 0},
		{"a gap of two cells", {"-x", "22.4"}, 1},
		{"overlapping", {"-x", "9.8"}, 1},
		{"overlapping and raised", {"-x", "9.8", "-y", "0.5", "-z", "2.1"}, 1},
		{"off the lattice", {"-x", "21.3"}, 1},
		{"off the lattice along both", {"-x", "10.1", "-z", "0.4"}, 2},
		{"far", {"-x", "500", "-z", "-300"}, 2},
	};
	for (const shift_case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> merge_args = {"-parent", "p", "-child", "c", "-out", "m"};
		merge_args.insert(merge_args.end(), c.shift.begin(), c.shift.end());
		const tool_run merged = run_terrastitch(game.path(), merge_args);
		ASSERT_EQ(merged.exit_status, 0) << merged.err;
		const merge_said said = read_merge(merged.err);
		ASSERT_GE(said.stitch_links, 0) << merged.err;
		EXPECT_EQ(said.warnings.size(), c.merge_warnings) << merged.err;

		std::vector<std::string> args = {"preview", "p", "c", "--json"};
		args.insert(args.end(), c.shift.begin(), c.shift.end());
		const tool_run run = run_terrastitch_inspect(game.path(), args);
		EXPECT_EQ(run.exit_status, said.warnings.empty() ? 0 : 1) << run.out << merged.err;
		json_value preview;
		ASSERT_TRUE(parse_json(run.out, preview)) << run.out << run.err;
		std::vector<std::string> warnings;
		for (const json_value& w : preview["warnings"].items)
			warnings.push_back(w.text);
		EXPECT_EQ(warnings, said.warnings);
		EXPECT_EQ(preview["sound"].boolean, said.warnings.empty());
		EXPECT_EQ(preview["stitch_links"].number, said.stitch_links);
		EXPECT_EQ(preview["child_nodes_on_parent_nodes"].number, said.on_parent);
	}
}

} // namespace

namespace {

// The picture without its title line.
std::string untitled(const std::string& svg)
{
	const size_t title = svg.find(" (x to the right, z up)</text>\n");
	const size_t start = svg.rfind('\n', title) + 1;
	return svg.substr(0, start) + svg.substr(svg.find('\n', title) + 1);
}

TEST_F(placement_game, the_preview_map_is_the_seam_map_of_the_merge_it_predicts)
{
	merge("-x 21 -y 0 -z 2.1");
	tool_run preview = run_terrastitch_inspect(game.path(), {"preview", "p", "c", "-x", "21", "-y", "0", "-z", "2.1",
		"--map", "preview.svg"});
	EXPECT_EQ(preview.exit_status, 0) << preview.out << preview.err;
	tool_run seam = run_terrastitch_inspect(game.path(), {"seam", "m", "--parent", "p", "--map", "seam.svg"});
	EXPECT_EQ(seam.exit_status, 0) << seam.out << seam.err;
	const std::string predicted = read_whole_file(game.path() / "preview.svg");
	EXPECT_NE(predicted.find("id=\"seam-one-way\""), std::string::npos);
	EXPECT_EQ(untitled(predicted), untitled(read_whole_file(game.path() / "seam.svg")));
}

} // namespace

namespace {

// The line of a text that starts with the prefix, empty when none does.
std::string line_starting(const std::string& text, const std::string& prefix)
{
	const size_t start = text.rfind(prefix, 0) == 0 ? 0 : text.find("\n" + prefix);
	if (start == std::string::npos)
		return {};
	const size_t from = start == 0 ? 0 : start + 1;
	return text.substr(from, text.find('\n', from) - from);
}

// preview refuses what the merge refuses, with the merge's own words, and writes nothing.
TEST_F(placement_game, preview_refuses_the_shifts_the_merge_refuses)
{
	const auto before = snapshot(game.path() / "levels");
	struct refusal {
		const char* word;
		const char* reason;
	};
	const refusal refusals[] = {
		{"nan", "a shift must be a finite number"},
		{"-inf", "a shift must be a finite number"},
		{"1e39", "a shift must be a finite number"},
		{"3.4e38", "a shift must lie between -1e+30 and 1e+30, or moved positions would overflow"},
	};
	for (const char* option : {"-x", "-y", "-z"}) {
		for (const refusal& r : refusals) {
			SCOPED_TRACE(std::string(option) + " " + r.word);
			const std::string says = std::string("refusing ") + option + " \"" + r.word + "\": " + r.reason;
			tool_run preview = run_terrastitch_inspect(game.path(), {"preview", "p", "c", option, r.word});
			EXPECT_EQ(preview.exit_status, 1);
			EXPECT_EQ(preview.err, "terrastitch-inspect: " + says + "\n");
			EXPECT_EQ(preview.out, "");
			tool_run merge = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", option, r.word, "-out", "m"});
			EXPECT_EQ(merge.exit_status, 1);
			EXPECT_EQ(line_starting(merge.err, "refusing "), says) << merge.err;
		}
	}
	EXPECT_TRUE(snapshot(game.path() / "levels") == before) << "the levels folder was touched";

	// A finite shift the merge's level.ai step cannot encode: the same line from both.
	tool_run preview = run_terrastitch_inspect(game.path(), {"preview", "p", "c", "-x", "1e30"});
	EXPECT_EQ(preview.exit_status, 1) << preview.err;
	EXPECT_EQ(preview.out, "");
	EXPECT_NE(preview.err.find("\nterrastitch-inspect: the merge would stop at its level.ai step, with the lines "
							   "above\n"), std::string::npos) << preview.err;
	EXPECT_EQ(preview.err.find("damaged data"), std::string::npos) << preview.err;
	tool_run merge = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "1e30", "-out", "m"});
	EXPECT_NE(merge.exit_status, 0);
	const std::string refused = line_starting(merge.err, "level.ai: child node ");
	EXPECT_NE(refused.find("lies outside what the merged grid can encode"), std::string::npos) << merge.err;
	EXPECT_EQ(line_starting(preview.err, "level.ai: child node "), refused) << preview.err;
}

} // namespace
