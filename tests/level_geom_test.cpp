/*
 * Tests level.geom, the vertex, index and slide-window buffers of a level, mainly by loading a
 * file and expecting the same bytes on saving. Vertex buffers can be decoded at load or kept as
 * stored bytes until decoded() is called, and both ways must give equal vertices and equal files.
 * Generated samples cover the variety of formats, while short handwritten chunks cover chunk
 * order, empty lists and damaged files. The last test cuts one file at every length and expects a
 * fatal stop each time.
 */
#include <gtest/gtest.h>

#include <set>
#include <variant>

#include <csignal>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "tests/test_support.h"
#include "render/xr_level_geom.h"
#include "tools/sample_geom.h"

namespace {

bytes sample_file(uint32_t seed, const sample_geom_shape& shape = {})
{
	sample_rng rng(seed);
	xr_memory_writer w;
	write_sample_geom(w, rng, shape);
	return w.buffer();
}

// Version 4 followed by the extra half-word 0x1234, both low byte first.
const bytes k_header = {4, 0, 0x34, 0x12};
const bytes k_empty_list = {0, 0, 0, 0};

// A lone index buffer of three indices and a lone slide-window buffer, to tell the chunks apart.
const bytes k_one_ibuf = {1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0};
// One buffer: the count 1, the four different words 9, 8, 7 and 6, a record count of 1 and eight
// bytes of record. The different words would reveal any that were swapped or lost.
const bytes k_one_swibuf = {1, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

} // namespace

TEST(xr_level_geom, save_reproduces_generated_files_byte_for_byte)
{
	// Gathered over all seeds and checked after the loop, because a single file need not contain
	// every combination of usage and type.
	std::set<std::pair<uint8_t, uint8_t>> kinds;
	size_t kept = 0;
	for (uint32_t seed = 1; seed <= 24; ++seed) {
		SCOPED_TRACE(seed);
		// Seeds 12 and 24 give neither index nor slide-window buffers, so empty lists are covered
		// as well.
		const sample_geom_shape shape = {.vbufs = 8 + seed % 3, .ibufs = seed % 4, .swibufs = seed % 3};
		const bytes file = sample_file(seed, shape);
		const xr_level_geom geom = loaded_from<xr_level_geom>(file);
		ASSERT_EQ(geom.vbufs.size(), shape.vbufs);
		ASSERT_EQ(geom.ibufs.size(), shape.ibufs);
		ASSERT_EQ(geom.swibufs.size(), shape.swibufs);
		EXPECT_EQ(geom.version, 4);
		EXPECT_EQ(saved_bytes(geom), file);
		for (const auto& vb : geom.vbufs) {
			kept += vb->decoded().tc_kept.size();
			for (const vertex_element& e : vb->declaration()) {
				// The end marker closes the declaration and describes no vertex data, so it is
				// left out of the set.
				if (e.type != k_decl_end)
					kinds.insert({e.usage, e.type});
			}
		}
	}
	// Every element kind and type of the format occurred.
	const std::set<std::pair<uint8_t, uint8_t>> all = {
		{k_usage_position, k_decl_float3},
		{k_usage_normal, k_decl_color},
		{k_usage_texcoord, k_decl_float2},
		{k_usage_texcoord, k_decl_short2},
		{k_usage_texcoord, k_decl_short4},
		{k_usage_tangent, k_decl_color},
		{k_usage_binormal, k_decl_color},
		{k_usage_color, k_decl_color},
	};
	EXPECT_EQ(kinds, all);
	// Coordinates whose sum with the fraction rounds occurred too, and came back.
	EXPECT_GT(kept, 0u);
}

TEST(xr_level_geom, stored_vertices_load_saves_generated_files_byte_for_byte_and_decodes_alike)
{
	for (uint32_t seed = 1; seed <= 12; ++seed) {
		SCOPED_TRACE(seed);
		const bytes file = sample_file(seed, {.vbufs = 8 + seed % 3, .ibufs = seed % 4, .swibufs = seed % 3});
		xr_reader r(file.data(), file.size());
		xr_level_geom stored;
		// Has to be set before load(), which chooses the form of the vertex buffers while reading.
		stored.keep_stored_vertices = true;
		stored.load(r);
		const xr_level_geom decoded = loaded_from<xr_level_geom>(file);
		ASSERT_EQ(stored.vbufs.size(), decoded.vbufs.size());
		// Saved here while the buffers are still in stored form, and once more after the loop when
		// all have been decoded.
		EXPECT_EQ(saved_bytes(stored), file);
		for (size_t i = 0; i < stored.vbufs.size(); ++i) {
			xr_level_vbuf& buffer = *stored.vbufs[i];
			// The form must be checked before decoded() is called, since that call turns this same
			// buffer from xr_stored_vertices into xr_vbuf.
			EXPECT_TRUE(std::holds_alternative<xr_stored_vertices>(buffer.form()));
			EXPECT_TRUE(std::holds_alternative<xr_vbuf>(decoded.vbufs[i]->form()));
			EXPECT_EQ(buffer.size(), decoded.vbufs[i]->size());
			EXPECT_EQ(buffer.declaration(), decoded.vbufs[i]->declaration());
			const xr_vbuf& vb = buffer.decoded();
			EXPECT_TRUE(std::holds_alternative<xr_vbuf>(buffer.form()));
			// Both sides must have points or both lack them. The loop below indexes the two arrays
			// together, so a mismatch has to end the test here.
			ASSERT_EQ(bool(vb.points), bool(decoded.vbufs[i]->decoded().points));
			for (uint64_t k = 0; vb.points && k < vb.size(); ++k)
				EXPECT_EQ(vb.points[k], decoded.vbufs[i]->decoded().points[k]) << "buffer " << i << " vertex " << k;
		}
		EXPECT_EQ(saved_bytes(stored), file);
	}
}

TEST(xr_level_geom, save_of_loaded_sample_object_is_stable)
{
	sample_rng rng(77);
	const xr_level_geom geom = make_sample_geom(rng);
	// The object is built in memory and has no source file, so its first save serves as the
	// reference for the second.
	const bytes first = saved_bytes(geom);
	EXPECT_EQ(saved_bytes(loaded_from<xr_level_geom>(first)), first);
}

TEST(xr_level_geom, save_writes_empty_lists_as_count_only)
{
	const bytes file = sample_file(5, {.vbufs = 0, .ibufs = 0, .swibufs = 0, .version = 0x0201, .header_extra = 0x0403});
	// The four different header bytes show that the version comes first and that both fields are
	// stored low byte first. Each list that follows is a chunk of 4 bytes holding the count 0.
	const bytes expected = {
		1, 0, 0, 0, 4, 0, 0, 0, 0x01, 0x02, 0x03, 0x04,
		9, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
		10, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
		11, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
	};
	EXPECT_EQ(file, expected);
	const xr_level_geom geom = loaded_from<xr_level_geom>(file);
	EXPECT_EQ(geom.version, 0x0201);
	EXPECT_EQ(geom.header_extra, 0x0403);
	EXPECT_EQ(saved_bytes(geom), expected);
}

TEST(xr_level_geom, save_orders_chunks_and_drops_unknown_ones)
{
	// Chunk 5 is unknown and must vanish. The index and slide-window chunks have different
	// contents, so loading one as the other would show up in the saved file.
	const bytes shuffled = concat({
		chunk(k_geom_chunk_swibufs, k_one_swibuf),
		chunk(5, {1, 2, 3}),
		chunk(k_geom_chunk_ibufs, k_one_ibuf),
		chunk(k_geom_chunk_header, k_header),
		chunk(k_geom_chunk_vbufs, k_empty_list),
	});
	const bytes expected = concat({
		chunk(k_geom_chunk_header, k_header),
		chunk(k_geom_chunk_vbufs, k_empty_list),
		chunk(k_geom_chunk_ibufs, k_one_ibuf),
		chunk(k_geom_chunk_swibufs, k_one_swibuf),
	});
	EXPECT_EQ(saved_bytes(loaded_from<xr_level_geom>(shuffled)), expected);
}

TEST(xr_level_geom, load_stops_on_missing_or_short_chunks)
{
	const bytes header = chunk(k_geom_chunk_header, k_header);
	const bytes vbufs = chunk(k_geom_chunk_vbufs, k_empty_list);
	const bytes ibufs = chunk(k_geom_chunk_ibufs, k_empty_list);
	const bytes swibufs = chunk(k_geom_chunk_swibufs, k_empty_list);
	struct bad_case {
		const char* name;
		bytes file;
		const char* fatal;
	};
	// An empty vertex buffer chunk gives the same report as a missing one. The newline after 45,
	// 79 and 107 keeps the pattern from matching a longer number such as 451. The last count is
	// 0x01000000, or 16777216 buffers, with no data behind it.
	const bad_case cases[] = {
		{"no header", concat({vbufs, ibufs, swibufs}), "\\[bug\\] unexpected code path at xr_level_geom:"},
		{"short header", concat({chunk(k_geom_chunk_header, {4, 0}), vbufs, ibufs, swibufs}),
			"\\[bug\\] assertion failed at xr_level_geom:"},
		{"no vertex buffers", concat({header, ibufs, swibufs}), "\\[bug\\] assertion failed at xr_level_geom:45\n"},
		{"empty vertex buffer chunk", concat({header, chunk(k_geom_chunk_vbufs, {}), ibufs, swibufs}),
			"\\[bug\\] assertion failed at xr_level_geom:45\n"},
		{"no index buffers", concat({header, vbufs, swibufs}), "\\[bug\\] assertion failed at xr_level_geom:79\n"},
		{"no slide windows", concat({header, vbufs, ibufs}), "\\[bug\\] assertion failed at xr_level_geom:107\n"},
		{"vertex buffer count beyond chunk", concat({header, chunk(k_geom_chunk_vbufs, {0xff, 0xff, 0xff, 0xff}), ibufs, swibufs}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"index buffer count beyond chunk", concat({header, vbufs, chunk(k_geom_chunk_ibufs, {0xff, 0xff, 0xff, 0xff}), swibufs}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"slide-window count beyond chunk", concat({header, vbufs, ibufs, chunk(k_geom_chunk_swibufs, {0, 0, 0, 1})}),
			"\\[bug\\] assertion failed at xr_reader:"},
	};
	// EXPECT_DEATH runs the load in a child process, so the loop goes on after each fatal stop.
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_DEATH(loaded_from<xr_level_geom>(c.file), c.fatal);
	}
}

// Every prefix of a valid file ends in the fatal report; none loads, crashes or hangs.
TEST(xr_level_geom, load_of_every_prefix_loads_or_stops_cleanly)
{
	// Kept tiny because each byte of the file costs one death test with its own process.
	const bytes file = sample_file(9, {.vbufs = 8, .ibufs = 2, .swibufs = 2, .max_vertices = 2, .max_triangles = 2,
		.max_swi_records = 2});
	// Saves after loading, so that everything loaded is also read once. If a prefix does get
	// through, _Exit(0) ends the child with a normal exit, which is not the abort that EXPECT_EXIT
	// asks for, and the test fails for that length.
	auto try_load = [](const bytes& prefix) {
		const xr_level_geom geom = loaded_from<xr_level_geom>(prefix);
		saved_bytes(geom);
		std::_Exit(0);
	};
	// The chunks come in file order 1, 9, 10, 11, so no proper prefix holds all four.
	for (size_t n = 0; n < file.size(); ++n)
		EXPECT_EXIT(try_load(bytes(file.begin(), file.begin() + ptrdiff_t(n))), stopped_by_abort, "")
			<< "prefix of " << n << " bytes";
}
