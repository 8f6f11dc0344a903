/*
 * Builds level.ai images in memory, loads them into xr_level_ai and checks the decoded fields, the
 * bytes saved again and the messages of refused input. Generated images serve the round trips;
 * handmade ones come from write_header and write_node, whose values follow from a tag so that a
 * test can compute what it expects. The remaining tests fill a map or a node directly and check
 * link packing, positions and the search for border nodes. Some death tests expect a line number
 * of xr_level_ai, so moving that assertion means changing them too.
 */
#include <gtest/gtest.h>

#include <bit>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/test_support.h"
#include "tools/sample_level_ai.h"
#include "world/xr_level_ai.h"

namespace {

using bytes = std::vector<uint8_t>;

// The generator is seeded per call, so a failing combination of seed and shape can be repeated
// alone.
bytes sample_file(uint32_t seed, const sample_level_ai_shape& shape)
{
	sample_rng rng(seed);
	xr_memory_writer w;
	write_sample_level_ai(w, rng, shape);
	return w.buffer();
}

// Header of a map with the given version and node count: cell 0.5, range 3, box (-1,-2,-3)-(4,5,6),
// and an identifier 1, 2, 3, 4 from version 8 on.
void write_header(xr_writer& w, uint32_t version, uint32_t node_count)
{
	// The fields up to the box take 40 bytes: four words of 4 and six floats. The identifier
	// brings the header to 56 bytes, the two sizes the tests below count with.
	w.write_u32(version);
	w.write_u32(node_count);
	w.write_f32(0.5f);
	w.write_f32(3.0f);
	w.write_bbox3f({{-1, -2, -3}, {4, 5, 6}});
	if (version >= 8) {
		for (uint32_t word : {1u, 2u, 3u, 4u})
			w.write_u32(word);
	}
}

// Node tagged t: link bytes t, t+1, ..., attributes t+100, t+200, t+300, position 0x0a0b0c + t, height
// t+400; version 10 stores attribute word 2.
void write_node(xr_writer& w, uint8_t t, bool wide)
{
	for (uint8_t i = 0; i < k_ai_link_bytes; ++i)
		w.write_u8(uint8_t(t + i));
	w.write_u16(uint16_t(t + 100));
	if (wide)
		w.write_u16(uint16_t(t + 200));
	w.write_u16(uint16_t(t + 300));
	// The 24-bit position is stored low word first, then the high byte. The sum stays within the
	// low word for the tags in use: the largest, 40, gives 0x0b34, so nothing has to carry into
	// the 0x0a.
	w.write_u16(uint16_t(0x0b0c + t));
	w.write_u8(0x0a);
	w.write_u16(uint16_t(t + 400));
}

// The count in the header and the number of nodes really written are separate, so a file can
// promise more nodes than it holds. Tags go up in steps of ten: 0, 10, 20 and so on.
bytes handmade_file(uint32_t version, uint32_t node_count, uint32_t nodes_written)
{
	xr_memory_writer w;
	write_header(w, version, node_count);
	for (uint32_t i = 0; i < nodes_written; ++i)
		write_node(w, uint8_t(10 * i), version >= 10);
	return w.buffer();
}

xr_ai_node node_with_links(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3)
{
	xr_ai_node node;
	node.set_link(0, l0);
	node.set_link(1, l1);
	node.set_link(2, l2);
	node.set_link(3, l3);
	return node;
}

} // namespace

TEST(xr_level_ai, save_reproduces_generated_files_in_every_writable_version)
{
	// Besides ordinary grids these cover a single node and a grid with no columns, hence no nodes.
	// Seeds 1 to 8 taken modulo 5 reach each shape at least once.
	const sample_level_ai_shape shapes[] = {
		{.columns = 8, .rows = 8},
		{.columns = 1, .rows = 1},
		{.columns = 0, .rows = 5},
		{.columns = 13, .rows = 3, .cell_size = 1.0f, .origin = {-250.5f, 12.0f, 900.25f}, .height_range = 40.0f},
		{.columns = 4, .rows = 37, .cell_size = 0.35f, .origin = {3, -7, -11}, .random_heights = false},
	};
	for (uint32_t version = k_ai_oldest_output_version; version <= k_ai_newest_version; ++version) {
		for (uint32_t seed = 1; seed <= 8; ++seed) {
			sample_level_ai_shape shape = shapes[seed % std::size(shapes)];
			shape.version = version;
			SCOPED_TRACE(testing::Message() << "version " << version << " seed " << seed);
			const bytes file = sample_file(seed, shape);
			const xr_level_ai map = loaded_from<xr_level_ai>(file);
			ASSERT_EQ(map.nodes.size(), sample_level_ai_node_count(shape));
			// The header has no field for the row length; load derives it from the depth of the
			// box and the cell size, and it has to come back as the number of rows.
			EXPECT_EQ(map.row_length, shape.rows);
			EXPECT_EQ(saved_bytes(map), file);
		}
	}
}

TEST(xr_level_ai, load_decodes_header_and_nodes_of_each_layout)
{
	for (uint32_t version = 7; version <= 10; ++version) {
		SCOPED_TRACE(version);
		const xr_level_ai map = loaded_from<xr_level_ai>(handmade_file(version, 2, 2));
		EXPECT_EQ(map.version, version);
		EXPECT_EQ(map.cell_size, 0.5f);
		EXPECT_EQ(map.height_range, 3.0f);
		EXPECT_EQ(map.box, (bbox3f{{-1, -2, -3}, {4, 5, 6}}));
		// Depth 9 over cell 0.5: 18 + 1.501 rows.
		EXPECT_EQ(map.row_length, 19u);
		// Version 7 has no identifier in the file, so the default words must remain.
		const std::array<uint32_t, 4> identifier = version >= 8 ? std::array<uint32_t, 4>{1, 2, 3, 4}
			: std::array<uint32_t, 4>{0x55555555, 0x55555555, 0x55555555, 0x55555555};
		EXPECT_EQ(map.identifier, identifier);
		ASSERT_EQ(map.nodes.size(), 2u);
		for (uint8_t i = 0; i < 2; ++i) {
			const xr_ai_node& node = map.nodes[i];
			const uint8_t t = uint8_t(10 * i);
			for (uint8_t b = 0; b < k_ai_link_bytes; ++b)
				EXPECT_EQ(node.link_data[b], t + b);
			EXPECT_EQ(node.attribute1, t + 100);
			// The narrow layout lacks the second attribute word, and load fills it with the first:
			// the node tagged 10 has 110 there instead of 210.
			EXPECT_EQ(node.attribute2, version >= 10 ? t + 200 : t + 100);
			EXPECT_EQ(node.attribute3, t + 300);
			EXPECT_EQ(node.packed_position, 0x0a0b0cu + t);
			EXPECT_EQ(node.height, t + 400);
		}
	}
}

TEST(xr_level_ai, load_of_versions_before_seven_keeps_the_header_alone)
{
	for (uint32_t version = 3; version <= 6; ++version) {
		SCOPED_TRACE(version);
		// The count says 5 and node bytes follow; none of them are read.
		const xr_level_ai map = loaded_from<xr_level_ai>(handmade_file(version, 5, 5));
		EXPECT_EQ(map.version, version);
		EXPECT_TRUE(map.nodes.empty());
		EXPECT_EQ(map.box, (bbox3f{{-1, -2, -3}, {4, 5, 6}}));
		EXPECT_EQ(map.height_range, 3.0f);
		EXPECT_EQ(map.identifier[0], 0x55555555u);
	}
	// A count of 1000 with no node bytes behind it must still load, which shows that the count is
	// not checked against the file for these versions.
	const bytes header_only = handmade_file(5, 1000, 0);
	EXPECT_EQ(header_only.size(), 40u);
	EXPECT_TRUE(loaded_from<xr_level_ai>(header_only).nodes.empty());
}

TEST(xr_level_ai, save_writes_nodes_in_the_layout_of_the_map_version)
{
	sample_rng rng(5);
	xr_level_ai from_nine = make_sample_level_ai(rng, {.columns = 3, .rows = 2, .version = 9});
	// The version field alone selects the layout for saving; the nodes themselves are not changed.
	// Six nodes of 23 bytes after a 56-byte header make 194 bytes.
	from_nine.version = 10;
	const bytes wide = saved_bytes(from_nine);
	ASSERT_EQ(wide.size(), 56u + 6 * 23);
	for (const xr_ai_node& node : loaded_from<xr_level_ai>(wide).nodes)
		EXPECT_EQ(node.attribute2, node.attribute1);

	xr_level_ai from_ten = make_sample_level_ai(rng, {.columns = 3, .rows = 2, .version = 10});
	// Makes the two words differ, so that the narrow file shows which one is kept. Version 8 has
	// room for attribute1 only, and load then copies it into attribute2: the old attribute2 is
	// lost in this direction.
	from_ten.nodes[0].attribute2 = uint16_t(from_ten.nodes[0].attribute1 + 1);
	from_ten.version = 8;
	const bytes narrow = saved_bytes(from_ten);
	ASSERT_EQ(narrow.size(), 56u + 6 * 21);
	const xr_level_ai back = loaded_from<xr_level_ai>(narrow);
	for (size_t i = 0; i < back.nodes.size(); ++i) {
		EXPECT_EQ(back.nodes[i].attribute1, from_ten.nodes[i].attribute1);
		EXPECT_EQ(back.nodes[i].attribute2, from_ten.nodes[i].attribute1);
		EXPECT_EQ(back.nodes[i].attribute3, from_ten.nodes[i].attribute3);
		EXPECT_EQ(back.nodes[i].packed_position, from_ten.nodes[i].packed_position);
	}
}

TEST(xr_level_ai, new_map_starts_empty_in_version_eight)
{
	const xr_level_ai map;
	EXPECT_EQ(map.version, 8u);
	EXPECT_EQ(map.cell_size, 0.7f);
	EXPECT_EQ(map.height_range, 1.0f);
	EXPECT_EQ(map.box, bbox3f{});
	EXPECT_EQ(map.identifier, (std::array<uint32_t, 4>{0x55555555, 0x55555555, 0x55555555, 0x55555555}));
	EXPECT_TRUE(map.nodes.empty());
	// An empty map is saved as the bare header, and that header must load and save again
	// unchanged.
	const bytes file = saved_bytes(map);
	EXPECT_EQ(file.size(), 56u);
	EXPECT_EQ(saved_bytes(loaded_from<xr_level_ai>(file)), file);
}

TEST(xr_level_ai, node_links_pack_into_23_bits_each_around_the_carried_bits)
{
	xr_ai_node node;
	node.link_data.fill(0);
	// Four links of 23 bits take 92 bits, which end in the middle of byte 11. The upper half of
	// that byte belongs to no link, and set_link must leave it as it was.
	node.link_data[11] = 0xa0;
	node.set_link(0, 0x7ffffe);
	node.set_link(1, 0x000001);
	node.set_link(2, 0x400000);
	node.set_link(3, 0x123456);
	EXPECT_EQ(node.link(0), 0x7ffffeu);
	EXPECT_EQ(node.link(1), 0x000001u);
	EXPECT_EQ(node.link(2), 0x400000u);
	EXPECT_EQ(node.link(3), 0x123456u);
	// Bit n of the links is bit n mod 8 of byte n / 8.
	const auto bit = [&](unsigned n) { return node.link_data[n / 8] >> (n % 8) & 1; };
	// Link 0 covers bits 0 to 22: 0x7ffffe has only its lowest bit clear. Link 1 starts at bit 23
	// and holds 1, so bit 23 is set and bit 24 is not. Link 2 starts at 46 with only its top bit,
	// 68, set. Link 3 starts at 69, and 0x123456 ends in binary 10.
	EXPECT_EQ(bit(0), 0);
	EXPECT_EQ(bit(1), 1);
	EXPECT_EQ(bit(22), 1);
	EXPECT_EQ(bit(23), 1);
	EXPECT_EQ(bit(24), 0);
	EXPECT_EQ(bit(46 + 22), 1);
	EXPECT_EQ(bit(46 + 21), 0);
	EXPECT_EQ(bit(69), 0);
	EXPECT_EQ(bit(69 + 1), 1);
	EXPECT_EQ(node.link_data[11] >> 4, 0xa);
	EXPECT_FALSE(node.has_free_link());

	node.set_link(3, k_ai_no_link);
	EXPECT_TRUE(node.has_free_link());
	// Links 1 and 3 are free now. add_link takes the lowest free one, so 42 goes to link 1 and 43
	// to link 3.
	node.set_link(1, k_ai_no_link);
	EXPECT_TRUE(node.add_link(42));
	EXPECT_EQ(node.link(1), 42u);
	EXPECT_TRUE(node.add_link(43));
	EXPECT_EQ(node.link(3), 43u);
	// A full node must refuse a further link without touching any byte, not merely return false.
	const auto before = node.link_data;
	EXPECT_FALSE(node.add_link(44));
	EXPECT_EQ(node.link_data, before);
	EXPECT_EQ(node.link_data[11] >> 4, 0xa);
}

TEST(xr_level_ai, shift_links_moves_set_links_and_keeps_empty_ones)
{
	// Node 0 is a valid target, so the first link has to move to 100; only k_ai_no_link counts as
	// empty.
	xr_ai_node node = node_with_links(0, k_ai_no_link, 7, k_ai_no_link);
	// Combined with or, because the lower half of this byte holds the top bits of link 3.
	node.link_data[11] |= 0x50;
	node.shift_links(100);
	EXPECT_EQ(node.link(0), 100u);
	EXPECT_EQ(node.link(1), k_ai_no_link);
	EXPECT_EQ(node.link(2), 107u);
	EXPECT_EQ(node.link(3), k_ai_no_link);
	EXPECT_EQ(node.link_data[11] >> 4, 0x5);
}

TEST(xr_level_ai, node_position_decodes_cells_and_height_with_the_header)
{
	xr_level_ai map;
	map.box = {{10, -5, 20}, {30, 5, 29.5f}};
	map.cell_size = 0.5f;
	map.height_range = 10;
	map.update_row_length();
	// Depth 9.5 over cell 0.5 is 19, plus 1.501 is 20.501, cut to 20.
	ASSERT_EQ(map.row_length, 20u);
	xr_ai_node node;
	// The packed position is x cell times row length plus z cell. Cell 7 gives x 10 + 7 * 0.5 =
	// 13.5 and cell 3 gives z 20 + 3 * 0.5 = 21.5. The full height code adds the whole range of 10
	// to the lowest y, -5, and code 0 adds nothing.
	node.packed_position = 7 * 20 + 3;
	node.height = 65535;
	EXPECT_EQ(map.node_position(node), (vec3f{13.5f, 5, 21.5f}));
	node.height = 0;
	EXPECT_EQ(map.node_position(node).y, -5.0f);
}

TEST(xr_level_ai, find_border_nodes_takes_free_linked_nodes_near_an_edge)
{
	xr_level_ai map;
	map.box = {{0, 0, 0}, {100, 1, 100}};
	map.cell_size = 0.1f;
	map.update_row_length();
	ASSERT_EQ(map.row_length, 1001u);
	const uint32_t mid = 500;
	struct placed {
		uint32_t x_cell, z_cell;
		bool free_link;
		bool border;
	};
	// The border is 20 units wide and its inner edge is excluded: cell 199 lies at 19.9 and
	// counts, cell 200 lies at 20.0 and does not. The same holds from the far side, where cell 801
	// is 19.9 away from 100. A node without a free link never counts, wherever it lies.
	const placed cases[] = {
		{199, mid, true, true},   // 19.9 from min x
		{200, mid, true, false},  // 20.0 from min x
		{0, 0, false, false},     // in the corner, but every link taken
		{801, mid, true, true},   // 19.9 from max x
		{800, mid, true, false},
		{mid, 199, true, true},   // near min z
		{mid, 801, true, true},   // near max z
		{mid, 800, true, false},
		{mid, mid, true, false},  // the middle
		{1000, 1000, true, true}, // the far corner
	};
	std::vector<uint32_t> expected;
	for (const placed& c : cases) {
		xr_ai_node node = c.free_link ? node_with_links(1, 2, k_ai_no_link, 3) : node_with_links(1, 2, 3, 4);
		node.packed_position = c.x_cell * map.row_length + c.z_cell;
		// The size before the push is the index this node is about to get.
		if (c.border)
			expected.push_back(uint32_t(map.nodes.size()));
		map.nodes.push_back(node);
	}
	// The search reports its count on stderr, so the capture has to begin before the call.
	testing::internal::CaptureStderr();
	map.find_border_nodes();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "found 5 border nodes\n");
	EXPECT_EQ(map.border_nodes, expected);
}

TEST(xr_level_ai_death, load_refuses_versions_outside_three_to_ten)
{
	for (uint32_t version : {0u, 2u, 11u, 0xffffffffu}) {
		SCOPED_TRACE(version);
		const bytes file = handmade_file(version, 0, 0);
		// The expected text is a regular expression, hence the escaped brackets. Loading and
		// saving are expected to stop at the same line, 186.
		EXPECT_DEATH(loaded_from<xr_level_ai>(file),
			"level.ai: version " + std::to_string(version)
				+ " cannot be read; versions 3 to 10 can\n\\[bug\\] assertion failed at xr_level_ai:186");
	}
}

TEST(xr_level_ai_death, save_refuses_versions_it_cannot_write)
{
	// Version 7 is in this list although it can be loaded: the range for writing starts at 8.
	for (uint32_t version : {2u, 3u, 6u, 7u, 11u}) {
		SCOPED_TRACE(version);
		xr_level_ai map;
		map.version = version;
		EXPECT_DEATH(saved_bytes(map),
			"level.ai: version " + std::to_string(version)
				+ " cannot be written; versions 8 to 10 can\n\\[bug\\] assertion failed at xr_level_ai:186");
	}
}

TEST(xr_level_ai_death, load_stops_when_nodes_run_past_the_end)
{
	struct short_file {
		uint32_t version, count, written;
		const char* message;
	};
	// The bytes left are the written nodes times the node size, 2 * 21 = 42 in the first row. The
	// largest possible count must end with the same message as a count that is off by one.
	const short_file cases[] = {
		{9, 3, 2, "level.ai: 3 nodes of 21 bytes do not fit in the 42 bytes left in the file"},
		{10, 2, 1, "level.ai: 2 nodes of 23 bytes do not fit in the 23 bytes left in the file"},
		{8, 0xffffffff, 1, "level.ai: 4294967295 nodes of 21 bytes do not fit in the 21 bytes left in the file"},
		{7, 1, 0, "level.ai: 1 nodes of 21 bytes do not fit in the 0 bytes left in the file"},
	};
	for (const short_file& c : cases) {
		SCOPED_TRACE(c.message);
		const bytes file = handmade_file(c.version, c.count, c.written);
		EXPECT_DEATH(loaded_from<xr_level_ai>(file), std::string(c.message) + "\n\\[bug\\] assertion failed at xr_level_ai:");
	}
	// A header cut short is stopped by the reader.
	bytes cut = handmade_file(8, 0, 0);
	// 50 bytes hold the 40 fixed ones and 10 of the 16 identifier bytes, so reading runs out
	// within the identifier.
	cut.resize(50);
	EXPECT_DEATH(loaded_from<xr_level_ai>(cut), "\\[bug\\] assertion failed at xr_reader:");
}

TEST(xr_level_ai_death, check_links_stops_at_a_link_beyond_the_nodes)
{
	xr_level_ai map;
	// With two nodes the valid targets are 0 and 1; link 2 of the second node names 2, the first
	// value out of range. The empty links before it must be passed over.
	map.nodes = {node_with_links(1, k_ai_no_link, k_ai_no_link, k_ai_no_link),
		node_with_links(0, k_ai_no_link, 2, k_ai_no_link)};
	EXPECT_DEATH(map.check_links("child"),
		"level.ai: child node 1 link 2 names node 2, beyond the 2 nodes of the map\n\\[bug\\] assertion failed at "
		"xr_level_ai:");
	// A link to the last node is in range.
	map.nodes[1].set_link(2, 1);
	// Runs in the test process itself, so a wrong refusal would end the program. The link now
	// leads from node 1 to itself, which is accepted.
	map.check_links("child");
}
