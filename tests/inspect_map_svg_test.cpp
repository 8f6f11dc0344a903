#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "inspect/map_svg.h"
#include "world/xr_level_ai.h"

namespace {

// Four nodes in a row along x (cell 1): 0 and 1 from the parent, 2 and 3 from the child; 0-1 and 1-2
// linked both ways, 2 -> 3 one way, 3 -> 99 past the map, and node 0 at z = 1.
xr_level_ai tiny_map()
{
	xr_level_ai ai;
	ai.cell_size = 1.0f;
	ai.box = {{0, 0, 0}, {3, 0, 1}};
	ai.update_row_length();
	const uint32_t cells[][2] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}};
	for (const auto& cell : cells) {
		xr_ai_node& node = ai.nodes.emplace_back();
		node.clear_links();
		node.packed_position = cell[0] * ai.row_length + cell[1];
	}
	auto link = [&](uint32_t from, uint32_t to) { EXPECT_TRUE(ai.nodes[from].add_link(to)); };
	link(0, 1);
	link(1, 0);
	link(1, 2);
	link(2, 1);
	link(2, 3);
	link(3, 99);
	return ai;
}

// The d attribute of the element with the id, or empty when there is none.
std::string path_data(const std::string& svg, const std::string& id)
{
	const size_t at = svg.find("id=\"" + id + "\"");
	if (at == std::string::npos)
		return {};
	const size_t start = svg.find(" d=\"", at) + 4;
	return svg.substr(start, svg.find('"', start) - start);
}

std::string attribute_of(const std::string& svg, const std::string& id, const std::string& name)
{
	const size_t at = svg.find("id=\"" + id + "\"");
	const size_t start = svg.find(" " + name + "=\"", at) + name.size() + 3;
	return svg.substr(start, svg.find('"', start) - start);
}

size_t squares(const std::string& d) { return size_t(std::count(d.begin(), d.end(), 'z')); }
size_t lines(const std::string& d) { return size_t(std::count(d.begin(), d.end(), 'L')); }

TEST(map_svg, with_a_parent_draws_both_levels_and_the_stitch_link_in_their_own_colours)
{
	const map_svg map = render_map_svg(tiny_map(), "tiny", 2u);
	const std::string& svg = map.text;
	EXPECT_EQ(squares(path_data(svg, "parent-nodes")), 2u);
	EXPECT_EQ(squares(path_data(svg, "child-nodes")), 2u);
	// Each undirected link once; the one-way link counts too, the link past the map does not.
	EXPECT_EQ(lines(path_data(svg, "parent-links")), 1u);
	EXPECT_EQ(lines(path_data(svg, "stitch-links")), 1u);
	EXPECT_EQ(lines(path_data(svg, "child-links")), 1u);
	EXPECT_EQ(path_data(svg, "stitch-links"), "M1 0L2 0");
	EXPECT_EQ(map.counts.parent_nodes, 2u);
	EXPECT_EQ(map.counts.child_nodes, 2u);
	EXPECT_EQ(map.counts.stitch_links, 1u);

	const std::string parent_fill = attribute_of(svg, "parent-nodes", "fill");
	const std::string child_fill = attribute_of(svg, "child-nodes", "fill");
	const std::string stitch_stroke = attribute_of(svg, "stitch-links", "stroke");
	EXPECT_NE(parent_fill, child_fill);
	EXPECT_NE(stitch_stroke, attribute_of(svg, "parent-links", "stroke"));
	EXPECT_NE(stitch_stroke, attribute_of(svg, "child-links", "stroke"));
	EXPECT_NE(svg.find("stitch links (1)"), std::string::npos);
	EXPECT_NE(svg.find("id=\"level-box\""), std::string::npos);
}

TEST(map_svg, z_points_up_the_picture)
{
	const std::string svg = render_map_svg(tiny_map(), "tiny", std::nullopt).text;
	// Node 0 lies at z = 1: its square (side 0.45, centred) starts at y = -1.225.
	EXPECT_EQ(path_data(svg, "nodes").rfind("M-0.225 -1.225h0.45v0.45h-0.45z", 0), 0u);
	// The box from z = 0 to 1 covers y = -1 to 0.
	EXPECT_EQ(attribute_of(svg, "level-box", "y"), "-1");
	EXPECT_EQ(attribute_of(svg, "level-box", "height"), "1");
}

TEST(map_svg, without_a_parent_every_node_is_one_level)
{
	const map_svg map = render_map_svg(tiny_map(), "a <level> & \"name\"", std::nullopt);
	EXPECT_EQ(squares(path_data(map.text, "nodes")), 4u);
	EXPECT_EQ(lines(path_data(map.text, "links")), 3u);
	EXPECT_EQ(map.text.find("child-nodes"), std::string::npos);
	EXPECT_EQ(map.text.find("stitch-links"), std::string::npos);
	EXPECT_NE(map.text.find("a &lt;level&gt; &amp; &quot;name&quot;"), std::string::npos);
}

TEST(map_svg, one_path_per_kind_however_many_nodes)
{
	xr_level_ai ai;
	ai.cell_size = 0.7f;
	ai.box = {{0, 0, 0}, {69.3f, 0, 69.3f}};
	ai.update_row_length();
	for (uint32_t i = 0; i < 100 * 100; ++i) {
		xr_ai_node& node = ai.nodes.emplace_back();
		node.clear_links();
		node.packed_position = i;
		if (i + 1 < 10000)
			node.add_link(i + 1);
	}
	const std::string svg = render_map_svg(ai, "big", 5000u).text;
	EXPECT_LT(std::count(svg.begin(), svg.end(), '\n'), 30);
	EXPECT_EQ(squares(path_data(svg, "parent-nodes")) + squares(path_data(svg, "child-nodes")), 10000u);
	EXPECT_EQ(lines(path_data(svg, "stitch-links")), 1u);
}

} // namespace
