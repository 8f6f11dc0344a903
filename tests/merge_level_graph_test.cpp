/*
 * Checks that merge appends a child's level graph to the parent's with its vertex, edge and point
 * indices raised by the parent's counts, and that process shifts the child's vertex positions.
 * regular_graph builds graphs whose contents can be predicted from the vertex index and tag; saved
 * and load_graph turn a graph into bytes and back, which also serves to take a snapshot before a
 * call changes it. The last test runs the whole step on files, first with a parent and then
 * without.
 */
#include <gtest/gtest.h>

#include <bit>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/merge_level_graph.h"
#include "merge/merge_step.h"
#include "tests/level_test_bytes.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"
#include "tools/sample_level_graph.h"
#include "world/xr_level_graph.h"

namespace {

xr_level_graph load_graph(const std::vector<uint8_t>& file)
{
	xr_reader r(file.data(), file.size());
	xr_level_graph graph;
	graph.load(r);
	return graph;
}

// Vertex i has edges_per_vertex edges (to vertex (i + 1) mod n), points_per_vertex points, node
// reference node_base + i and type bytes tagged with tag.
xr_level_graph regular_graph(uint32_t vertex_count, uint8_t edges_per_vertex, uint8_t points_per_vertex,
	uint32_t node_base, uint8_t tag)
{
	xr_level_graph graph;
	graph.identifier.fill(tag);
	graph.levels.push_back({"level_" + std::to_string(tag), "", {}, tag, {}});
	for (uint32_t i = 0; i < vertex_count; ++i) {
		xr_graph_vertex v;
		v.first_position = {float(i), float(tag), 0};
		v.second_position = {float(i), float(tag), 1};
		v.node_reference = node_base + i;
		v.type_bytes = {tag, 1, 2, 3};
		v.level_byte = tag;
		// Vertices own consecutive runs of edges: with three edges per vertex, vertex 4 starts at
		// edge 12.
		v.first_edge = i * edges_per_vertex;
		v.edge_count = edges_per_vertex;
		v.first_point = points_per_vertex ? i * points_per_vertex : 0;
		v.point_count = points_per_vertex;
		graph.vertices.push_back(v);
		// The edge value comes from the tag, so 9.5 marks an edge of the graph tagged 9.
		for (uint8_t k = 0; k < edges_per_vertex; ++k)
			graph.edges.push_back({(i + 1) % vertex_count, float(tag) + 0.5f});
		// Words 0 to 2 record the tag, the owning vertex and the position within that vertex's
		// points.
		for (uint8_t k = 0; k < points_per_vertex; ++k)
			graph.points.push_back({{tag, i, k, 0, 0}});
	}
	return graph;
}

bool same_bits(const vec3f& a, const vec3f& b)
{
	return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x)
		&& std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y)
		&& std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

} // namespace

TEST(merge_level_graph, merge_renumbers_child_records_behind_the_parents)
{
	// The parent has 10 vertices, 30 edges and 10 points, which are the amounts added to the
	// child's indices.
	xr_level_graph parent = regular_graph(10, 3, 1, 0, 7);
	xr_level_graph child = regular_graph(2, 2, 0, 500, 9);
	// Child vertex 0 has edges 0 and 1 to vertex 1, vertex 1 edges 2 and 3 to vertex 0, and two points.
	child.vertices[1].point_count = 2;
	child.points = {{{9, 1, 0, 0, 0}}, {{9, 1, 1, 0, 0}}};
	const xr_level_graph parent_before = load_graph(saved(parent));

	merge(parent, child);

	ASSERT_EQ(parent.vertices.size(), 12u);
	ASSERT_EQ(parent.edges.size(), 34u);
	ASSERT_EQ(parent.points.size(), 12u);
	// The child's level entry is not carried over.
	EXPECT_EQ(parent.levels.size(), 1u);
	EXPECT_EQ(parent.levels[0].name, "level_7");
	EXPECT_EQ(parent.identifier[0], 7);
	EXPECT_EQ(parent.version, k_graph_version_newest);
	for (size_t i = 0; i < 10; ++i) {
		EXPECT_EQ(parent.vertices[i].first_edge, parent_before.vertices[i].first_edge);
		EXPECT_EQ(parent.vertices[i].first_point, parent_before.vertices[i].first_point);
	}
	for (size_t j = 0; j < 30; ++j)
		EXPECT_EQ(parent.edges[j].target, parent_before.edges[j].target);

	const xr_graph_vertex& c0 = parent.vertices[10];
	const xr_graph_vertex& c1 = parent.vertices[11];
	// 30 parent edges come first, so the child's starts 0 and 2 become 30 and 32.
	EXPECT_EQ(c0.first_edge, 30u);
	EXPECT_EQ(c1.first_edge, 32u);
	EXPECT_EQ(c1.first_point, 10u);
	EXPECT_EQ(c1.point_count, 2);
	// Child edge 0 led to vertex 1 and now leads to 1 + 10 = 11; child edge 2 led to vertex 0 and
	// now leads to 10.
	EXPECT_EQ(parent.edges[30].target, 11u);
	EXPECT_EQ(parent.edges[32].target, 10u);
	EXPECT_EQ(parent.edges[30].value, 9.5f);
	EXPECT_EQ(parent.points[11].words, (std::array<uint32_t, 5>{9, 1, 1, 0, 0}));
	// Node references name the child's own AI map nodes and are not renumbered; the other bytes stay.
	EXPECT_EQ(c0.node_reference, 500u);
	EXPECT_EQ(c1.node_reference, 501u);
	EXPECT_EQ(c1.level_byte, 9);
	EXPECT_EQ(c0.type_bytes, (std::array<uint8_t, 4>{9, 1, 2, 3}));
	EXPECT_EQ(c1.second_position, (vec3f{1, 9, 1}));

	EXPECT_TRUE(child.vertices.empty());
	EXPECT_TRUE(child.edges.empty());
	EXPECT_TRUE(child.points.empty());
	// The merged graph is consistent: it loads back with every index checked.
	const std::vector<uint8_t> file = saved(parent);
	// Saving the reloaded graph has to give the same bytes, so nothing is lost on the way through
	// the file.
	EXPECT_EQ(saved(load_graph(file)), file);
}

TEST(merge_level_graph, merge_keeps_the_parents_older_layout)
{
	xr_level_graph parent = regular_graph(3, 1, 1, 0, 1);
	parent.version = k_graph_version_older;
	xr_level_graph child = regular_graph(2, 2, 0, 0, 2);
	child.version = 9;
	merge(parent, child);
	const std::vector<uint8_t> file = saved(parent);
	const xr_level_graph merged = load_graph(file);
	EXPECT_TRUE(merged.older_layout());
	EXPECT_EQ(merged.vertices.size(), 5u);
	// Edge 3 is the child's first, behind three parent edges; its target 1 becomes 1 + 3 = 4.
	EXPECT_EQ(merged.edges[3].target, 4u);
}

TEST(merge_level_graph, merge_numbers_vertices_up_to_the_parents_layout_limit)
{
	{
		// 65534 + 1 vertices exactly fill the layout of the newest version.
		xr_level_graph parent = regular_graph(65534, 0, 0, 0, 1);
		xr_level_graph child = regular_graph(1, 0, 0, 0, 2);
		merge(parent, child);
		EXPECT_EQ(load_graph(saved(parent)).vertices.size(), 65535u);
	}
	{
		// The older layout takes one vertex more, so the same 65535 + 1 that fails below succeeds
		// here.
		xr_level_graph parent = regular_graph(65535, 0, 0, 0, 1);
		parent.version = k_graph_version_older;
		xr_level_graph child = regular_graph(1, 0, 0, 0, 2);
		merge(parent, child);
		EXPECT_EQ(load_graph(saved(parent)).vertices.size(), 65536u);
	}
	xr_level_graph parent = regular_graph(65535, 0, 0, 0, 1);
	xr_level_graph child = regular_graph(1, 0, 0, 0, 2);
	// The death test runs merge in a child process and matches the text against its error output,
	// so this process goes on.
	EXPECT_DEATH(merge(parent, child),
		"level.graph: the merged graph would have 65536 vertices, more than the 65535 its layout can number");
}

TEST(merge_level_graph, process_moves_both_positions_of_the_child_only)
{
	// ctx refers to the settings that inputs() passes on, so changing its shift later in the test
	// affects the second process call.
	run_settings& ctx = fresh_hand_offs().settings;
	ctx.shift = {10, -20, 0.5f};
	xr_level_graph parent = regular_graph(2, 1, 1, 0, 1);
	xr_level_graph child = regular_graph(3, 1, 1, 0, 2);
	const std::vector<uint8_t> parent_file = saved(parent);
	const xr_level_graph child_before = load_graph(saved(child));

	process(&parent, child, the_hand_offs.inputs());

	for (size_t i = 0; i < 3; ++i) {
		EXPECT_EQ(child.vertices[i].first_position, child_before.vertices[i].first_position + ctx.shift);
		EXPECT_EQ(child.vertices[i].second_position, child_before.vertices[i].second_position + ctx.shift);
		EXPECT_EQ(child.edges[i].value, child_before.edges[i].value);
		EXPECT_EQ(child.points[i].words, child_before.points[i].words);
	}
	EXPECT_EQ(child.levels[0].position, child_before.levels[0].position);
	// Comparing saved bytes covers the whole saved parent, not just its positions.
	EXPECT_EQ(saved(parent), parent_file);

	// Alone, and with no shift, where even -0 stays as it is.
	ctx.shift = {};
	// Adding a zero shift would turn this -0 into +0, which == cannot see and same_bits can.
	child.vertices[0].first_position = {-0.0f, 1, 2};
	const vec3f before = child.vertices[0].first_position;
	process(nullptr, child, the_hand_offs.inputs());
	EXPECT_TRUE(same_bits(child.vertices[0].first_position, before));
}

TEST(merge_level_graph, step_writes_merged_graph_and_child_alone)
{
	temp_folder root;
	use_level_folders(root.path());
	run_settings& ctx = fresh_hand_offs().settings;
	ctx.shift = {0, 100, 0};
	sample_rng rng(5);
	const sample_level_graph_shape parent_shape = {.vertices = 20, .ai_nodes = 50};
	// Version 8 differs from the parent's, so the version of the output shows which graph it was
	// taken from.
	const sample_level_graph_shape child_shape = {.vertices = 7, .ai_nodes = 30, .version = 8};
	const auto sample = [&](const sample_level_graph_shape& shape) {
		return bytes_of([&](xr_writer& w) { write_sample_level_graph(w, rng, shape); });
	};
	const std::vector<uint8_t> parent_file = sample(parent_shape);
	const std::vector<uint8_t> child_file = sample(child_shape);
	write_text_file(root.path() / "p" / "level.graph", std::string(parent_file.begin(), parent_file.end()));
	write_text_file(root.path() / "c" / "level.graph", std::string(child_file.begin(), child_file.end()));
	// Loaded from the bytes before the step runs, these are the unshifted originals to compare
	// with.
	const xr_level_graph parent = load_graph(parent_file);
	const xr_level_graph child = load_graph(child_file);

	EXPECT_EQ(run_optional_step<xr_level_graph>("level.graph").result, step_result::merged);
	const std::string merged_text = read_whole_file(root.path() / "d" / "level.graph");
	const xr_level_graph merged = load_graph({merged_text.begin(), merged_text.end()});
	ASSERT_EQ(merged.vertices.size(), 27u);
	EXPECT_EQ(merged.edges.size(), parent.edges.size() + child.edges.size());
	EXPECT_EQ(merged.version, k_graph_version_newest);
	// Vertices 0 to 19 are the parent's, so the child's first is number 20.
	EXPECT_EQ(merged.vertices[20].first_position, child.vertices[0].first_position + ctx.shift);
	EXPECT_EQ(merged.vertices[20].first_edge, parent.edges.size() + child.vertices[0].first_edge);

	// Without a parent file the child is still shifted and written, now under its own version,
	// over the result of the first run.
	std::filesystem::remove(root.path() / "p" / "level.graph");
	EXPECT_EQ(run_optional_step<xr_level_graph>("level.graph").result, step_result::merged);
	const std::string alone_text = read_whole_file(root.path() / "d" / "level.graph");
	const xr_level_graph alone = load_graph({alone_text.begin(), alone_text.end()});
	ASSERT_EQ(alone.vertices.size(), 7u);
	EXPECT_EQ(alone.version, 8u);
	EXPECT_EQ(alone.vertices[6].second_position, child.vertices[6].second_position + ctx.shift);
}
