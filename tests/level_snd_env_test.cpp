#include <gtest/gtest.h>

#include <array>

#include "tests/list_test_support.h"
#include "tools/sample_level_snd_env.h"
#include "world/xr_level_snd_env.h"

namespace {

// There is no count in front: the names end where the chunk ends.
bytes names_payload(std::initializer_list<const char*> names)
{
	return bytes_of([&](xr_writer& w) {
		for (const char* n : names)
			w.write_cstr(n);
	});
}

// Three vertices and the faces given as corner triples, packed word 0x00010002.
bytes form_payload(std::vector<std::array<uint32_t, 3>> faces)
{
	return bytes_of([&](xr_writer& w) {
		w.write_u32(4);
		w.write_u32(3);
		w.write_u32(uint32_t(faces.size()));
		w.write_bbox3f({{0, 0, 0}, {2, 2, 2}});
		for (float k : {0.0f, 1.0f, 2.0f})
			w.write_vec3f({k, k, k});
		// A face takes 16 bytes: three corner numbers, which are not checked here so that a bad
		// one can be passed, and the packed word.
		for (const auto& f : faces) {
			for (uint32_t v : f)
				w.write_u32(v);
			w.write_u32(0x00010002u);
		}
	});
}

} // namespace

TEST(xr_level_snd_env, load_reads_names_and_form_and_builds_face_lists)
{
	const bytes form = form_payload({{0, 1, 2}, {2, 1, 0}});
	const auto env = load_as<xr_level_snd_env>(concat({chunk(1, form), chunk(0, names_payload({"cave", "", "hall"}))}));
	EXPECT_EQ(env.names, (std::vector<std::string>{"cave", "", "hall"}));
	ASSERT_EQ(env.faces.size(), 2u);
	EXPECT_EQ(env.faces[1].packed, 0x00010002u);
	ASSERT_EQ(env.face_lists.first.size(), env.vertices.size());
	EXPECT_EQ(env.face_lists.first[0], 1u);
	EXPECT_EQ(env.face_lists.next[1][2], 0u);
	EXPECT_EQ(saved(env), concat({chunk(0, names_payload({"cave", "", "hall"})), chunk(1, form)}));

	// An empty chunk 0 holds no names; a compressed one is unpacked, its last name may lack its NUL.
	EXPECT_TRUE(load_as<xr_level_snd_env>(concat({chunk(0, {}), chunk(1, form)})).names.empty());
	const auto packed =
		load_as<xr_level_snd_env>(concat({chunk(k_chunk_compressed, k_packed_letter_a), chunk(1, form)}));
	EXPECT_EQ(packed.names, (std::vector<std::string>{"A"}));
}

namespace {

std::vector<death_case> snd_env_death_cases()
{
	const bytes names = chunk(0, names_payload({"a"}));
	// The numbers 13 and 20 tell the two missing-chunk reports apart, which otherwise share text
	// and module. With 3 vertices the valid corners are 0 to 2, so corner 3 in the second face is
	// the first bad value.
	return {
		{"no_chunk_0", loading<xr_level_snd_env>(chunk(1, form_payload({}))),
			fatal_at("assertion failed", "xr_level_snd_env", 13)},
		{"no_chunk_1", loading<xr_level_snd_env>(names), fatal_at("assertion failed", "xr_level_snd_env", 20)},
		{"empty_chunk_1", loading<xr_level_snd_env>(concat({names, chunk(1, {})})),
			fatal_pattern("assertion failed", "xr_reader")},
		{"face_vertex_beyond_vertices", loading<xr_level_snd_env>(concat({names, chunk(1, form_payload({{0, 1, 2},
			{1, 3, 0}}))})), "level.snd_env: face 1 vertex 3 is beyond the 3 vertices\n"
			+ fatal_pattern("assertion failed", "xr_cform")},
	};
}

class xr_level_snd_env_errors : public testing::TestWithParam<death_case> {};

} // namespace

TEST_P(xr_level_snd_env_errors, bad_file_stops_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, xr_level_snd_env_errors, testing::ValuesIn(snd_env_death_cases()), death_case_name);
