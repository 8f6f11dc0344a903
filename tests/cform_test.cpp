/*
 * Checks that collision forms survive a load and a save, that older layouts are saved as the
 * newest one, that the face lists are linked in a fixed order, and that malformed input stops the
 * process with a known report. Inputs are byte vectors built in memory by the small writers here
 * or by the sample generator, then passed through load_as and compared with what saved gives back.
 * The failing cases sit in a table of closures, so a load that stops the process runs inside a
 * death test and not while the table is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_cform.h"
#include "world/xr_level_cform.h"

namespace {

void write_header(xr_writer& w, uint32_t version, uint32_t vertices, uint32_t faces)
{
	w.write_u32(version);
	w.write_u32(vertices);
	w.write_u32(faces);
	w.write_bbox3f({{-1, -2, -3}, {4, 5, 6}});
}

// Each axis gets a different value, so swapped or shifted coordinates show: point 2 is (2, 2.5,
// -2), which the old-layout test looks for.
void write_points(xr_writer& w, uint32_t n)
{
	for (uint32_t i = 0; i < n; ++i)
		w.write_vec3f({float(i), float(i) + 0.5f, -float(i)});
}

// An old 32-byte face: indices, 14 filler bytes, the sector, 4 filler bytes.
void write_old_face(xr_writer& w, uint32_t a, uint32_t b, uint32_t c, uint16_t sector)
{
	w.write_u32(a);
	w.write_u32(b);
	w.write_u32(c);
	// The filler is nonzero and differs from byte to byte, so a sector read from a wrong offset
	// can't pass by chance. Three indices and 14 bytes put the sector at 12 + 14 = 26.
	for (int i = 0; i < 14; ++i)
		w.write_u8(uint8_t(0xa0 + i));
	w.write_u16(sector);
	w.write_u32(0xdeadbeef);
}

} // namespace

TEST(cform, save_load_save_reproduces_bytes_for_generated_forms)
{
	for (uint32_t seed : {1u, 2u, 3u}) {
		sample_cform_shape shape;
		shape.vertices = 40 * seed;
		shape.faces = 70 * seed;
		shape.sectors = 5;
		// 0x3fff has its fourteen low bits set, so a material that lost a bit or ran into its
		// neighbour would change the saved bytes.
		shape.material_ids = {0, 3, 0x3fff};
		sample_rng rng(seed);
		const bytes file = bytes_of([&](xr_writer& w) { write_sample_cform(w, rng, shape); });

		const xr_level_cform cform = load_as<xr_level_cform>(file);
		ASSERT_EQ(cform.vertices.size(), shape.vertices);
		ASSERT_EQ(cform.faces.size(), shape.faces);
		for (const cform_face& f : cform.faces)
			EXPECT_LT(f.sector(), 5u);
		// The collision mesh builds no face lists.
		EXPECT_TRUE(cform.face_lists.first.empty());
		EXPECT_TRUE(cform.face_lists.next.empty());
		EXPECT_EQ(saved(cform), file) << "seed " << seed;
	}
}

TEST(cform, load_old_layouts_takes_sector_at_offset_26_and_saves_newest_with_material_0)
{
	const bytes expected = bytes_of([](xr_writer& w) {
		write_header(w, 4, 3, 2);
		write_points(w, 3);
		// A new face is four words: three indices, then the sector in the high half of the last
		// word above material 0. Sector 0x1234 gives 0x12340000 and sector 7 gives 0x00070000; the
		// old filler is dropped.
		for (uint32_t word : {0u, 1u, 2u, 0x12340000u, 2u, 1u, 0u, 0x00070000u})
			w.write_u32(word);
	});
	for (uint32_t version : {2u, 3u}) {
		const bytes file = bytes_of([version](xr_writer& w) {
			write_header(w, version, 3, 2);
			write_points(w, 3);
			write_old_face(w, 0, 1, 2, 0x1234);
			write_old_face(w, 2, 1, 0, 7);
		});
		const xr_level_cform cform = load_as<xr_level_cform>(file);
		ASSERT_EQ(cform.faces.size(), 2u) << version;
		EXPECT_EQ(cform.faces[0].sector(), 0x1234u);
		EXPECT_EQ(cform.faces[1].material(), 0u);
		EXPECT_EQ(cform.bbox, (bbox3f{{-1, -2, -3}, {4, 5, 6}}));
		EXPECT_EQ(cform.vertices[2].p, (vec3f{2, 2.5f, -2}));
		EXPECT_EQ(saved(cform), expected) << "version " << version;
	}
}

TEST(cform, build_face_lists_threads_every_vertex_faces_highest_first)
{
	constexpr uint32_t none = k_cform_no_face;
	xr_level_cform cform;
	cform.vertices.resize(5);
	// Face 2 uses vertex 1 twice; vertex 4 is used by no face.
	const uint32_t corners[][3] = {{0, 1, 2}, {2, 1, 3}, {1, 1, 0}};
	for (const auto& c : corners) {
		cform_face f;
		std::copy(std::begin(c), std::end(c), f.v);
		cform.faces.push_back(f);
	}
	// Lists left from before are replaced whole.
	cform.face_lists.first = {0, 0, 0, 0, 0, 0, 0};
	cform.face_lists.next = {{77, 77, 77}};
	// The first face in each vertex's list is the highest one using it: vertex 2 is in faces 0 and
	// 1, so its head is 1.
	const uint32_t heads[] = {2, 2, 1, 1, none};
	// A corner's link is the next face in the list of that corner's vertex. Face 2 holds vertex 1
	// at corners 0 and 1: corner 0 links to face 2 again and corner 1 goes on to face 1, as if
	// corners were pushed last to first.
	const uint32_t links[][3] = {{none, none, none}, {0, 0, none}, {2, 1, 0}};
	// The second round builds over the lists of the first, which must give the same result and not
	// append to them.
	for (int round = 0; round < 2; ++round) {
		cform.build_face_lists("level.cform");
		ASSERT_EQ(cform.face_lists.first.size(), 5u);
		ASSERT_EQ(cform.face_lists.next.size(), 3u);
		for (uint32_t v = 0; v < 5; ++v)
			EXPECT_EQ(cform.face_lists.first[v], heads[v]) << "vertex " << v << " round " << round;
		for (size_t f = 0; f < 3; ++f) {
			for (size_t k = 0; k < 3; ++k)
				EXPECT_EQ(cform.face_lists.next[f][k], links[f][k]) << "face " << f << " corner " << k << " round " << round;
		}
	}
}

namespace {

struct cform_death_case {
	const char* name;
	std::function<void()> run;
	std::string pattern;
};

std::function<void()> loader(bytes file)
{
	// The closure owns the bytes, so they outlive the table-building call and are loaded only when
	// run is called.
	return [file = std::move(file)] { load_as<xr_level_cform>(file); };
}

std::vector<cform_death_case> cform_death_cases()
{
	// EXPECT_DEATH takes a regular expression, hence the escaped brackets.
	const std::string version_check = "\\[bug\\] assertion failed at xr_cform:42";
	const std::string short_read = fatal_pattern("assertion failed", "xr_reader");
	// The counts in the header are independent of what is stored after it, so a case can promise
	// more than the file holds. Two new faces need 32 bytes, so 31 is one short; two old ones need
	// 64. For 0x80000000 old faces the size is 2^36, which would wrap to 0 in 32 bits.
	auto file = [](uint32_t version, uint32_t vertices, uint32_t faces, uint32_t stored_vertices, size_t face_bytes) {
		return bytes_of([=](xr_writer& w) {
			write_header(w, version, vertices, faces);
			write_points(w, stored_vertices);
			for (size_t i = 0; i < face_bytes; ++i)
				w.write_u8(0);
		});
	};
	return {
		{"version_0", loader(file(0, 0, 0, 0, 0)), version_check},
		{"version_1", loader(file(1, 0, 0, 0, 0)), version_check},
		{"version_5", loader(file(5, 0, 0, 0, 0)), version_check},
		{"header_cut_in_box", loader(bytes{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), short_read},
		{"vertex_count_beyond_file", loader(file(4, 3, 0, 2, 0)), short_read},
		{"vertex_count_huge", loader(file(4, 0xffffffffu, 0, 1, 0)), short_read},
		{"face_count_beyond_file", loader(file(4, 3, 2, 3, 31)), short_read},
		// Enough bytes for two new faces are not enough for two old ones.
		{"old_face_count_beyond_file", loader(file(3, 3, 2, 3, 32)), short_read},
		{"face_count_huge", loader(file(2, 1, 0x80000000u, 1, 64)), short_read},
		{"face_list_vertex_beyond_list", [] {
			xr_level_cform cform;
			cform.vertices.resize(3);
			cform.faces.resize(2);
			// Index 3 is the first one past three vertices, so this sits right on the bound.
			cform.faces[1].v[2] = 3;
			cform.build_face_lists("level.snd_env");
		}, "level.snd_env: face 1 vertex 3 is beyond the 3 vertices\n" + fatal_pattern("assertion failed", "xr_cform")},
	};
}

class cform_errors : public testing::TestWithParam<cform_death_case> {};

} // namespace

TEST_P(cform_errors, bad_data_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(cases, cform_errors, testing::ValuesIn(cform_death_cases()),
	[](const testing::TestParamInfo<cform_death_case>& info) { return std::string(info.param.name); });
