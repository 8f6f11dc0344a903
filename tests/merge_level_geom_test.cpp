/*
 * Checks, on small hand-built buffers and on generated samples, that process shifts a child's
 * vertex positions in place and that merge then moves the child's buffer lists behind the
 * parent's. The tagged builders write a number into each buffer, so a test can tell where a buffer
 * came from after the lists are joined. The larger tests save and reload geometry or compare saved
 * bytes. Since process edits the child and merge empties it, anything needed for comparison is
 * copied or saved before those calls.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_geom.h"
#include "merge/merge_level_geom.h"
#include "tests/step_inputs_support.h"
#include "tools/sample_geom.h"

namespace {

vertex_declaration points_and_normals()
{
	vertex_element position, normal, end;
	position.type = k_decl_float3;
	position.usage = k_usage_position;
	normal.type = k_decl_color;
	normal.usage = k_usage_normal;
	end.type = k_decl_end;
	return {position, normal, end};
}

// Vertex k of a buffer tagged t sits at (t, k, -0) with normal (0, 1, 0).
std::unique_ptr<xr_level_vbuf> tagged_vbuf(float tag, uint32_t n)
{
	xr_vbuf vb;
	vb.create(points_and_normals(), n);
	for (uint32_t k = 0; k < n; ++k) {
		// The tag in x and the index in y tell the vertices apart. The negative zero in z reveals
		// an addition of zero, because -0 + 0 gives +0.
		vb.points[k] = {tag, float(k), -0.0f};
		vb.normals[k] = {0, 1, 0};
	}
	return std::make_unique<xr_level_vbuf>(std::move(vb));
}

std::unique_ptr<xr_ibuf> tagged_ibuf(uint16_t tag)
{
	auto ib = std::make_unique<xr_ibuf>();
	ib->create(3);
	ib->indices()[0] = tag;
	return ib;
}

// The tag also fills reserved, so a test can see whether a slide window kept that field or had it
// cleared.
std::unique_ptr<xr_swibuf> tagged_swibuf(uint32_t tag)
{
	auto swi = std::make_unique<xr_swibuf>();
	swi->create(1);
	swi->records[0].index_offset = tag;
	swi->reserved = {tag, tag, tag, tag};
	return swi;
}

// Tags count up from first_tag separately in each list: tagged_geom(100, 3, 2, 1) gives vertex
// buffers 100 to 102, index buffers 100 and 101 and slide window 100. Each vertex buffer has four
// vertices.
xr_level_geom tagged_geom(float first_tag, size_t vbufs, size_t ibufs, size_t swibufs)
{
	xr_level_geom geom;
	for (size_t i = 0; i < vbufs; ++i)
		geom.vbufs.push_back(tagged_vbuf(first_tag + float(i), 4));
	for (size_t i = 0; i < ibufs; ++i)
		geom.ibufs.push_back(tagged_ibuf(uint16_t(first_tag + float(i))));
	for (size_t i = 0; i < swibufs; ++i)
		geom.swibufs.push_back(tagged_swibuf(uint32_t(first_tag + float(i))));
	return geom;
}

// Compares bit patterns, because == would take -0 and +0 as equal and a NaN as different from
// itself.
bool same_bits(const vec3f& a, const vec3f& b)
{
	return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x)
		&& std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y)
		&& std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

} // namespace

TEST(merge_level_geom, process_shifts_child_points_except_the_pass_unshifted_set)
{
	for (bool geomx : {false, true}) {
		SCOPED_TRACE(geomx ? "level.geomx" : "level.geom");
		test_hand_offs& ctx = fresh_hand_offs();
		ctx.settings.shift = {10, 20, 30};
		ctx.geomx = geomx;
		// Buffer 0 keeps vertices 1 and 3, buffer 1 has an empty set, buffer 2 none at all.
		std::vector<vertex_set>& pass = geomx ? ctx.renumbering.vbx_unshifted : ctx.renumbering.vb_unshifted;
		// The set of the other pass names different vertices, so reading the wrong one would hold
		// back vertices 0 and 2 of buffer 0 and the whole of buffers 1 and 2.
		std::vector<vertex_set>& other = geomx ? ctx.renumbering.vb_unshifted : ctx.renumbering.vbx_unshifted;
		pass = {{1, 3}, {}};
		other = {{0, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}};
		xr_level_geom child = tagged_geom(0, 3, 1, 1);
		xr_level_geom parent = tagged_geom(100, 1, 0, 0);

		process(&parent, child, ctx.inputs());

		for (uint32_t i = 0; i < 3; ++i) {
			for (uint32_t k = 0; k < 4; ++k) {
				const bool kept = i == 0 && (k == 1 || k == 3);
				const vec3f at = {float(i), float(k), -0.0f};
				// Buffer 2, vertex 3 is expected at (12, 23, 30); the kept vertex 3 of buffer 0
				// must still have its -0 in z.
				const vec3f expected = kept ? at : vec3f{float(i) + 10, float(k) + 20, 30};
				EXPECT_TRUE(same_bits(child.vbufs[i]->decoded().points[k], expected)) << "buffer " << i << " vertex " << k;
				EXPECT_EQ(child.vbufs[i]->decoded().normals[k], (vec3f{0, 1, 0}));
			}
		}
		EXPECT_EQ(parent.vbufs[0]->decoded().points[0], (vec3f{100, 0, 0}));
	}
}

TEST(merge_level_geom, process_moves_child_alone_when_parent_is_absent)
{
	test_hand_offs& ctx = fresh_hand_offs();
	ctx.settings.shift = {-1.5f, 0, 2};
	xr_level_geom child = tagged_geom(0, 1, 0, 0);
	process(nullptr, child, ctx.inputs());
	// Vertex 2 starts at (0, 2, -0), so the shift gives (-1.5, 2, 2).
	EXPECT_EQ(child.vbufs[0]->decoded().points[2], (vec3f{-1.5f, 2, 2}));
}

TEST(merge_level_geom, process_with_zero_shift_keeps_points_bit_identical)
{
	const test_hand_offs& ctx = fresh_hand_offs();
	xr_level_geom child = tagged_geom(0, 2, 0, 0);
	// A signalling NaN, a negative zero and the smallest denormal can each change their bits in
	// floating-point arithmetic, even when zero is added, so they show whether the points were
	// really left alone.
	child.vbufs[1]->decoded().points[0] = {std::bit_cast<float>(0x7f800001u), -0.0f, 1e-45f};
	const xr_vbuf before(child.vbufs[1]->decoded());
	process(nullptr, child, ctx.inputs());
	for (uint32_t k = 0; k < 4; ++k)
		EXPECT_TRUE(same_bits(child.vbufs[1]->decoded().points[k], before.points[k])) << "vertex " << k;
}

TEST(merge_level_geom, merge_appends_each_child_list_after_the_parents)
{
	xr_level_geom parent = tagged_geom(100, 3, 2, 1);
	parent.version = 4;
	parent.header_extra = 7;
	xr_level_geom child = tagged_geom(0, 2, 1, 2);
	child.version = 3;
	child.header_extra = 9;

	merge(parent, child);

	ASSERT_EQ(parent.vbufs.size(), 5u);
	ASSERT_EQ(parent.ibufs.size(), 3u);
	ASSERT_EQ(parent.swibufs.size(), 3u);
	const float vb_tags[] = {100, 101, 102, 0, 1};
	for (size_t i = 0; i < 5; ++i)
		EXPECT_EQ(parent.vbufs[i]->decoded().points[0].x, vb_tags[i]) << "vertex buffer " << i;
	const uint16_t ib_tags[] = {100, 101, 0};
	for (size_t i = 0; i < 3; ++i)
		EXPECT_EQ(parent.ibufs[i]->indices()[0], ib_tags[i]) << "index buffer " << i;
	const uint32_t swi_tags[] = {100, 0, 1};
	for (size_t i = 0; i < 3; ++i) {
		EXPECT_EQ(parent.swibufs[i]->records[0].index_offset, swi_tags[i]) << "slide window " << i;
		// The child contributed slide windows, so every one in the result is a copy.
		EXPECT_EQ(parent.swibufs[i]->reserved, (std::array<uint32_t, 4>{})) << "slide window " << i;
	}
	EXPECT_EQ(parent.version, 4);
	EXPECT_EQ(parent.header_extra, 7);
	EXPECT_TRUE(child.vbufs.empty());
	EXPECT_TRUE(child.ibufs.empty());
	EXPECT_TRUE(child.swibufs.empty());
}

TEST(merge_level_geom, merge_keeps_parent_reserved_when_child_has_no_slide_windows)
{
	xr_level_geom parent = tagged_geom(100, 1, 1, 2);
	xr_level_geom child = tagged_geom(0, 1, 1, 0);
	merge(parent, child);
	ASSERT_EQ(parent.swibufs.size(), 2u);
	EXPECT_EQ(parent.swibufs[0]->reserved, (std::array<uint32_t, 4>{100, 100, 100, 100}));
	EXPECT_EQ(parent.swibufs[1]->reserved, (std::array<uint32_t, 4>{101, 101, 101, 101}));
}

TEST(merge_level_geom, merged_file_holds_parent_bytes_then_moved_child_buffers)
{
	test_hand_offs& ctx = fresh_hand_offs();
	ctx.settings.shift = {0, 0, 0.5f};
	sample_rng rng(3);
	const sample_geom_shape shape = {.vbufs = 8, .ibufs = 2, .swibufs = 0};
	xr_level_geom parent = make_sample_geom(rng, shape);
	xr_level_geom child = make_sample_geom(rng, shape);
	// These must be copies: process shifts the child's points in place and merge then empties its
	// lists.
	std::vector<xr_vbuf> originals;
	for (const auto& vb : child.vbufs)
		originals.push_back(vb->decoded());
	xr_memory_writer parent_alone;
	parent.save(parent_alone);

	process(&parent, child, ctx.inputs());
	merge(parent, child);
	xr_memory_writer w;
	parent.save(w);
	xr_reader r(w.data(), w.size());
	xr_level_geom merged;
	merged.load(r);

	ASSERT_EQ(merged.vbufs.size(), 16u);
	ASSERT_EQ(merged.ibufs.size(), 4u);
	size_t moved_buffers = 0;
	for (size_t i = 0; i < originals.size(); ++i) {
		// The parent's eight vertex buffers come first, so child buffer i is found at 8 + i.
		const xr_vbuf& moved = merged.vbufs[8 + i]->decoded();
		ASSERT_EQ(moved.size(), originals[i].size());
		ASSERT_EQ(moved.declaration, originals[i].declaration);
		if (!moved.points)
			continue;
		++moved_buffers;
		for (uint64_t k = 0; k < moved.size(); ++k) {
			const vec3f& p = originals[i].points[k];
			EXPECT_EQ(moved.points[k], (vec3f{p.x, p.y, p.z + 0.5f})) << "buffer " << i << " vertex " << k;
		}
	}
	// Without this the test could pass on a sample in which no buffer has decoded points.
	EXPECT_GT(moved_buffers, 0u);
	// The parent's vertex buffers lead the merged chunk 9 unchanged.
	xr_reader before(parent_alone.data(), parent_alone.size());
	const uint32_t parent_vb_bytes = before.find_chunk(k_geom_chunk_vbufs);
	const uint8_t* parent_vbs = before.pointer();
	// The larger merged chunk also keeps the comparison below within its data. find_chunk has to
	// run before r.pointer(), which then points into the found chunk.
	ASSERT_GT(r.find_chunk(k_geom_chunk_vbufs), parent_vb_bytes);
	// The first four bytes of both chunks are left out of the comparison; after them the parent's
	// bytes have to match to the end of its chunk.
	EXPECT_EQ(0, std::memcmp(r.pointer() + 4, parent_vbs + 4, parent_vb_bytes - 4));
}

TEST(merge_level_geom, process_of_stored_child_vertices_writes_the_bytes_of_decoded_ones)
{
	test_hand_offs& ctx = fresh_hand_offs();
	ctx.settings.shift = {42, 0, -0.25f};
	sample_rng rng(5);
	xr_memory_writer file;
	write_sample_geom(file, rng, {.vbufs = 8, .ibufs = 2, .swibufs = 1});
	// Loads the same file either way; keep_stored_vertices is set before load so that it is in
	// force while the buffers are read.
	auto load = [&file](bool stored) {
		xr_reader r(file.data(), file.size());
		xr_level_geom geom;
		geom.keep_stored_vertices = stored;
		geom.load(r);
		return geom;
	};
	xr_level_geom decoded = load(false);
	xr_level_geom stored = load(true);
	ASSERT_GE(decoded.vbufs.size(), 2u);
	// Buffer 0 keeps its first vertices in place, buffer 1 an empty set; the rest have none.
	vertex_set first_vertices;
	for (uint32_t k = 0; k < decoded.vbufs[0]->size() / 2; ++k)
		first_vertices.insert(k);
	ctx.renumbering.vb_unshifted = {first_vertices, {}};

	process(nullptr, decoded, ctx.inputs());
	process(nullptr, stored, ctx.inputs());
	xr_memory_writer from_decoded, from_stored;
	decoded.save(from_decoded);
	stored.save(from_stored);
	EXPECT_EQ(from_stored.buffer(), from_decoded.buffer());
	// Two untouched geometries would also match each other, so the output has to differ from the
	// input as well.
	EXPECT_NE(from_stored.buffer(), file.buffer());
}
