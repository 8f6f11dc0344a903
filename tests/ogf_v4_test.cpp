/*
 * Checks loading and saving of version 4 models held in memory. Models come from the sample
 * generator, from pinned bytes, or from the write_ helpers, which nest chunks and fill many of
 * them with counted values so that a misread field shows. load_model parses them into an
 * xr_ogf_v4, whose getters, or whose bytes from saved, are then compared. Malformed input is
 * loaded in death tests, since the loader ends the process instead of returning an error; there
 * the tests match the kind of failure and the source it is reported from.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/xr_ogf_v4.h"
#include "tests/level_test_bytes.h"
#include "tests/test_support.h"
#include "tools/sample_visuals.h"

namespace {

using chunk_writer = std::function<void(xr_writer&)>;

// The payload must be written between open and close, so a chunk inside another is made by calling
// this again from the payload with the writer it is handed.
void chunk(xr_writer& w, uint32_t id, const chunk_writer& payload)
{
	w.open_chunk(id);
	payload(w);
	w.close_chunk();
}

// One byte of version, one of type, two of shader, 24 of box and 16 of sphere make the 44 bytes
// that the pinned layout below gives as its header size.
void write_header(xr_writer& w, uint8_t type, uint16_t shader_id = 7)
{
	chunk(w, ogf_chunk_header, [&](xr_writer& h) {
		h.write_u8(4);
		h.write_u8(type);
		h.write_u16(shader_id);
		h.write_bbox3f({{-1, -2, -3}, {4, 5, 6}});
		h.write_sphere3f({{1, 2, 3}, 9});
	});
}

void write_u32s(xr_writer& w, std::initializer_list<uint32_t> values)
{
	for (uint32_t v : values)
		w.write_u32(v);
}

// Six consecutive values tell the fields apart: with first = 10, vb_index reads 10 and ib_count
// 15.
void write_geom_ref(xr_writer& w, uint32_t first)
{
	chunk(w, ogf_chunk_geom_ref, [&](xr_writer& g) {
		for (uint32_t i = 0; i < 6; ++i)
			g.write_u32(first + i);
	});
}

// Four leading words and the record count come first, then 8 bytes for a record: offset, triangle
// count and a spare value that differs by record, 0xbeef and then 0xbef0.
void write_swidata(xr_writer& w, uint32_t records, uint32_t index_offset = 0, uint16_t triangles = 1)
{
	chunk(w, ogf_chunk_swidata, [&](xr_writer& s) {
		write_u32s(s, {11, 12, 13, 14, records});
		for (uint32_t i = 0; i < records; ++i) {
			s.write_u32(index_offset);
			s.write_u16(triangles);
			s.write_u16(uint16_t(0xbeef + i));
		}
	});
}

void write_indices(xr_writer& w, uint32_t count)
{
	chunk(w, ogf_chunk_indices, [&](xr_writer& c) {
		c.write_u32(count);
		for (uint32_t i = 0; i < count; ++i)
			c.write_u16(uint16_t(100 + i));
	});
}

void write_vertex_ref(xr_writer& w)
{
	chunk(w, ogf_chunk_vertex_ref, [](xr_writer& c) { write_u32s(c, {1, 2, 3}); });
}

void write_index_ref(xr_writer& w)
{
	chunk(w, ogf_chunk_index_ref, [](xr_writer& c) { write_u32s(c, {4, 5, 6}); });
}

void write_tree(xr_writer& w)
{
	chunk(w, ogf_chunk_tree, [](xr_writer& c) {
		// A 16-float matrix is followed by two groups of five floats. A float's value is its
		// position, so element 12 of the matrix reads 12.
		for (int i = 0; i < 16 + 5 + 5; ++i)
			c.write_f32(float(i));
	});
}

void load_model(xr_ogf_v4& model, const std::vector<uint8_t>& bytes)
{
	xr_reader r(bytes.data(), bytes.size());
	model.load(r);
}

// A count that the loader trusted before checking it would then fail to allocate instead of
// reaching the reader's fatal check. Sanitizers map shadow and allocator memory as they go, so under a
// limit they fail on their own; they go without. Windows has no such limit for a process of its own.
void limit_address_space()
{
#if !defined(TERRASTITCH_UNDER_SANITIZER) && !defined(_WIN32)
	// One GiB as both the soft and the hard limit. It holds for the whole process and cannot be
	// raised again without privilege, so this is called inside the death test's child process.
	rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
	setrlimit(RLIMIT_AS, &limit);
#endif
}

std::vector<uint8_t> sample_bytes(uint32_t seed, const sample_visual_shape& shape)
{
	sample_rng rng(seed);
	return bytes_of([&](xr_writer& w) { write_sample_visual(w, rng, shape); });
}

std::string shape_name(const sample_visual_shape& s)
{
	return "type " + std::to_string(s.model_type) + (s.separate_refs ? " refs 7/8" : "") +
		(s.embedded_indices ? " chunk 4" : "") + (s.fastpath ? " fastpath" : "") +
		(s.fastpath_swidata ? "+6" : "") + (s.nested_children ? " nested" : "") +
		" depth " + std::to_string(s.nesting_depth) + " children " + std::to_string(s.child_count) +
		(s.description ? "" : " bare");
}

} // namespace

TEST(ogf_v4, load_save_reproduces_generated_models_of_every_shape)
{
	for (const sample_visual_shape& shape : every_sample_visual_shape()) {
		for (uint32_t seed = 1; seed <= 5; ++seed) {
			// The samples put the header last unless header_first is set, which is the order save
			// uses, so the bytes can match exactly.
			auto original = sample_bytes(seed, shape);
			xr_ogf_v4 model;
			load_model(model, original);
			EXPECT_EQ(saved(model), original) << shape_name(shape) << " seed " << seed;
		}
	}
}

TEST(ogf_v4, save_moves_header_last_for_models_written_header_first)
{
	// The shape is taken by value because header_first is changed on it. Seed 3 is used twice so
	// that the place of the header is what differs between the two models.
	for (sample_visual_shape shape : every_sample_visual_shape()) {
		auto header_last = sample_bytes(3, shape);
		shape.header_first = true;
		auto header_first = sample_bytes(3, shape);
		ASSERT_NE(header_first, header_last) << shape_name(shape);
		xr_ogf_v4 model;
		load_model(model, header_first);
		EXPECT_EQ(saved(model), header_last) << shape_name(shape);
	}
}

// Byte for byte: a hierarchy with its child indices, then the 44-byte header.
TEST(ogf_v4, load_reads_pinned_hierarchy_layout)
{
	// The first chunk has id 10 and 12 bytes: the count 2, then 5 and 0x103 in little-endian
	// order. The second has id 1 and 44 bytes, starting with version 4, type 1 and shader 0x1234.
	const std::vector<uint8_t> bytes = {
		0x0a, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 0x05, 0, 0, 0, 0x03, 0x01, 0, 0,
		0x01, 0, 0, 0, 44, 0, 0, 0, 4, 1, 0x34, 0x12,
		0, 0, 0x80, 0xbf, 0, 0, 0, 0xc0, 0, 0, 0x40, 0xc0, // min -1 -2 -3
		0, 0, 0x80, 0x40, 0, 0, 0xa0, 0x40, 0, 0, 0xc0, 0x40, // max 4 5 6
		0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x10, 0x41, // centre 1 2 3, radius 9
	};
	xr_ogf_v4 model;
	load_model(model, bytes);
	EXPECT_EQ(model.format_version(), 4);
	EXPECT_EQ(model.model_type(), mt_hierarchy);
	EXPECT_TRUE(model.is_hierarchy());
	EXPECT_FALSE(model.is_progressive());
	EXPECT_EQ(model.shader_id(), 0x1234);
	// The extra parentheses are needed: the macro would otherwise split its arguments at the
	// commas within the braces.
	EXPECT_EQ(model.bbox(), (bbox3f{{-1, -2, -3}, {4, 5, 6}}));
	EXPECT_EQ(model.bsphere(), (sphere3f{{1, 2, 3}, 9}));
	EXPECT_EQ(model.child_indices(), (std::vector<uint32_t>{5, 0x103}));
	// Bit n stands for chunk id n, here 1 for the header and 10 for the child indices.
	EXPECT_EQ(model.loaded_chunks(), (1u << 1) | (1u << 10));
	EXPECT_EQ(saved(model), bytes);
}

TEST(ogf_v4, load_fills_geometry_references_fast_path_and_tree)
{
	auto bytes = bytes_of([](xr_writer& w) {
		write_header(w, mt_tree_progressive);
		chunk(w, ogf_chunk_texture, [](xr_writer& c) {
			c.write_cstr("trees\\pine");
			c.write_cstr("tree_shader");
		});
		chunk(w, ogf_chunk_desc, [](xr_writer& c) {
			c.write_cstr("source.object");
			for (int i = 0; i < 3; ++i) {
				c.write_cstr("who");
				c.write_u32(77);
			}
		});
		write_geom_ref(w, 10);
		// The fast path holds a geometry reference chunk of its own. It starts at 20 and the outer
		// one at 10, so a mix-up of the two shows.
		chunk(w, ogf_chunk_fastpath, [](xr_writer& c) { write_geom_ref(c, 20); });
		write_tree(w);
		chunk(w, ogf_chunk_swi_ref, [](xr_writer& c) { c.write_u32(42); });
	});
	xr_ogf_v4 model;
	load_model(model, bytes);
	EXPECT_TRUE(model.has_geom_ref());
	EXPECT_TRUE(model.has_fastpath());
	EXPECT_TRUE(model.has_desc());
	EXPECT_TRUE(model.is_progressive());
	EXPECT_FALSE(model.is_hierarchy());
	EXPECT_EQ(model.texture(), "trees\\pine");
	EXPECT_EQ(model.shader(), "tree_shader");
	EXPECT_EQ(model.desc_source(), "source.object");
	EXPECT_EQ(std::vector<uint32_t>({model.vb_index(), model.vb_offset(), model.vb_count(), model.ib_index(),
				  model.ib_offset(), model.ib_count()}),
		(std::vector<uint32_t>{10, 11, 12, 13, 14, 15}));
	const ogf_geom_ref& fast = model.fastpath().geom;
	EXPECT_EQ(std::vector<uint32_t>({fast.vb_index, fast.vb_offset, fast.vb_count, fast.ib_index, fast.ib_offset,
				  fast.ib_count}),
		(std::vector<uint32_t>{20, 21, 22, 23, 24, 25}));
	EXPECT_FALSE(model.fastpath().has_swidata);
	EXPECT_EQ(model.tree_xform().m[12], 12.0f);
	EXPECT_EQ(model.tree_xform().m[15], 15.0f);
	EXPECT_EQ(model.swi_index(), 42u);
}

TEST(ogf_v4, load_reads_separate_references_and_embedded_indices)
{
	auto bytes = bytes_of([](xr_writer& w) {
		write_header(w, mt_progressive);
		write_vertex_ref(w);
		write_indices(w, 12);
		write_swidata(w, 2, 3, 2);
	});
	xr_ogf_v4 model;
	load_model(model, bytes);
	EXPECT_FALSE(model.has_geom_ref());
	EXPECT_FALSE(model.has_fastpath());
	EXPECT_EQ(model.vb_index(), 1u);
	EXPECT_EQ(model.vb_offset(), 2u);
	EXPECT_EQ(model.vb_count(), 3u);
	EXPECT_EQ(model.swidata().size(), 2u);
	EXPECT_EQ(model.swidata().records[1].spare, 0xbef0);
	// A progressive model draws the first slide-window record's triangles: 2 from index 3 on.
	ASSERT_EQ(model.index_data().size(), 6u);
	EXPECT_FALSE(model.index_data().owner());
	EXPECT_EQ(model.index_data().indices()[0], 103);
	EXPECT_EQ(model.index_data().indices()[5], 108);
}

TEST(ogf_v4, load_keeps_nested_children_in_order)
{
	auto bytes = bytes_of([](xr_writer& w) {
		chunk(w, ogf_chunk_children, [](xr_writer& c) {
			for (uint16_t id = 0; id < 3; ++id) {
				chunk(c, id, [id](xr_writer& m) {
					write_header(m, mt_normal, uint16_t(100 + id));
					write_geom_ref(m, id);
				});
			}
			// Ids stop at the first missing one.
			chunk(c, 4, [](xr_writer& m) { write_header(m, mt_normal); });
		});
		write_header(w, mt_lod);
		chunk(w, ogf_chunk_lod_faces, [](xr_writer& c) {
			// Eight faces of four vertices with seven floats each make 224 floats, counted up from
			// 0.
			for (int i = 0; i < 8 * 4 * 7; ++i)
				c.write_f32(float(i));
		});
	});
	xr_ogf_v4 model;
	load_model(model, bytes);
	// Chunk 4 holds a header without geometry, which would end the load if it were read, so
	// getting here also shows that it was skipped.
	ASSERT_EQ(model.children().size(), 3u);
	EXPECT_EQ(model.children()[2]->shader_id(), 102);
	EXPECT_EQ(model.children()[2]->vb_index(), 2u);
	EXPECT_TRUE(model.child_indices().empty());
	// Vertex 1 of face 1 starts 5 vertices of 7 floats in.
	EXPECT_EQ(model.lod_faces()[1].vertices[1].position, (vec3f{35, 36, 37}));
}

TEST(ogf_v4, save_writes_back_what_the_merge_changed)
{
	sample_visual_shape lod;
	lod.model_type = mt_lod;
	sample_visual_shape tree;
	tree.model_type = mt_tree_progressive;
	tree.fastpath = true;
	for (const sample_visual_shape& shape : {lod, tree}) {
		xr_ogf_v4 model;
		load_model(model, sample_bytes(9, shape));
		// The edits are the same for both shapes, but what survives a save depends on the type.
		// The LOD is checked for child indices and faces, the tree for buffer, slide-window and
		// fast path references and its matrix, which is why the comparisons below are split.
		model.bbox().min.x = -1000;
		model.bsphere().radius = 2000;
		model.set_shader_id(321);
		model.add_vb_index(5);
		model.add_ib_index(6);
		model.add_swi_index(7);
		model.fastpath().geom.vb_index += 8;
		model.fastpath().geom.ib_index += 9;
		model.child_indices().push_back(99);
		model.lod_faces()[7].vertices[3].position.z = 1234;
		model.tree_xform().m[13] = 4321;

		xr_ogf_v4 again;
		load_model(again, saved(model));
		EXPECT_EQ(again.bbox(), model.bbox());
		EXPECT_EQ(again.bsphere(), model.bsphere());
		EXPECT_EQ(again.shader_id(), 321);
		if (shape.model_type == mt_lod) {
			EXPECT_EQ(again.child_indices(), model.child_indices());
			EXPECT_EQ(again.lod_faces()[7].vertices[3].position.z, 1234);
			EXPECT_EQ(again.lod_faces()[7].vertices[3].rest, model.lod_faces()[7].vertices[3].rest);
		} else {
			EXPECT_EQ(again.vb_index(), model.vb_index());
			EXPECT_EQ(again.ib_index(), model.ib_index());
			EXPECT_EQ(again.swi_index(), model.swi_index());
			EXPECT_EQ(again.fastpath().geom.vb_index, model.fastpath().geom.vb_index);
			EXPECT_EQ(again.fastpath().geom.ib_index, model.fastpath().geom.ib_index);
			EXPECT_EQ(again.tree_xform(), model.tree_xform());
		}
		EXPECT_EQ(saved(again), saved(model));
	}
}

TEST(ogf_v4, load_reports_and_save_drops_unhandled_chunks)
{
	struct extra_case {
		const char* name;
		chunk_writer extra;
		const char* report;
	};
	const extra_case cases[] = {
		{"unknown id", [](xr_writer& w) { chunk(w, 25, [](xr_writer& c) { c.write_u32(1); }); }, "unhandled chunk 25\n"},
		{"vertex reference beside a geometry reference", write_vertex_ref, "unhandled chunk 7\n"},
		{"empty texture chunk", [](xr_writer& w) { chunk(w, ogf_chunk_texture, [](xr_writer&) {}); },
			"unhandled chunk 2\n"},
	};
	// Geometry reference first and header last is the order save writes.
	auto plain = bytes_of([](xr_writer& w) {
		write_geom_ref(w, 1);
		write_header(w, mt_normal);
	});
	for (const extra_case& c : cases) {
		auto with_extra = bytes_of([&](xr_writer& w) {
			write_header(w, mt_normal);
			c.extra(w);
			write_geom_ref(w, 1);
		});
		xr_ogf_v4 model;
		// Capture has to start before the load, which does the reporting. The whole output is
		// compared, so a second or missing message fails too.
		testing::internal::CaptureStderr();
		load_model(model, with_extra);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.name;
		EXPECT_EQ(saved(model), plain) << c.name;
	}
}

TEST(ogf_v4, load_stops_on_malformed_models)
{
	struct error_case {
		const char* name;
		chunk_writer model;
		std::string pattern;
	};
	// Writes the parts a case needs to get past the earlier checks. type and rest are captured by
	// value because the returned function runs after this call has ended.
	auto geometry = [](uint8_t type, const chunk_writer& rest) {
		return [type, rest](xr_writer& w) {
			write_header(w, type);
			write_geom_ref(w, 0);
			rest(w);
		};
	};
	// The pattern names both the kind of failure and the reporting source, so a case that stops
	// for another reason elsewhere does not pass.
	const std::string unexpected = fatal_pattern(k_unexpected_code_path, "xr_ogf_v4");
	const std::string unimplemented = fatal_pattern(k_unimplemented_code_path, "xr_ogf_v4");
	const std::string failed = fatal_pattern(k_assertion_failed, "xr_ogf_v4");
	const std::string short_read = fatal_pattern(k_assertion_failed, "xr_reader");
	const std::string geom_buf = fatal_pattern(k_assertion_failed, "xr_geom_buf");
	const error_case cases[] = {
		{"no header", [](xr_writer& w) { write_geom_ref(w, 0); }, unexpected},
		{"empty header", [](xr_writer& w) { chunk(w, ogf_chunk_header, [](xr_writer&) {}); }, unexpected},
		{"short header",
			[](xr_writer& w) { chunk(w, ogf_chunk_header, [](xr_writer& c) { write_u32s(c, {0x0104, 0, 0}); }); },
			short_read},
		{"type 12", [](xr_writer& w) { write_header(w, 12); }, unexpected},
		{"type 8", [](xr_writer& w) { write_header(w, 8); }, unimplemented},
		{"type 9", [](xr_writer& w) { write_header(w, 9); }, unimplemented},
		{"animated skeleton", [](xr_writer& w) { write_header(w, mt_skeleton_animated); }, unimplemented},
		{"rigid skeleton", [](xr_writer& w) { write_header(w, mt_skeleton_rigid); }, unimplemented},
		{"no vertices", [](xr_writer& w) { write_header(w, mt_normal); }, unexpected},
		{"no indices",
			[](xr_writer& w) {
				write_header(w, mt_normal);
				write_vertex_ref(w);
			},
			unexpected},
		{"geometry reference cut short",
			[](xr_writer& w) {
				write_header(w, mt_normal);
				// A reference takes six values, so the read of the last one runs past the chunk.
				chunk(w, ogf_chunk_geom_ref, [](xr_writer& c) { write_u32s(c, {1, 2, 3, 4, 5}); });
			},
			short_read},
		{"fast path without its reference",
			geometry(mt_normal, [](xr_writer& w) { chunk(w, ogf_chunk_fastpath, [](xr_writer& c) { write_swidata(c, 1); }); }),
			unexpected},
		{"fast path slide window without records",
			geometry(mt_normal,
				[](xr_writer& w) {
					chunk(w, ogf_chunk_fastpath, [](xr_writer& c) {
						write_geom_ref(c, 0);
						write_swidata(c, 0);
					});
				}),
			geom_buf},
		{"no index",
			[](xr_writer& w) {
				write_header(w, mt_normal);
				write_vertex_ref(w);
				// Zero is a multiple of three, so the check that the next case meets would let it
				// through.
				write_indices(w, 0);
			},
			failed},
		{"indices not in threes",
			[](xr_writer& w) {
				write_header(w, mt_normal);
				write_vertex_ref(w);
				write_indices(w, 4);
			},
			failed},
		{"index count beyond the chunk",
			[](xr_writer& w) {
				write_header(w, mt_normal);
				write_vertex_ref(w);
				// The count asks for nearly 8 GiB of two-byte indices while 4 bytes follow.
				// Allocating first would hit the address limit and miss the expected message.
				chunk(w, ogf_chunk_indices, [](xr_writer& c) { write_u32s(c, {0xfffffff0u, 0}); });
			},
			short_read},
		{"progressive without slide window", geometry(mt_progressive, [](xr_writer&) {}), failed},
		{"progressive slide window without records", geometry(mt_progressive, [](xr_writer& w) { write_swidata(w, 0); }),
			geom_buf},
		{"slide window beyond the embedded indices",
			[](xr_writer& w) {
				write_header(w, mt_progressive_alt);
				write_vertex_ref(w);
				write_indices(w, 6);
				// The window covers indices 3 to 8, but there are just 6.
				write_swidata(w, 1, 3, 2);
			},
			geom_buf},
		{"hierarchy without children", [](xr_writer& w) { write_header(w, mt_hierarchy); }, unexpected},
		{"child count beyond the chunk",
			[](xr_writer& w) {
				write_header(w, mt_hierarchy);
				chunk(w, ogf_chunk_child_indices, [](xr_writer& c) { write_u32s(c, {0xffffffffu, 1, 2}); });
			},
			short_read},
		{"nested child without header",
			[](xr_writer& w) {
				write_header(w, mt_hierarchy);
				chunk(w, ogf_chunk_children, [](xr_writer& c) { chunk(c, 0, [](xr_writer& m) { write_geom_ref(m, 0); }); });
			},
			unexpected},
		{"LOD without faces",
			[](xr_writer& w) {
				write_header(w, mt_lod);
				chunk(w, ogf_chunk_child_indices, [](xr_writer& c) { c.write_u32(0); });
			},
			unexpected},
		{"LOD faces cut short",
			[](xr_writer& w) {
				write_header(w, mt_lod);
				chunk(w, ogf_chunk_child_indices, [](xr_writer& c) { c.write_u32(0); });
				chunk(w, ogf_chunk_lod_faces, [](xr_writer& c) {
					for (int i = 0; i < 8 * 4 * 7 - 1; ++i)
						c.write_f32(0);
				});
			},
			short_read},
		{"tree without transform", geometry(mt_tree, [](xr_writer&) {}), unexpected},
		{"progressive tree without slide-window reference", geometry(mt_tree_progressive, write_tree), unexpected},
		{"unknown embedded vertex format",
			[](xr_writer& w) {
				write_header(w, mt_normal);
				chunk(w, ogf_chunk_vertices, [](xr_writer& c) { write_u32s(c, {0x99, 1}); });
			},
			"unknown ogf v4 vertex format 0x00000099\n" + fatal_pattern(k_unexpected_code_path, "xr_geom_buf")},
		{"embedded vertex count beyond the chunk",
			[](xr_writer& w) {
				write_header(w, mt_normal);
				// In this format a vertex takes 32 bytes, as in the save test below, so the count
				// asks for 8 GiB with 4 bytes behind it.
				chunk(w, ogf_chunk_vertices, [](xr_writer& c) { write_u32s(c, {0x112, 0x10000000, 0}); });
			},
			short_read},
	};
	for (const error_case& c : cases) {
		// Built outside the death statement, so a failure while writing the input cannot pass for
		// the expected stop.
		auto bytes = bytes_of(c.model);
		EXPECT_DEATH(
			{
				limit_address_space();
				xr_ogf_v4 model;
				load_model(model, bytes);
			},
			c.pattern)
			<< c.name;
	}
}

TEST(ogf_v4, save_stops_on_embedded_vertices)
{
	auto bytes = bytes_of([](xr_writer& w) {
		write_header(w, mt_normal);
		chunk(w, ogf_chunk_vertices, [](xr_writer& c) {
			write_u32s(c, {0x112, 1});
			for (int i = 0; i < 8; ++i)
				c.write_f32(float(i));
		});
		// An index reference completes the model, so the load succeeds and the stop comes from
		// save.
		write_index_ref(w);
	});
	xr_ogf_v4 model;
	load_model(model, bytes);
	ASSERT_EQ(model.vertices().size(), 1u);
	EXPECT_EQ(model.vertices().points[0], (vec3f{0, 1, 2}));
	EXPECT_DEATH(saved(model), fatal_pattern(k_unimplemented_code_path, "xr_ogf_v4"));
}

// Damaged models end in a clean load or the fatal report, never in a crash.
TEST(ogf_v4, load_survives_every_prefix_and_byte_damage_of_a_model)
{
	sample_visual_shape shape;
	shape.model_type = mt_hierarchy;
	shape.nested_children = true;
	shape.nesting_depth = 2;
	shape.child_count = 2;
	// Leaving out description and texture shortens the model, and with it the loop below, which
	// starts two child processes for a byte.
	shape.description = false;
	shape.texture = false;
	auto bytes = sample_bytes(5, shape);
	auto try_load = [](const std::vector<uint8_t>& damaged) {
		xr_ogf_v4 model;
		load_model(model, damaged);
		// EXPECT_EXIT needs the statement to end its process. Returning would count as a failure
		// to die, so a load that succeeds leaves with status 0, without running exit handlers.
		std::_Exit(0);
	};
	// n serves as the length of the prefix, from 0 to one short of the whole, and as the position
	// of the inverted byte.
	for (size_t n = 0; n < bytes.size(); ++n) {
		std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + ptrdiff_t(n));
		EXPECT_EXIT(try_load(prefix), exited_cleanly_or_aborted, "") << "prefix " << n;
		std::vector<uint8_t> damaged = bytes;
		damaged[n] ^= 0xff;
		EXPECT_EXIT(try_load(damaged), exited_cleanly_or_aborted, "") << "byte " << n;
	}
}

TEST(ogf_v4, load_stops_at_hostile_nesting_depth)
{
	sample_visual_shape shape;
	shape.model_type = mt_hierarchy;
	shape.nested_children = true;
	shape.child_count = 1;
	// With one child per level this is a single chain of models, first at the deepest allowed
	// level and then one beyond.
	shape.nesting_depth = xr_ogf_v4::k_max_nesting;
	xr_ogf_v4 deepest_allowed;
	load_model(deepest_allowed, sample_bytes(3, shape));
	EXPECT_EQ(deepest_allowed.children().size(), 1u);
	shape.nesting_depth = xr_ogf_v4::k_max_nesting + 1;
	auto too_deep = sample_bytes(3, shape);
	xr_ogf_v4 model;
	// The 64 is spelled out in the pattern, so a change of k_max_nesting has to be made here too.
	EXPECT_DEATH(load_model(model, too_deep), "nested models deeper than 64 levels");
}
