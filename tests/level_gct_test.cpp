/*
 * Tests the level.gct table, which gives each AI node a graph vertex and a value. Header and entry
 * payloads are built by hand, wrapped in chunks, loaded, and then compared field by field or saved
 * again and compared as bytes. The header states the number of nodes and of graph vertices, and
 * the entry chunk must agree with both, so most of the failures tested come from changing one side
 * and leaving the other.
 */
#include <gtest/gtest.h>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_level_gct.h"
#include "world/xr_level_gct.h"

namespace {

// Gives 12 + 32 = 44 bytes. The last 32 count up from 0x40 to 0x5f and cover both identifiers, so
// the first byte of one and the last byte of the other show that the split is right.
bytes header_payload(uint32_t version, uint32_t nodes, uint32_t graph_vertices)
{
	return bytes_of([&](xr_writer& w) {
		w.write_u32(version);
		w.write_u32(nodes);
		w.write_u32(graph_vertices);
		for (uint8_t i = 0; i < 32; ++i)
			w.write_u8(uint8_t(0x40 + i));
	});
}

// An entry takes 2 + 4 = 6 bytes. The values run 0.25, 1.25, 2.25 and so on, exact in a float, so
// each entry can be told apart by position.
bytes entries_payload(std::initializer_list<uint16_t> vertices)
{
	return bytes_of([&](xr_writer& w) {
		float value = 0.25f;
		for (uint16_t v : vertices) {
			w.write_u16(v);
			w.write_f32(value);
			value += 1;
		}
	});
}

} // namespace

TEST(xr_level_gct, save_reproduces_generated_files_byte_for_byte)
{
	for (uint32_t seed = 1; seed <= 20; ++seed) {
		SCOPED_TRACE(seed);
		// For these seeds the node count is never zero (seed 1 gives 13, seed 16 gives 208 % 200 =
		// 8), so the empty table has a test of its own.
		const sample_level_gct_shape shape = {.ai_nodes = seed * 13 % 200, .graph_vertices = 1 + seed * 3};
		sample_rng rng(seed);
		const bytes file = bytes_of([&](xr_writer& w) { write_sample_level_gct(w, rng, shape); });
		const xr_level_gct gct = load_as<xr_level_gct>(file);
		ASSERT_EQ(gct.entries.size(), shape.ai_nodes);
		EXPECT_EQ(gct.graph_vertex_count, shape.graph_vertices);
		EXPECT_EQ(saved(gct), file);
	}
}

TEST(xr_level_gct, load_decodes_hand_made_file_whatever_its_chunk_order)
{
	const bytes header = chunk(k_gct_chunk_header, header_payload(8, 3, 5));
	const bytes entries = chunk(k_gct_chunk_entries, entries_payload({4, 0, 2}));
	const bytes in_order = concat({header, entries});
	// Each chunk adds 8 bytes in front of its payload; three entries of 6 bytes make the 18.
	ASSERT_EQ(in_order.size(), 8 + 44 + 8 + 18u);
	// The second file has an unknown chunk and the entries ahead of the header. Both must save as
	// in_order, which means the unknown chunk is dropped and the header comes first.
	for (const bytes& file : {in_order, concat({chunk(7, {1, 2}), entries, header})}) {
		const xr_level_gct gct = load_as<xr_level_gct>(file);
		EXPECT_EQ(gct.version, 8u);
		EXPECT_EQ(gct.graph_vertex_count, 5u);
		EXPECT_EQ(gct.first_identifier[0], 0x40);
		EXPECT_EQ(gct.second_identifier[15], 0x5f);
		ASSERT_EQ(gct.entries.size(), 3u);
		EXPECT_EQ(gct.entries[0].graph_vertex, 4);
		EXPECT_EQ(gct.entries[2].graph_vertex, 2);
		EXPECT_EQ(gct.entries[2].value, 2.25f);
		EXPECT_EQ(saved(gct), in_order);
	}
}

TEST(xr_level_gct, save_writes_44_header_bytes_for_a_longer_header)
{
	const bytes header = header_payload(8, 1, 1);
	bytes longer = header;
	// The loader accepts bytes beyond the 44 it knows, and the saver does not keep them.
	longer.insert(longer.end(), {0xde, 0xad, 0xbe, 0xef});
	ASSERT_EQ(longer.size(), 48u);
	const bytes entries = chunk(k_gct_chunk_entries, entries_payload({0}));
	const xr_level_gct gct = load_as<xr_level_gct>(concat({chunk(k_gct_chunk_header, longer), entries}));
	EXPECT_EQ(gct.second_identifier[15], 0x5f);
	ASSERT_EQ(gct.entries.size(), 1u);
	EXPECT_EQ(saved(gct), concat({chunk(k_gct_chunk_header, header), entries}));
}

TEST(xr_level_gct, load_and_save_keep_a_table_without_nodes)
{
	// An entry chunk that is present but empty is valid for zero nodes, whereas a missing one is
	// fatal.
	const bytes file = concat({chunk(k_gct_chunk_header, header_payload(8, 0, 0)), chunk(k_gct_chunk_entries, {})});
	const xr_level_gct gct = load_as<xr_level_gct>(file);
	EXPECT_TRUE(gct.entries.empty());
	EXPECT_EQ(saved(gct), file);
}

TEST(xr_level_gct, load_stops_on_missing_chunks_bad_version_and_mismatched_entries)
{
	const bytes header = chunk(k_gct_chunk_header, header_payload(8, 3, 5));
	const bytes entries = chunk(k_gct_chunk_entries, entries_payload({4, 0, 2}));
	bytes short_header = header_payload(8, 3, 5);
	short_header.pop_back();
	struct bad_case {
		const char* name;
		bytes file;
		const char* fatal;
	};
	// The entry chunk must have exactly the size the node count calls for; too many bytes are as
	// fatal as too few. The count 0x40000000 needs 6442450944 bytes, a figure that a 32-bit
	// product would cut to 2147483648, so the message also proves the wider calculation. In the
	// last case the graph has 4 vertices, so the valid ones are 0 to 3 and the first entry's 4 is
	// out of range.
	const bad_case cases[] = {
		{"no header chunk", entries, "\\[bug\\] unexpected code path at xr_level_gct:42"},
		{"empty file", {}, "\\[bug\\] unexpected code path at xr_level_gct:42"},
		{"version 7", concat({chunk(k_gct_chunk_header, header_payload(7, 3, 5)), entries}),
			"\\[bug\\] assertion failed at xr_level_gct:45"},
		{"version 9", concat({chunk(k_gct_chunk_header, header_payload(9, 3, 5)), entries}),
			"\\[bug\\] assertion failed at xr_level_gct:45"},
		{"no entry chunk", header, "\\[bug\\] unexpected code path at xr_level_gct:53"},
		{"short header", concat({chunk(k_gct_chunk_header, short_header), entries}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"chunk size past the end", bytes(header.begin(), header.end() - 1),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"node count past the entries", concat({chunk(k_gct_chunk_header, header_payload(8, 0x40000000, 5)), entries}),
			"level.gct: 1073741824 nodes need 6442450944 bytes of entries, the entry chunk holds 18"},
		{"node count short of the entries", concat({chunk(k_gct_chunk_header, header_payload(8, 2, 5)), entries}),
			"level.gct: 2 nodes need 12 bytes of entries, the entry chunk holds 18"},
		{"entry chunk cut inside an entry",
			concat({header, chunk(k_gct_chunk_entries, bytes(17, 0))}),
			"level.gct: 3 nodes need 18 bytes of entries, the entry chunk holds 17"},
		{"graph vertex beyond the graph", concat({chunk(k_gct_chunk_header, header_payload(8, 3, 4)), entries}),
			"level.gct: entry 0: graph vertex 4 is out of range \\(4 graph vertices\\)"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_DEATH(load_as<xr_level_gct>(c.file), c.fatal);
	}
}
