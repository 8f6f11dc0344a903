/*
 * Tests how the level.ai step joins a child's navigation grid to a parent's. The tests generate
 * small grids and put the shift and output version into the shared hand-offs. process then
 * re-encodes both maps into one united box and finds their border nodes, and merge puts the
 * child's nodes behind the parent's and links border nodes that lie close together. process has to
 * run first, and join_appended_nodes must be called before the merged nodes are read as one list.
 * One test runs the whole step on files, and the last holds the inputs that process refuses.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <algorithm>
#include <cmath>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/ai_grid_join.h"
#include "merge/merge_level_ai.h"
#include "merge/merge_step.h"
#include "tests/level_test_bytes.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"
#include "tools/sample_level_ai.h"
#include "world/xr_level_ai.h"

namespace {

// Call this before process, which gets the settings through the_hand_offs.inputs(). The reference
// leads into that shared state, so a later call changes what it refers to.
run_settings& fresh_context(vec3f shift, uint32_t ai_version = 8)
{
	run_settings& ctx = fresh_hand_offs().settings;
	ctx.shift = shift;
	ctx.ai_version = ai_version;
	return ctx;
}

// A flat 3 x 3 grid of cell 1 at the origin: node i * 3 + k at (i, 0, k).
xr_level_ai flat_grid(uint32_t version = 8)
{
	// The fixed seed gives the same grid on each call, so parent and child start out equal apart
	// from the version asked for.
	sample_rng rng(7);
	return make_sample_level_ai(rng,
		{.columns = 3, .rows = 3, .cell_size = 1.0f, .height_range = 1.0f, .version = version, .random_heights = false});
}

using link_table = std::vector<std::array<uint32_t, 4>>;

// In a plain grid the four slots hold the neighbours toward -x, +z, +x and -z, in that order.
// Comparing whole tables also catches a link that should not be there.
link_table links_of(const xr_level_ai& map)
{
	link_table table;
	for (const xr_ai_node& node : map.nodes)
		table.push_back({node.link(0), node.link(1), node.link(2), node.link(3)});
	return table;
}

// The links of two 3 x 3 grids put one after the other, before any stitching.
link_table appended_grid_links()
{
	link_table table;
	for (uint32_t base : {0u, 9u}) {
		for (uint32_t i = 0; i < 3; ++i) {
			for (uint32_t k = 0; k < 3; ++k) {
				// Node 4, the centre of the first grid, gets 1, 5, 7 and 3; corner 8 gets 5, none,
				// none and 7. The second grid has the same links raised by 9, as the merge must
				// raise the child's.
				const uint32_t n = base + i * 3 + k;
				table.push_back({i > 0 ? n - 3 : k_ai_no_link, k < 2 ? n + 1 : k_ai_no_link,
					i < 2 ? n + 3 : k_ai_no_link, k > 0 ? n - 1 : k_ai_no_link});
			}
		}
	}
	return table;
}

// One direction of a link. A stitched pair takes two of these, which is why the number of stitch
// links is compared with half the list.
struct added_link {
	uint32_t node;
	unsigned slot;
	uint32_t target;
};

// The lines the step prints, apart from the warnings, and what the step learnt.
struct merged_log {
	std::string lines;
	std::vector<std::string> warnings;
	step_facts facts;
};

// Runs process and merge in their required order and sorts what they print into warnings and other
// lines. Afterwards parent holds all nodes in one list and child has none.
merged_log merge_quietly(xr_level_ai& parent, xr_level_ai& child)
{
	testing::internal::CaptureStderr();
	merged_log log;
	// Both calls report facts, and the sum is what a test sees: warnings from either one are
	// counted together.
	log.facts = process(&parent, child, the_hand_offs.inputs());
	log.facts += merge(parent, child);
	// The step leaves the child's nodes to follow the parent's when saved; the checks read one list.
	parent.join_appended_nodes();
	// Ends the capture begun above. A failure between the two would leave the error stream
	// captured for later tests.
	std::istringstream printed(testing::internal::GetCapturedStderr());
	for (std::string line; std::getline(printed, line);) {
		if (line.rfind("warning: ", 0) == 0)
			log.warnings.push_back(line);
		else
			log.lines += line + "\n";
	}
	return log;
}

// The stitching as a plain loop over every pair of border nodes: what the merge must match.
void stitch_every_pair(xr_level_ai& parent, const xr_level_ai& child, uint32_t first_child)
{
	// Both loops run in the order of the border lists. That order decides which link gets a free
	// slot when several nodes compete for it.
	for (uint32_t p : parent.border_nodes) {
		for (uint32_t q : child.border_nodes) {
			const vec3f a = parent.node_position(parent.nodes[p]);
			// The child's nodes were copied into the parent's list in packed form. The child map
			// can still decode them, as process has given both maps the same box, row length and
			// height range.
			const vec3f b = child.node_position(parent.nodes[first_child + q]);
			const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
			// The limit itself counts as close enough: nodes stacked 1.0 apart are linked, nodes
			// 1.01 apart are not.
			if (std::sqrt(dx * dx + dy * dy + dz * dz) <= 1.0f) {
				// Both directions are tried on their own, so when one node has no free slot the
				// link remains one way.
				parent.nodes[p].add_link(first_child + q);
				parent.nodes[first_child + q].add_link(p);
			}
		}
	}
}

} // namespace

TEST(merge_level_ai, merge_stitches_two_grids_across_the_seam)
{
	struct placement {
		const char* name;
		vec3f shift;
		std::vector<added_link> added;
		// The start of each warning, in order.
		std::vector<std::string> warnings;
		// How many child nodes share a cell with a parent node at most 1 away in height.
		uint64_t on_parent = 0;
	};
	// Parent column x = 2 holds nodes 6, 7, 8; the child's column 0 becomes nodes 9, 10, 11. Each side
	// fills its first free slot: 2 (toward +x) for nodes 6 and 7, 1 for the corner 8, 0 on the child.
	const std::vector<added_link> straight = {{6, 2, 9}, {9, 0, 6}, {7, 2, 10}, {10, 0, 7}, {8, 1, 11}, {11, 0, 8}};
	// Shift 3 puts the child's first column at x 3, one cell past the parent's last, while 3.5
	// goes to 4 and leaves a gap of 2. With z 1 added, child node 9 lies at (3, 0, 1) and meets
	// parent node 7 at (2, 0, 1). A slot is the first free one and need not match the direction:
	// beyond the far z edge node 2 takes slot 0 for a neighbour toward +z.
	const placement placements[] = {
		{"side by side", {3, 0, 0}, straight, {}},
		{"a gap of half a cell", {3.5f, 0, 0}, {},
			{"warning: level.ai: the shift lies 0.50 cells along x off the parent's grid of 1: the child's navigation "
			 "ends up moved by x 4, to the nearest cells, while its geometry moves by x 3.5, 0.5 away from it; -x 4 "
			 "keeps both together",
				"warning: level.ai: no stitch link joins the two maps: at this shift their nodes lie 2 apart (2 along x, "
				"0 along z)"}},
		{"off the grid along x and z", {3.5f, 0, 0.25f}, {},
			{"warning: level.ai: the shift lies 0.50 cells along x and 0.25 along z off the parent's grid of 1: the "
			 "child's navigation ends up moved by x 4, z 0, to the nearest cells, while its geometry moves by x 3.5, "
			 "z 0.25, 0.559 away from it (0.5 along x, 0.25 along z); -x 4 -z 0 keeps both together",
				"warning: level.ai: no stitch link joins the two maps"}},
		{"one row along z", {3, 0, 1}, {{7, 2, 9}, {9, 0, 7}, {8, 1, 10}, {10, 0, 8}}, {}},
		{"stacked 1.0 above the last column", {2, 1.0f, 0}, straight,
			{"warning: level.ai: 3 of the child's 9 nodes fall on parent nodes"}, 3},
		{"stacked 1.01 above the last column", {2, 1.01f, 0}, {},
			{"warning: level.ai: no stitch link joins the two maps: they meet, but none of the parent's 8 border nodes "
			 "lies within 1 of one of the child's 8"}},
		{"beyond the far z edge", {0, 0, 3}, {{2, 0, 9}, {9, 0, 2}, {5, 1, 12}, {12, 3, 5}, {8, 1, 15}, {15, 2, 8}}, {}},
	};
	for (const placement& c : placements) {
		SCOPED_TRACE(c.name);
		fresh_context(c.shift);
		xr_level_ai parent = flat_grid();
		xr_level_ai child = flat_grid();

		const merged_log log = merge_quietly(parent, child);

		// Eight of nine, since the centre node has all four slots taken and so is no border node.
		EXPECT_EQ(log.lines, "found 8 border nodes\nfound 8 border nodes\n.....add links\n");
		// Has to stop the test on a mismatch, as the loop below indexes the printed warnings by
		// the number expected.
		ASSERT_EQ(log.warnings.size(), c.warnings.size()) << testing::PrintToString(log.warnings);
		for (size_t i = 0; i < c.warnings.size(); ++i)
			EXPECT_EQ(log.warnings[i].rfind(c.warnings[i], 0), 0u) << log.warnings[i];
		EXPECT_EQ(log.facts.warnings, c.warnings.size());
		// The facts carry each printed line's text, for those that show the merge's warnings.
		ASSERT_EQ(log.facts.warning_lines.size(), log.warnings.size());
		for (size_t i = 0; i < log.warnings.size(); ++i)
			EXPECT_EQ("warning: " + log.facts.warning_lines[i], log.warnings[i]);
		EXPECT_EQ(log.facts.child_ai_nodes_on_parent, c.on_parent);
		EXPECT_EQ(log.facts.stitch_links, c.added.size() / 2);
		EXPECT_EQ(log.facts.parent_ai_nodes, 9u);
		EXPECT_EQ(log.facts.child_ai_nodes, 9u);
		ASSERT_EQ(parent.nodes.size(), 18u);
		// The merge takes the nodes out of the child, so whatever a test needs from them must be
		// read beforehand.
		EXPECT_TRUE(child.nodes.empty());
		// Starts from the unstitched links and writes in only the listed ones, so the comparison
		// also proves that all other slots stayed as they were.
		link_table expected = appended_grid_links();
		for (const added_link& a : c.added)
			expected[a.node][a.slot] = a.target;
		EXPECT_EQ(links_of(parent), expected);
	}
}

TEST(merge_level_ai, process_reencodes_both_grids_into_the_united_box)
{
	// The inputs have versions 8 and 9 and the output 10, so neither map can pass by keeping its
	// own version.
	fresh_context({3, 0, 1}, 10);
	xr_level_ai parent = flat_grid(8);
	xr_level_ai child = flat_grid(9);
	testing::internal::CaptureStderr();
	process(&parent, child, the_hand_offs.inputs());
	testing::internal::GetCapturedStderr();

	// The parent spans x and z 0 to 2. The child's box moves to x 3 to 5 and z 1 to 3, so the
	// union ends at (5, 1, 3), and its z length of 3 gives rows of 4 cells.
	const bbox3f united = {{0, 0, 0}, {5, 1, 3}};
	for (const xr_level_ai* map : {&parent, &child}) {
		EXPECT_EQ(map->box, united);
		EXPECT_EQ(map->row_length, 4u);
		EXPECT_EQ(map->version, 10u);
		EXPECT_EQ(map->height_range, 1.0f);
	}
	for (uint32_t i = 0; i < 3; ++i) {
		for (uint32_t k = 0; k < 3; ++k) {
			EXPECT_EQ(parent.nodes[i * 3 + k].packed_position, i * 4 + k);
			// A packed position is column times row length plus row. Child node 0 moves to column
			// 3, row 1, which is 3 * 4 + 1 = 13.
			EXPECT_EQ(child.nodes[i * 3 + k].packed_position, (i + 3) * 4 + k + 1);
			EXPECT_EQ(child.node_position(child.nodes[i * 3 + k]), (vec3f{float(i) + 3, 0, float(k) + 1}));
		}
	}
}

// Rows far longer than a map has nodes take the per-node way through the re-encoding.
TEST(merge_level_ai, process_reencodes_a_grid_of_very_long_rows)
{
	fresh_context({3, 0, 1}, 10);
	xr_level_ai parent = flat_grid(8);
	// Stretching the box alone gives rows of 70001 cells for a map of only nine nodes.
	parent.box.max.z = 70000;
	parent.update_row_length();
	ASSERT_EQ(parent.row_length, 70001u);
	// The old positions 0 to 8 would all fall into the first long row, so the nodes are laid out
	// again, 30000 cells apart along z.
	for (uint32_t i = 0; i < 3; ++i) {
		for (uint32_t k = 0; k < 3; ++k)
			parent.nodes[i * 3 + k].packed_position = i * 70001 + k * 30000;
	}
	xr_level_ai child = flat_grid(9);
	testing::internal::CaptureStderr();
	process(&parent, child, the_hand_offs.inputs());
	testing::internal::GetCapturedStderr();

	for (const xr_level_ai* map : {&parent, &child})
		EXPECT_EQ(map->row_length, 70001u);
	for (uint32_t i = 0; i < 3; ++i) {
		for (uint32_t k = 0; k < 3; ++k) {
			// The united box grows only along x, so the row length and the parent's positions
			// stay. The child's last node lands on 5 * 70001 + 3 = 350008.
			EXPECT_EQ(parent.nodes[i * 3 + k].packed_position, i * 70001 + k * 30000);
			EXPECT_EQ(child.nodes[i * 3 + k].packed_position, (i + 3) * 70001 + k + 1);
		}
	}
}

TEST(merge_level_ai, merge_unites_the_box_of_a_parent_without_nodes)
{
	// A version 5 file: its header alone, with a cell size the child does not share.
	xr_memory_writer w;
	// Written field by field, because save refuses versions below 8. The floor at -1 and the
	// height range of 4 both differ from the child's, so the test can tell which map each result
	// came from.
	w.write_u32(5);
	w.write_u32(3);
	w.write_f32(0.7f);
	w.write_f32(4.0f);
	w.write_bbox3f({{-10, -1, -10}, {0, 0, 0}});
	xr_reader r(w.data(), w.size());
	xr_level_ai parent;
	parent.load(r);
	ASSERT_TRUE(parent.nodes.empty());
	xr_level_ai child = flat_grid(10);
	fresh_context({1, 0, 1}, 9);

	testing::internal::CaptureStderr();
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "found 0 border nodes\nfound 8 border nodes\n.....add links\n");
	parent.join_appended_nodes();

	// The child's box moves to (1, 0, 1) to (3, 1, 3), and the union with the parent's reaches
	// from -10 to 3 along x and z, though the parent has no nodes.
	EXPECT_EQ(parent.box, (bbox3f{{-10, -1, -10}, {3, 1, 3}}));
	EXPECT_EQ(parent.version, 9u);
	EXPECT_EQ(parent.height_range, 4.0f);
	// The grid spacing comes from the only map that has nodes.
	EXPECT_EQ(parent.cell_size, 1.0f);
	// A z length of 13 at cell size 1 gives 13 + 1 cells in a row.
	EXPECT_EQ(parent.row_length, 14u);
	ASSERT_EQ(parent.nodes.size(), 9u);
	for (uint32_t i = 0; i < 3; ++i) {
		for (uint32_t k = 0; k < 3; ++k) {
			const vec3f at = parent.node_position(parent.nodes[i * 3 + k]);
			EXPECT_EQ(at.x, float(i) + 1);
			// Height 0 over the lowered floor is the nearest of the range's 65535 steps.
			EXPECT_NEAR(at.y, 0, 0.5 * 4.0 / 65535);
			EXPECT_EQ(at.z, float(k) + 1);
		}
	}
	// No parent nodes stand before the child's, so its links keep their numbers: they are the
	// first nine entries of the table.
	link_table expected = appended_grid_links();
	expected.resize(9);
	EXPECT_EQ(links_of(parent), expected);
}

TEST(merge_level_ai, process_keeps_parent_nodes_when_its_box_does_not_grow)
{
	sample_rng rng(11);
	const xr_level_ai original = make_sample_level_ai(rng,
		{.columns = 40, .rows = 30, .origin = {-100.3f, 7.25f, 55.1f}, .height_range = 6.0f, .version = 8});
	xr_level_ai parent = make_sample_level_ai(rng,
		{.columns = 40, .rows = 30, .origin = {-100.3f, 7.25f, 55.1f}, .height_range = 6.0f, .version = 8});
	// The generator has moved on since the first map, so this one came out with other random
	// nodes. Taking over the original's gives a second, equal map to compare with after process
	// has changed this one.
	parent.nodes = original.nodes;
	xr_level_ai child = make_sample_level_ai(rng, {.columns = 5, .rows = 5, .height_range = 2.0f});
	// Puts the child wholly inside the parent's box; in height, for one, it spans 9 to 11 within
	// 7.25 to 13.25.
	fresh_context({-95, 9, 60});
	testing::internal::CaptureStderr();
	process(&parent, child, the_hand_offs.inputs());
	testing::internal::GetCapturedStderr();

	// The node comparisons hold only while the box is unchanged, so the test stops here if the
	// placement made it grow.
	ASSERT_EQ(parent.box, original.box);
	for (size_t i = 0; i < original.nodes.size(); ++i) {
		// Compared exactly: decoding to floats and encoding again could move a node by a step, and
		// nothing about the parent's grid calls for that here.
		EXPECT_EQ(parent.nodes[i].packed_position, original.nodes[i].packed_position) << "node " << i;
		EXPECT_EQ(parent.nodes[i].height, original.nodes[i].height) << "node " << i;
	}
}

TEST(merge_level_ai, process_raises_the_height_range_to_hold_a_child_moved_up)
{
	sample_rng rng(4);
	xr_level_ai parent = make_sample_level_ai(rng, {.columns = 4, .rows = 4, .height_range = 2.0f});
	const xr_level_ai original_parent = make_sample_level_ai(rng, {.columns = 4, .rows = 4, .height_range = 2.0f});
	parent.nodes = original_parent.nodes;
	const xr_level_ai original = make_sample_level_ai(rng, {.columns = 4, .rows = 4, .height_range = 2.0f});
	xr_level_ai child = make_sample_level_ai(rng, {.columns = 4, .rows = 4, .height_range = 2.0f});
	child.nodes = original.nodes;
	// Ten cells of 0.7 along z.
	fresh_context({0, 5, 7});
	testing::internal::CaptureStderr();
	process(&parent, child, the_hand_offs.inputs());
	testing::internal::GetCapturedStderr();

	// The parent's nodes reach 2 at most and the child's start at 5, so the child's highest node
	// alone decides the range. It may be less than 7, the top of the moved box.
	float top = 0;
	for (const xr_ai_node& node : original.nodes)
		top = std::max(top, original.node_position(node).y + 5);
	// Just enough for the highest node.
	EXPECT_NEAR(parent.height_range, top, 1e-5);
	EXPECT_EQ(child.height_range, parent.height_range);
	// Heights are stored in 65535 steps of the range. The wider range has coarser steps, so each
	// height may come back up to one step off.
	const float step = child.height_range / 65535;
	for (size_t i = 0; i < parent.nodes.size(); ++i) {
		const vec3f was = original_parent.node_position(original_parent.nodes[i]);
		EXPECT_NEAR(parent.node_position(parent.nodes[i]).y, was.y, step) << "parent node " << i;
	}
	for (size_t i = 0; i < original.nodes.size(); ++i) {
		const vec3f was = original.node_position(original.nodes[i]);
		const vec3f now = child.node_position(child.nodes[i]);
		EXPECT_NEAR(now.y, was.y + 5, step) << "node " << i;
		// Nothing moves along x, so the value must be the same to the bit. Along z the sum of
		// floats needs a tolerance.
		EXPECT_EQ(now.x, was.x);
		EXPECT_NEAR(now.z, was.z + 7, 1e-5);
	}
}

TEST(merge_level_ai, process_moves_a_child_without_parent_into_the_output_version)
{
	sample_rng rng(9);
	const sample_level_ai_shape shape = {.columns = 6, .rows = 5, .origin = {12, -3, 40}, .height_range = 4.0f, .version = 9};
	const xr_level_ai original = make_sample_level_ai(rng, shape);
	xr_level_ai child = make_sample_level_ai(rng, shape);
	child.nodes = original.nodes;
	// 100.5 is passed as it is: with no parent grid to line up with, the box moves by the exact
	// shift, not to the nearest cell.
	fresh_context({100.5f, -2, 7}, 10);

	testing::internal::CaptureStderr();
	process(nullptr, child, the_hand_offs.inputs());
	// Without a parent nothing has to be stitched, so no border nodes are reported either.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

	EXPECT_EQ(child.version, 10u);
	EXPECT_EQ(child.box, (bbox3f{original.box.min + vec3f{100.5f, -2, 7}, original.box.max + vec3f{100.5f, -2, 7}}));
	EXPECT_EQ(child.height_range, original.height_range);
	EXPECT_EQ(child.row_length, original.row_length);
	// The nodes are checked after saving and loading, because the output version shapes what is
	// written for each of them.
	xr_memory_writer w;
	child.save(w);
	xr_reader r(w.data(), w.size());
	xr_level_ai back;
	back.load(r);
	ASSERT_EQ(back.nodes.size(), original.nodes.size());
	for (size_t i = 0; i < back.nodes.size(); ++i) {
		EXPECT_EQ(back.nodes[i].link_data, original.nodes[i].link_data) << "node " << i;
		// Positions and heights count from the corner of the box, which moves along with the
		// nodes, so the stored values stay the same.
		EXPECT_EQ(back.nodes[i].packed_position, original.nodes[i].packed_position) << "node " << i;
		EXPECT_EQ(back.nodes[i].height, original.nodes[i].height) << "node " << i;
		// In a version 10 file, attribute2 holds what the version 9 map had in attribute1.
		EXPECT_EQ(back.nodes[i].attribute2, original.nodes[i].attribute1) << "node " << i;
	}
}

TEST(merge_level_ai, merge_moves_child_links_behind_the_parent_nodes)
{
	// At this distance no nodes meet, so no stitch link can fill the slot left empty below.
	fresh_context({1000, 0, 0});
	sample_rng rng(2);
	xr_level_ai parent = make_sample_level_ai(rng, {.columns = 10, .rows = 10});
	xr_level_ai child = make_sample_level_ai(rng, {.columns = 3, .rows = 3});
	xr_ai_node& node = child.nodes[4];
	node.set_link(2, 7);
	node.set_link(3, k_ai_no_link);
	// Sets the high four bits of the last link byte to 0xc. They belong to none of the four links
	// and must come through the renumbering unchanged.
	node.link_data[11] = uint8_t((node.link_data[11] & 0x0f) | 0xc0);
	// Read before the merge, which empties child.nodes and leaves the reference node without a
	// valid target.
	const uint32_t link0 = node.link(0), link1 = node.link(1);

	merge_quietly(parent, child);

	// The child's node 4 behind the 100 nodes of the parent.
	const xr_ai_node& merged = parent.nodes[104];
	EXPECT_EQ(merged.link(0), link0 + 100);
	EXPECT_EQ(merged.link(1), link1 + 100);
	EXPECT_EQ(merged.link(2), 107u);
	// The mark for no link must not be raised by 100 like a real index, or the node would gain a
	// link to nowhere.
	EXPECT_EQ(merged.link(3), k_ai_no_link);
	EXPECT_EQ(merged.link_data[11] >> 4, 0xc);
}

TEST(merge_level_ai, merge_fills_slots_in_border_order_leaving_a_full_node_one_way)
{
	fresh_context({2, 0, 0});
	xr_level_ai parent = flat_grid();
	// Two child nodes in one cell, over parent node 7 at (2, 0, 1) whose only free slot is 2: the lower
	// index comes first though it lies farther.
	xr_level_ai child;
	// A single column of three cells. Position 1 is z 1, and the shift of 2 along x then puts it
	// at (2, 1), the cell of parent node 7.
	child.cell_size = 1.0f;
	child.box = {{0, 0, 0}, {0, 1, 2}};
	child.update_row_length();
	for (uint16_t height : {uint16_t(0.75 * 65535), uint16_t(0.25 * 65535)}) {
		xr_ai_node node;
		// With all four slots empty both nodes count as border nodes.
		node.clear_links();
		node.packed_position = 1;
		node.height = height;
		child.nodes.push_back(node);
	}

	const merged_log log = merge_quietly(parent, child);

	EXPECT_EQ(log.lines, "found 8 border nodes\nfound 2 border nodes\n.....add links\n");
	// Both child nodes lie on parent node 7's cell, one of them within 1 of its height.
	EXPECT_EQ(log.warnings, std::vector<std::string>{"warning: level.ai: 2 of the child's 2 nodes fall on parent nodes "
		"(the same cell, at most 1 apart in height): the levels overlap there"});
	ASSERT_EQ(parent.nodes.size(), 11u);
	EXPECT_EQ(parent.nodes[7].link(2), 9u);
	// Node 9 took the last slot, so 7 cannot link back to 10, though 10 keeps its link to 7. The
	// pair ends up one way.
	EXPECT_FALSE(parent.nodes[7].has_free_link());
	EXPECT_EQ(parent.nodes[9].link(0), 7u);
	EXPECT_EQ(parent.nodes[10].link(0), 7u);
	EXPECT_EQ(parent.nodes[9].link(1), k_ai_no_link);
	EXPECT_EQ(parent.nodes[10].link(1), k_ai_no_link);
}

TEST(merge_level_ai, merge_links_the_same_pairs_as_a_loop_over_every_border_pair)
{
	for (uint32_t seed = 1; seed <= 6; ++seed) {
		SCOPED_TRACE(seed);
		sample_rng rng(seed);
		// The column count grows with the seed, so the grids differ in size as well as in content
		// from round to round.
		const sample_level_ai_shape shape = {.columns = 30 + seed, .rows = 25, .height_range = 1.5f};
		xr_level_ai parent = make_sample_level_ai(rng, shape);
		xr_level_ai child = make_sample_level_ai(rng, shape);
		// Free slots inside the grids too, so that most nodes near the overlap are border nodes.
		for (xr_level_ai* map : {&parent, &child}) {
			for (xr_ai_node& node : map->nodes) {
				if (rng.below(3) == 0)
					node.set_link(rng.below(4), k_ai_no_link);
			}
		}
		fresh_context({rng.uniform(-12, 12), rng.uniform(-1, 1), rng.uniform(-10, 10)});
		testing::internal::CaptureStderr();
		process(&parent, child, the_hand_offs.inputs());
		// Copied after process, so that the plain loop starts from the same encoding and border
		// nodes as the merge it is compared with.
		xr_level_ai parent_copy = copy_of(parent);
		const uint32_t first_child = uint32_t(parent.nodes.size());
		// Copies each node, as the merge below renumbers the child's own ones and must find them
		// as process left them.
		for (xr_ai_node node : child.nodes) {
			node.shift_links(first_child);
			parent_copy.nodes.push_back(node);
		}
		// Has to run before merge, while the child still has its nodes and border list.
		stitch_every_pair(parent_copy, child, first_child);
		merge(parent, child);
		testing::internal::GetCapturedStderr();
		// Saved with the child's nodes apart, the file is the one of the whole list.
		EXPECT_EQ(saved(parent), saved(parent_copy));
		parent.join_appended_nodes();

		const link_table expected = links_of(parent_copy);
		EXPECT_EQ(links_of(parent), expected);
		size_t stitched = 0;
		// Counts links from parent nodes into the child's range, leaving out empty slots. Without
		// this check two grids that never meet would pass with nothing stitched.
		for (uint32_t i = 0; i < first_child; ++i) {
			for (unsigned slot = 0; slot < 4; ++slot)
				stitched += expected[i][slot] != k_ai_no_link && expected[i][slot] >= first_child;
		}
		EXPECT_GT(stitched, 10u) << "the placement should make the grids meet";
	}
}

TEST(merge_level_ai, step_writes_the_merged_map_with_the_border_report)
{
	temp_folder root;
	use_level_folders(root.path());
	for (const char* level : {"p", "c"}) {
		xr_memory_writer w;
		flat_grid(9).save(w);
		// Both inputs go where the step looks for them, and the merged file is read back from the
		// folder d.
		write_text_file(root.path() / level / "level.ai", std::string(reinterpret_cast<const char*>(w.data()), w.size()));
	}
	fresh_context({3, 0, 0}, 10);

	testing::internal::CaptureStderr();
	EXPECT_EQ(run_optional_step<xr_level_ai>("level.ai").result, step_result::merged);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"level.ai\n...reading parent\n...reading child\n...process\nfound 8 border nodes\nfound 8 border nodes\n"
		"...merge\n.....add links\n...writing merged\n");

	const std::string file = read_whole_file(root.path() / "d" / "level.ai");
	// A header of 56 bytes and 18 nodes of 23 bytes each come to 470.
	ASSERT_EQ(file.size(), 56u + 18 * 23);
	xr_reader r(reinterpret_cast<const uint8_t*>(file.data()), file.size());
	xr_level_ai merged;
	merged.load(r);
	EXPECT_EQ(merged.version, 10u);
	EXPECT_EQ(merged.box, (bbox3f{{0, 0, 0}, {5, 1, 2}}));
	EXPECT_EQ(merged.nodes.size(), 18u);
	// Node 11 is the child's third node, at (3, 0, 2), one cell from the parent's corner node 8.
	EXPECT_EQ(merged.nodes[11].link(0), 8u);
	EXPECT_EQ(merged.node_position(merged.nodes[11]), (vec3f{3, 0, 2}));
}

TEST(merge_level_ai_death, process_refuses_what_it_cannot_merge)
{
	struct refusal {
		const char* name;
		uint32_t ai_version;
		// Spoils fresh valid grids in one respect, so that the refusal can come only from it.
		// Captureless lambdas convert to this pointer.
		void (*spoil)(xr_level_ai& parent, xr_level_ai& child);
		// A regular expression matched against what the dying process prints, so brackets, plus
		// signs and parentheses meant literally are escaped.
		const char* message;
	};
	// The messages for the output version include the line of the assertion in xr_level_ai and
	// have to follow when that line moves.
	const refusal cases[] = {
		{"output version 2", 2, [](xr_level_ai&, xr_level_ai&) {},
			"level.ai: version 2 cannot be written; versions 8 to 10 can\n\\[bug\\] assertion failed at xr_level_ai:186"},
		{"output version 7", 7, [](xr_level_ai&, xr_level_ai&) {},
			"level.ai: version 7 cannot be written; versions 8 to 10 can\n\\[bug\\] assertion failed at xr_level_ai:186"},
		{"output version 11", 11, [](xr_level_ai&, xr_level_ai&) {},
			"level.ai: version 11 cannot be written; versions 8 to 10 can\n\\[bug\\] assertion failed at xr_level_ai:186"},
		{"a child link beyond its nodes", 8, [](xr_level_ai&, xr_level_ai& c) { c.nodes[8].set_link(2, 9); },
			"level.ai: child node 8 link 2 names node 9, beyond the 9 nodes of the map\n\\[bug\\] assertion failed at "
			"xr_level_ai:"},
		{"a parent link beyond its nodes", 8, [](xr_level_ai& p, xr_level_ai&) { p.nodes[0].set_link(0, 0x7ffffe); },
			"level.ai: parent node 0 link 0 names node 8388606, beyond the 9 nodes of the map"},
		{"different cell sizes", 8,
			[](xr_level_ai&, xr_level_ai& c) {
				c.cell_size = 0.5f;
				// The row length depends on the cell size and is not updated by itself. Here it
				// keeps the map consistent, so that the differing spacing is what gets refused.
				c.update_row_length();
			},
			"level.ai: the parent's cell size 1 and the child's 0.5 differ; grids of different spacing cannot be "
			"joined\n\\[bug\\] assertion failed at merge_level_ai:"},
		{"a cell size that gives no rows", 8,
			[](xr_level_ai&, xr_level_ai& c) {
				c.cell_size = -1.0f;
				c.update_row_length();
			},
			"level.ai: the child map's cell size -1 over a box from z 0 to 2 gives no grid rows"},
		{"a node far beyond the box", 8,
			[](xr_level_ai& p, xr_level_ai& c) {
				p.box.max.z = 40;
				// The child's rows have 3 cells, so 0xffffff, which is 16777215, decodes to column
				// 5592405 and z 0. The shift of 3 makes it 5592408, printed as 5.59241e+06.
				c.nodes[3].packed_position = 0xffffff;
			},
			"level.ai: child node 3 at x 5.59241e\\+06, z 0 lies outside what the merged grid can encode \\(41 rows of 1 "
			"from x 0, z 0, 24-bit positions\\)"},
	};
	for (const refusal& c : cases) {
		SCOPED_TRACE(c.name);
		fresh_context({3, 0, 0}, c.ai_version);
		xr_level_ai parent = flat_grid();
		xr_level_ai child = flat_grid();
		c.spoil(parent, child);
		// The call runs in a process of its own that must end with the message; the maps here are
		// not touched by it.
		EXPECT_DEATH(process(&parent, child, the_hand_offs.inputs()), c.message);
	}
}
