/*
 * Checks that level graph files load into the right fields, save back to the same bytes, and stop
 * with a known report when a file is damaged or a graph cannot be written. Two byte layouts are
 * covered, newer and older, which differ in field order and width. Input comes from seeded
 * generated files, from one small file that hand_made writes field by field, and from graphs that
 * chain_graph builds in memory. The damage tests overwrite one field of the hand-made file through
 * put and load the result in a death test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_level_graph.h"
#include "world/xr_level_graph.h"

namespace {

// The generator is seeded anew on each call, so a file does not depend on the files made before
// it.
bytes sample_file(uint32_t seed, const sample_level_graph_shape& shape)
{
	sample_rng rng(seed);
	return bytes_of([&](xr_writer& w) { write_sample_level_graph(w, rng, shape); });
}

// Overwrites size bytes with the low byte first: 0x10000 with size 4 becomes 00 00 01 00. Higher
// bits of value are dropped, so size has to match the width of the field.
void put(bytes& b, size_t at, uint64_t value, size_t size)
{
	// A fatal assertion leaves only this function, so after a failed range check the caller goes
	// on with its bytes unchanged.
	ASSERT_LE(at + size, b.size());
	for (size_t i = 0; i < size; ++i)
		b[at + i] = uint8_t(value >> (8 * i));
}

// Counterpart of put: byte i is shifted up by 8 * i bits, so 08 00 00 00 gives 8. A size above 8
// would shift past the 64-bit result, and a position past the end throws from at().
uint64_t get(const bytes& b, size_t at, size_t size)
{
	uint64_t value = 0;
	for (size_t i = 0; i < size; ++i)
		value |= uint64_t(b.at(at + i)) << (8 * i);
	return value;
}

// Writes 16 consecutive values, so a field read one byte off shows up as a wrong value at a known
// index.
void identifier(xr_writer& w, uint8_t first)
{
	for (uint8_t i = 0; i < 16; ++i)
		w.write_u8(uint8_t(first + i));
}

// Writes the low 16 bits, then bits 16 to 23: 0x123456 becomes 56 34 12. Bits above 23 are lost
// without a check.
void u24(xr_writer& w, uint32_t v)
{
	w.write_u16(uint16_t(v));
	w.write_u8(uint8_t(v >> 16));
}

// Two vertices, three edges, one point. Vertex 0 has edges 0 and 1 and no points, vertex 1 has edge 2
// and point 0.
struct hand_made {
	// Selects the layout. The sizes below are worked out by hand from what file() writes, so a
	// field changed there must be changed here too.
	bool older;
	// Older: five 32-bit words and a 16-byte identifier, 36. Newer: 1 + 2 + 4 + 4 + 16 + 1 = 28.
	size_t header_size() const { return older ? 36 : 28; }
	// "lv" and "sec" take 3 and 4 bytes with their terminators, then come 12 for the position and
	// 16 for the identifier. The id adds 4 bytes in the older layout and 1 in the newer, which
	// gives 39 and 36.
	size_t level_size() const { return older ? 39 : 36; }
	size_t vertex_size() const { return older ? 40 : 42; }
	size_t edge_size() const { return older ? 8 : 6; }
	size_t vertices_at() const { return header_size() + level_size(); }
	size_t vertex_at(size_t i) const { return vertices_at() + vertex_size() * i; }
	// vertex_at(2) is the end of the two-entry vertex table, where the edges begin. In the newer
	// layout that is 28 + 36 + 84 = 148, so edge 2 lies at 160.
	size_t edge_at(size_t i) const { return vertex_at(2) + edge_size() * i; }
	size_t points_at() const { return edge_at(3); }
	// Byte positions of a vertex's offset fields and counts.
	size_t edge_offset_at(size_t i) const { return vertex_at(i) + (older ? 33 : 32); }
	size_t point_offset_at(size_t i) const { return vertex_at(i) + (older ? 37 : 36); }
	// Both layouts share the first 32 bytes of a vertex. The older one goes on with edge count,
	// edge offset, point count, point offset; the newer one stores both offsets and then both
	// counts.
	size_t edge_count_at(size_t i) const { return vertex_at(i) + (older ? 32 : 40); }
	size_t point_count_at(size_t i) const { return vertex_at(i) + (older ? 36 : 41); }
	// Stored offsets count from the start of the vertex table, not of the file. Edge 2 is at 84 +
	// 12 = 96 in the newer layout and 80 + 16 = 96 in the older.
	uint32_t edge_offset(uint32_t first_edge) const { return uint32_t(2 * vertex_size() + edge_size() * first_edge); }
	uint32_t point_offset(uint32_t first_point) const
	{
		// Points follow the three edges and take 20 bytes each, so point 0 has offset 102 in the
		// newer layout and 104 in the older.
		return uint32_t(2 * vertex_size() + 3 * edge_size() + 20 * first_point);
	}

	// Float values count up from base and the four type bytes from type, so swapped or shifted
	// fields are noticed when the file is loaded.
	void vertex(xr_writer& w, float base, uint32_t node, uint8_t type, uint32_t first_edge, uint8_t edges,
		uint8_t points) const
	{
		w.write_vec3f({base, base + 1, base + 2});
		w.write_vec3f({base + 3, base + 4, base + 5});
		w.write_u8(5);
		u24(w, node);
		for (uint8_t k = 0; k < 4; ++k)
			w.write_u8(uint8_t(type + k));
		// A vertex without points stores offset 0 rather than the start of the point table; save
		// has to write the same for the bytes to match.
		const uint32_t points_offset = points ? point_offset(0) : 0;
		if (older) {
			w.write_u8(edges);
			u24(w, edge_offset(first_edge));
			w.write_u8(points);
			u24(w, points_offset);
		} else {
			w.write_u32(edge_offset(first_edge));
			w.write_u32(points_offset);
			w.write_u8(edges);
			w.write_u8(points);
		}
	}

	// version reaches only the newer header; the older one starts with the 32-bit word 8 whatever
	// is passed.
	bytes file(uint8_t version = 9) const
	{
		return bytes_of([&](xr_writer& w) {
			if (older) {
				w.write_u32(8);
				// Count order in the older header: levels, vertices, edges, points. The damage
				// cases rely on these words lying at bytes 4, 8, 12 and 16.
				w.write_u32(1);
				w.write_u32(2);
				w.write_u32(3);
				w.write_u32(1);
				identifier(w, 0);
			} else {
				w.write_u8(version);
				// Count order in the newer header: vertices at byte 1, edges at 3, points at 7.
				// The level count comes last, at byte 27, behind the identifier.
				w.write_u16(2);
				w.write_u32(3);
				w.write_u32(1);
				identifier(w, 0);
				w.write_u8(1);
			}
			w.write_cstr("lv");
			w.write_vec3f({1, 2, 3});
			if (older)
				w.write_u32(5);
			else
				w.write_u8(5);
			w.write_cstr("sec");
			identifier(w, 0xa0);
			vertex(w, 10, 0x123456, 1, 0, 2, 0);
			vertex(w, 20, 0x000102, 9, 2, 1, 1);
			// Edge targets by index: edge 0 leads to vertex 1, edges 1 and 2 to vertex 0. Values
			// are 0.5, 1.5 and 2.5, which a float holds exactly.
			const uint32_t targets[] = {1, 0, 0};
			for (uint32_t j = 0; j < 3; ++j) {
				if (older)
					w.write_u32(targets[j]);
				else
					w.write_u16(uint16_t(targets[j]));
				w.write_f32(0.5f + float(j));
			}
			for (uint32_t k = 0; k < 5; ++k)
				w.write_u32(10 + k);
		});
	}
};

// Constants at namespace scope, so the references kept in the tables of damage cases stay valid.
const hand_made k_newer{false};
const hand_made k_older{true};

// A graph in memory whose vertex i has one edge i (to vertex 0) and no points.
xr_level_graph chain_graph(uint32_t vertex_count, uint32_t version)
{
	xr_level_graph graph;
	graph.version = version;
	// The level keeps empty names, so its two strings take one terminator byte each. Tests that
	// compute positions in a saved chain graph count 2 bytes for them.
	graph.levels.resize(1);
	graph.vertices.resize(vertex_count);
	graph.edges.resize(vertex_count);
	for (uint32_t i = 0; i < vertex_count; ++i) {
		graph.vertices[i].first_edge = i;
		graph.vertices[i].edge_count = 1;
	}
	return graph;
}

} // namespace

TEST(xr_level_graph, save_reproduces_generated_newer_files_byte_for_byte)
{
	for (uint32_t seed = 1; seed <= 30; ++seed) {
		SCOPED_TRACE(seed);
		// Seed 1 gives 8 vertices, 2 levels, at most 1 edge and 1 point, and version 9. Over the
		// seeds the versions 8, 9 and 10 all occur, and so do limits of no edges and no points.
		const sample_level_graph_shape shape = {.vertices = 1 + seed * 7 % 60, .ai_nodes = 100 + seed,
			.levels = 1 + seed % 3, .max_edges = seed % 7, .max_points = seed % 4, .version = 8 + seed % 3};
		const bytes file = sample_file(seed, shape);
		const xr_level_graph graph = load_as<xr_level_graph>(file);
		ASSERT_EQ(graph.version, shape.version);
		ASSERT_EQ(graph.vertices.size(), shape.vertices);
		ASSERT_EQ(graph.levels.size(), shape.levels);
		EXPECT_EQ(saved(graph), file);
		for (const xr_graph_vertex& v : graph.vertices)
			EXPECT_LT(v.node_reference, shape.ai_nodes);
	}
}

TEST(xr_level_graph, save_writes_generated_older_files_back_in_older_layout)
{
	for (uint32_t seed = 1; seed <= 12; ++seed) {
		SCOPED_TRACE(seed);
		const sample_level_graph_shape shape = {.vertices = seed * 5, .levels = 1 + seed % 2, .max_edges = seed % 5,
			.max_points = seed % 3, .version = k_graph_version_older};
		const bytes file = sample_file(seed, shape);
		// The file itself holds version word 8, while the loaded graph carries
		// k_graph_version_older. That separate value keeps it apart from a newer file of version
		// 8.
		ASSERT_EQ(get(file, 0, 4), 8u);
		const xr_level_graph graph = load_as<xr_level_graph>(file);
		EXPECT_TRUE(graph.older_layout());
		EXPECT_EQ(graph.vertices.size(), shape.vertices);
		EXPECT_EQ(saved(graph), file);
	}
}

TEST(xr_level_graph, load_decodes_every_field_of_both_layouts)
{
	for (const hand_made* layout : {&k_newer, &k_older}) {
		SCOPED_TRACE(layout->older ? "older" : "newer");
		const bytes file = layout->file();
		const xr_level_graph graph = load_as<xr_level_graph>(file);
		EXPECT_EQ(graph.version, layout->older ? k_graph_version_older : 9u);
		EXPECT_EQ(graph.identifier[15], 15);
		ASSERT_EQ(graph.levels.size(), 1u);
		EXPECT_EQ(graph.levels[0].name, "lv");
		EXPECT_EQ(graph.levels[0].second_name, "sec");
		EXPECT_EQ(graph.levels[0].position, (vec3f{1, 2, 3}));
		EXPECT_EQ(graph.levels[0].id, 5u);
		EXPECT_EQ(graph.levels[0].identifier[0], 0xa0);
		ASSERT_EQ(graph.vertices.size(), 2u);
		const xr_graph_vertex& v0 = graph.vertices[0];
		const xr_graph_vertex& v1 = graph.vertices[1];
		EXPECT_EQ(v0.first_position, (vec3f{10, 11, 12}));
		EXPECT_EQ(v0.second_position, (vec3f{13, 14, 15}));
		EXPECT_EQ(v0.level_byte, 5);
		// Needs all three bytes of the reference; the level byte before it and the type bytes
		// after it must not leak in.
		EXPECT_EQ(v0.node_reference, 0x123456u);
		EXPECT_EQ(v0.type_bytes, (std::array<uint8_t, 4>{1, 2, 3, 4}));
		EXPECT_EQ(v0.first_edge, 0u);
		EXPECT_EQ(v0.edge_count, 2);
		EXPECT_EQ(v0.point_count, 0);
		EXPECT_EQ(v1.node_reference, 0x102u);
		EXPECT_EQ(v1.first_edge, 2u);
		EXPECT_EQ(v1.edge_count, 1);
		// Index 0 comes from a stored offset of 102 or 104, the start of the point table.
		EXPECT_EQ(v1.first_point, 0u);
		EXPECT_EQ(v1.point_count, 1);
		ASSERT_EQ(graph.edges.size(), 3u);
		EXPECT_EQ(graph.edges[0].target, 1u);
		EXPECT_EQ(graph.edges[2].target, 0u);
		EXPECT_EQ(graph.edges[2].value, 2.5f);
		ASSERT_EQ(graph.points.size(), 1u);
		EXPECT_EQ(graph.points[0].words, (std::array<uint32_t, 5>{10, 11, 12, 13, 14}));
		EXPECT_EQ(saved(graph), file);
	}
}

TEST(xr_level_graph, load_takes_edge_index_from_offset_and_save_restores_it)
{
	xr_level_graph graph = chain_graph(6, 10);
	// Vertices 3 and 5 now share edge 5 and edge 3 belongs to none, so the index can only come
	// from the stored offset, not from adding up edge counts.
	graph.vertices[3].first_edge = 5;
	const bytes file = saved(graph);
	// Header 28, level 2 + 12 + 1 + 16 = 31, then three vertices of 42 bytes: vertex 3 starts at
	// byte 185.
	const size_t vertex_3 = 28 + 2 + 12 + 1 + 16 + 3 * 42;
	// Six vertices take 252 bytes and five edges 30, so the stored offset is 282.
	EXPECT_EQ(get(file, vertex_3 + 32, 4), 42u * 6 + 6 * 5);
	const xr_level_graph loaded = load_as<xr_level_graph>(file);
	EXPECT_EQ(loaded.vertices[3].first_edge, 5u);
	EXPECT_EQ(saved(loaded), file);
}

TEST(xr_level_graph, save_writes_point_offset_zero_for_vertices_without_points)
{
	for (uint32_t version : {10u, k_graph_version_older}) {
		SCOPED_TRACE(version);
		xr_level_graph graph = chain_graph(2, version);
		// An index without a count means nothing, so 7 must be saved as offset 0 and is gone after
		// loading.
		graph.vertices[1].first_point = 7;
		const bytes file = saved(graph);
		const hand_made& layout = version == 10 ? k_newer : k_older;
		// level_size() does not fit here, because it counts the names "lv" and "sec" while this
		// level's names are empty.
		const size_t vertex_1 = layout.header_size() + 2 + 12 + (layout.older ? 4 : 1) + 16 + layout.vertex_size();
		EXPECT_EQ(get(file, vertex_1 + (layout.older ? 37 : 36), layout.older ? 3 : 4), 0u);
		EXPECT_EQ(load_as<xr_level_graph>(file).vertices[1].first_point, 0u);
	}
}

TEST(xr_level_graph, load_truncates_offsets_between_records_in_older_layout)
{
	bytes file = k_older.file();
	// Offset 96 + 5 = 101 lies inside edge 2: (101 - 80) / 8 rounds down to 2. The newer layout
	// stops on such an offset instead.
	put(file, k_older.edge_offset_at(1), k_older.edge_offset(2) + 5, 3);
	// The last byte of point 0: 19 / 20 rounds down to 0.
	put(file, k_older.point_offset_at(1), k_older.point_offset(0) + 19, 3);
	const xr_level_graph graph = load_as<xr_level_graph>(file);
	EXPECT_EQ(graph.vertices[1].first_edge, 2u);
	EXPECT_EQ(graph.vertices[1].first_point, 0u);
	// Only the rounded indices are kept, so saving writes the exact offsets of the undamaged file.
	EXPECT_EQ(saved(graph), k_older.file());
}

TEST(xr_level_graph, load_stops_on_bad_layouts_counts_and_indices)
{
	struct bad_case {
		const char* name;
		const hand_made& layout;
		size_t at;
		uint64_t value;
		size_t size;
		// Regular expression searched for in the child's error output, which is why brackets and
		// parentheses are escaped.
		const char* fatal;
	};
	const hand_made& n = k_newer;
	const hand_made& o = k_older;
	const bad_case cases[] = {
		{"older version word with byte 3 set", o, 3, 1, 1, "\\[bug\\] assertion failed at xr_level_graph:29"},
		{"older version word 7", o, 0, 7, 1, "\\[bug\\] assertion failed at xr_level_graph:29"},
		{"newer version 7", n, 0, 7, 1, "\\[bug\\] assertion failed at xr_level_graph:48"},
		{"newer version 11", n, 0, 11, 1, "\\[bug\\] assertion failed at xr_level_graph:48"},
		{"edge offset between two edges", n, n.edge_offset_at(1), n.edge_offset(2) + 3, 4,
			"\\[bug\\] assertion failed at xr_ai_graph:97"},
		{"point offset between two points", n, n.point_offset_at(1), n.point_offset(0) + 4, 4,
			"\\[bug\\] assertion failed at xr_ai_graph:100"},
		{"newer level count past the end", n, 27, 200, 1, "\\[bug\\] assertion failed at xr_reader:"},
		{"older level count past the end", o, 4, 0x10000, 4, "\\[bug\\] assertion failed at xr_reader:"},
		{"newer vertex count past the end", n, 1, 0xffff, 2, "\\[bug\\] assertion failed at xr_reader:"},
		{"older vertex count past the end", o, 8, 0x40000000, 4, "\\[bug\\] assertion failed at xr_reader:"},
		{"newer edge count past the end", n, 3, 0x7fffffff, 4, "\\[bug\\] assertion failed at xr_reader:"},
		{"older edge count past the end", o, 12, 100, 4, "\\[bug\\] assertion failed at xr_reader:"},
		{"newer point count past the end", n, 7, 2, 4, "\\[bug\\] assertion failed at xr_reader:"},
		{"older point count past the end", o, 16, 0xffffffff, 4, "\\[bug\\] assertion failed at xr_reader:"},
		{"newer edge target beyond the vertices", n, n.edge_at(2), 2, 2,
			"level.graph: edge 2: target vertex 2 is out of range \\(2 vertices\\)"},
		{"older edge target beyond the vertices", o, o.edge_at(1), 0x10000, 4,
			"level.graph: edge 1: target vertex 65536 is out of range \\(2 vertices\\)"},
		{"edge run past the edge list", n, n.edge_count_at(1), 2, 1,
			"level.graph: vertex 1: last edge 3 is out of range \\(3 edges\\)"},
		{"older edge run past the edge list", o, o.edge_offset_at(0), o.edge_offset(2), 3,
			"level.graph: vertex 0: last edge 3 is out of range \\(3 edges\\)"},
		{"point run past the point list", n, n.point_count_at(1), 3, 1,
			"level.graph: vertex 1: last point 2 is out of range \\(1 points\\)"},
		{"older point run past the point list", o, o.point_offset_at(1), o.point_offset(1), 3,
			"level.graph: vertex 1: last point 1 is out of range \\(1 points\\)"},
		{"edge offset into the vertex table", n, n.edge_offset_at(0), 40, 4,
			"level.graph: vertex 0: edge offset 40 lies before its table at byte 84"},
		{"point offset into the edge table", o, o.point_offset_at(1), 90, 3,
			"level.graph: vertex 1: point offset 90 lies before its table at byte 104"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		// Built afresh for each row, so damage does not add up.
		bytes file = c.layout.file();
		put(file, c.at, c.value, c.size);
		EXPECT_DEATH(load_as<xr_level_graph>(file), c.fatal);
	}
}

// Every proper prefix of a file ends in the fatal report; none crashes, hangs or loads.
TEST(xr_level_graph, load_of_every_prefix_stops_cleanly)
{
	for (const hand_made* layout : {&k_newer, &k_older}) {
		SCOPED_TRACE(layout->older ? "older" : "newer");
		const bytes file = layout->file();
		for (size_t n = 0; n < file.size(); ++n) {
			SCOPED_TRACE(n);
			// The first prefix is empty and the last lacks one byte. One child process runs per
			// length, 186 for the newer file and 199 for the older.
			const bytes prefix(file.begin(), file.begin() + ptrdiff_t(n));
			EXPECT_DEATH(load_as<xr_level_graph>(prefix), "\\[bug\\] assertion failed at xr_reader:");
		}
	}
}

TEST(xr_level_graph, save_refuses_values_the_layout_cannot_hold)
{
	struct bad_case {
		const char* name;
		uint32_t version;
		// A plain function pointer, so the lambdas in the table must not capture anything.
		void (*spoil)(xr_level_graph&);
		const char* fatal;
	};
	// Limits follow the width of the stored field. An edge index of 1000000000 gives 84 +
	// 6000000000, so the offset must be computed in more than 32 bits to be reported. In the older
	// layout edge 2097152 gives 80 + 16777216, just above the 24-bit limit.
	const bad_case cases[] = {
		{"65536 vertices in the newer layout", 10, [](xr_level_graph& g) { g.vertices.resize(65536); },
			"level.graph: vertex count 65536 does not fit the file's layout \\(at most 65535\\)"},
		{"256 levels in the newer layout", 10, [](xr_level_graph& g) { g.levels.resize(256); },
			"level.graph: level count 256 does not fit the file's layout \\(at most 255\\)"},
		{"level id of two bytes in the newer layout", 10, [](xr_level_graph& g) { g.levels[0].id = 256; },
			"level.graph: level 0: id 256 does not fit the file's layout \\(at most 255\\)"},
		{"edge target of 17 bits in the newer layout", 8, [](xr_level_graph& g) { g.edges[1].target = 70000; },
			"level.graph: edge 1: target vertex 70000 does not fit the file's layout \\(at most 65535\\)"},
		{"edge offset beyond 32 bits", 9, [](xr_level_graph& g) { g.vertices[0].first_edge = 1000000000; },
			"level.graph: vertex 0: edge offset 6000000084 does not fit the file's layout \\(at most 4294967295\\)"},
		{"edge offset beyond 24 bits in the older layout", k_graph_version_older,
			[](xr_level_graph& g) { g.vertices[1].first_edge = 2097152; },
			"level.graph: vertex 1: edge offset 16777296 does not fit the file's layout \\(at most 16777215\\)"},
		{"point offset beyond 24 bits in the older layout", k_graph_version_older,
			[](xr_level_graph& g) {
				// Without a count the offset would be written as 0 and never reach the limit. With
				// it the offset is 80 + 16 + 20 * 1048576 = 20971616.
				g.vertices[0].point_count = 1;
				g.vertices[0].first_point = 1 << 20;
			},
			"level.graph: vertex 0: point offset 20971616 does not fit the file's layout \\(at most 16777215\\)"},
		{"node reference of 25 bits", 10, [](xr_level_graph& g) { g.vertices[1].node_reference = 1 << 24; },
			"level.graph: vertex 1: node reference 16777216 does not fit the file's layout \\(at most 16777215\\)"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_level_graph graph = chain_graph(2, c.version);
		c.spoil(graph);
		EXPECT_DEATH(saved(graph), c.fatal);
	}
}
