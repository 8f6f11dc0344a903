/*
 * Checks how the visual list in chunk 3 of a level file is loaded and saved. Lists come from the
 * sample writer or are put together by write_header, write_v3_model and level_with_models, are
 * loaded by load_bytes with the level version, and are saved again for a byte comparison. The
 * loader picks a class for each model by the format number in its header, so the tests check the
 * class as well as the bytes. Lists it cannot use must end the process with a report from the unit
 * that noticed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/xr_level_visuals.h"
#include "render/xr_ogf_v3.h"
#include "render/xr_ogf_v4.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_visuals.h"

namespace {

constexpr uint32_t k_version = 12;

// The header payload is 44 bytes: two single bytes, a 16-bit zero and ten floats. The floats 0 to
// 9 fill the same room as the box and sphere in write_v3_model.
void write_header(xr_writer& w, uint8_t format_version, uint8_t type)
{
	w.open_chunk(ogf_chunk_header);
	w.write_u8(format_version);
	w.write_u8(type);
	w.write_u16(0);
	for (int i = 0; i < 10; ++i)
		w.write_f32(float(i));
	w.close_chunk();
}

// A level file whose chunk 3 holds one model per id, each a hierarchy without children.
std::vector<uint8_t> level_with_models(std::initializer_list<uint32_t> ids)
{
	return bytes_of([&](xr_writer& w) {
		w.open_chunk(1);
		w.write_u32(k_version);
		w.close_chunk();
		w.open_chunk(3);
		for (uint32_t id : ids) {
			w.open_chunk(id);
			// The child indices go in ahead of the header, and the comparison in
			// load_stops_at_first_missing_model_id relies on this order. Each model stores its own
			// id as its single index, which lets that test tell the models apart.
			w.open_chunk(ogf_chunk_child_indices);
			w.write_u32(1);
			w.write_u32(id);
			w.close_chunk();
			write_header(w, 4, mt_hierarchy);
			w.close_chunk();
		}
		w.close_chunk();
	});
}

// A format 3 model: its header among chunks that only the format 3 class would know.
void write_v3_model(xr_writer& w, uint8_t type, float size)
{
	// The length is given because the text contains zero bytes: "tex" and "sh" with their
	// terminators make 7.
	w.write_chunk(ogf_chunk_texture, "tex\0sh\0", 7);
	w.open_chunk(ogf_chunk_header);
	w.write_u8(3);
	w.write_u8(type);
	w.write_u16(5);
	// A size of 8 gives a box from (-8, 0, 0) to (8, 8, 8) and a sphere of radius 8 around (0, 4,
	// 0), the values the test reads back.
	w.write_bbox3f({{-size, 0, 0}, {size, size, size}});
	w.write_sphere3f({{0, size / 2, 0}, size});
	w.close_chunk();
	w.open_chunk(ogf_chunk_child_indices);
	w.write_u32(1);
	w.write_u32(0);
	w.close_chunk();
	w.write_chunk(25, "\x7f\x01", 2);
}

} // namespace

TEST(level_visuals, load_save_reproduces_a_list_of_every_shape)
{
	auto shapes = every_sample_visual_shape();
	sample_rng rng(17);
	auto list = bytes_of([&](xr_writer& w) { write_sample_visual_list(w, rng, shapes); });
	// The list among the level's other chunks, as the level main file holds it.
	auto level = bytes_of([&](xr_writer& w) {
		// The payload is 12 as a little-endian 32-bit number, equal to k_version. The loader has
		// to step over this chunk and find the list behind it.
		w.write_chunk(1, "\x0c\0\0\0", 4);
		w.write_raw(list.data(), list.size());
		w.write_chunk(2, "\0\0\0\0", 4);
	});
	xr_level_visuals visuals;
	load_bytes(visuals, level, k_version);
	ASSERT_EQ(visuals.models.size(), shapes.size());
	for (size_t i = 0; i < shapes.size(); ++i) {
		EXPECT_EQ(visuals.models[i]->model_type(), shapes[i].model_type) << i;
		// The model type alone would not show which class was chosen, so the cast checks that too.
		EXPECT_NE(dynamic_cast<xr_ogf_v4*>(visuals.models[i].get()), nullptr) << i;
	}
	EXPECT_EQ(saved(visuals), list);
}

TEST(level_visuals, load_save_keeps_format_3_models_as_read)
{
	sample_rng rng(5);
	sample_visual_shape normal;
	// Mixing a sample model with two of format 3 shows that the class is chosen for each model and
	// not once for the list.
	auto list = bytes_of([&](xr_writer& w) {
		w.open_chunk(3);
		w.open_chunk(0);
		write_sample_visual(w, rng, normal);
		w.close_chunk();
		w.open_chunk(1);
		write_v3_model(w, mt_hierarchy, 8);
		w.close_chunk();
		w.open_chunk(2);
		write_v3_model(w, mt_normal, 2);
		w.close_chunk();
		w.close_chunk();
	});
	xr_level_visuals visuals;
	load_bytes(visuals, list, k_version);
	ASSERT_EQ(visuals.models.size(), 3u);
	const auto* v3 = dynamic_cast<const xr_ogf_v3*>(visuals.models[1].get());
	ASSERT_NE(v3, nullptr);
	EXPECT_EQ(v3->format_version(), 3);
	EXPECT_EQ(v3->model_type(), mt_hierarchy);
	EXPECT_EQ(v3->shader_id(), 5);
	EXPECT_EQ(v3->bbox().min, (vec3f{-8, 0, 0}));
	EXPECT_EQ(v3->bbox().max, (vec3f{8, 8, 8}));
	EXPECT_EQ(v3->bsphere(), (sphere3f{{0, 4, 0}, 8}));
	EXPECT_EQ(visuals.models[2]->bbox().max, (vec3f{2, 2, 2}));
	// The saved bytes must match in full, including the texture chunk ahead of the header and the
	// two bytes of chunk 25.
	EXPECT_EQ(saved(visuals), list);
}

TEST(level_visuals, load_stops_at_first_missing_model_id)
{
	xr_level_visuals visuals;
	// Ids are taken in turn from 0, so the gap at 2 ends the list and model 3 is neither loaded
	// nor saved.
	load_bytes(visuals, level_with_models({0, 1, 3}), k_version);
	ASSERT_EQ(visuals.models.size(), 2u);
	EXPECT_EQ(visuals.models[1]->child_indices(), std::vector<uint32_t>{1});
	// Chunk 3 of the level with only the first two models, behind its 12-byte chunk 1.
	auto two = level_with_models({0, 1});
	EXPECT_EQ(saved(visuals), std::vector<uint8_t>(two.begin() + 12, two.end()));
}

TEST(level_visuals, empty_visual_chunk_loads_and_saves_as_empty_list)
{
	auto empty = chunk_file(3, [](xr_writer&) {});
	xr_level_visuals visuals;
	load_bytes(visuals, empty, k_version);
	EXPECT_TRUE(visuals.models.empty());
	// An empty list is still written as a chunk: id 3 and size 0, each in four bytes.
	EXPECT_EQ(saved(visuals), (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(level_visuals, load_stops_on_unusable_list)
{
	struct error_case {
		const char* name;
		std::vector<uint8_t> level;
		std::string pattern;
	};
	// Wraps a single model as chunk 0 of the list, so a case has to write just the chunks inside
	// the model.
	auto list_of = [](const std::function<void(xr_writer&)>& model) {
		return chunk_file(3, [&](xr_writer& w) {
			w.open_chunk(0);
			model(w);
			w.close_chunk();
		});
	};
	const std::string unexpected = fatal_pattern(k_unexpected_code_path, "xr_level_visuals");
	// The unit in the pattern tells which check fired. The short format 3 header has its format
	// byte, so it gets past the choice of class, and the reader stops it when the four bytes run
	// out. The compressed case sets the top bit of the chunk id, and the reader refuses that as
	// well.
	const error_case cases[] = {
		{"no visual chunk", chunk_file(2, [](xr_writer& w) { w.write_u32(0); }),
			fatal_pattern(k_assertion_failed, "xr_level_visuals")},
		{"model without header", list_of([](xr_writer& w) { w.write_chunk(10, "\0\0\0\0", 4); }), unexpected},
		{"model with empty header", list_of([](xr_writer& w) { w.write_chunk(ogf_chunk_header, nullptr, 0); }),
			unexpected},
		{"compressed header",
			list_of([](xr_writer& w) { w.write_chunk(ogf_chunk_header | 0x80000000u, "\4\1\0\0", 4); }),
			fatal_pattern(k_assertion_failed, "xr_reader")},
		{"format 5", list_of([](xr_writer& w) { write_header(w, 5, mt_normal); }), unexpected},
		{"format 3 with short header", list_of([](xr_writer& w) { w.write_chunk(ogf_chunk_header, "\3\0\0\0", 4); }),
			fatal_pattern(k_assertion_failed, "xr_reader")},
	};
	for (const error_case& c : cases) {
		EXPECT_DEATH(
			{
				xr_level_visuals visuals;
				load_bytes(visuals, c.level, k_version);
			},
			c.pattern)
			<< c.name;
	}
}
