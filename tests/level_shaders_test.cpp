/*
 * Checks the shader list of a level, where each slot is a shader name, a texture name and up to
 * two lightmap names kept in parallel lists. Loading splits "shader/texture,lightmap1,lightmap2"
 * strings and saving joins them again, while older versions fill the lists in other ways. Merging
 * appends a child's entries to a parent, renumbers lightmap and lod names by the parent's offsets,
 * and leaves in remap the parent slot for each child slot. Misuse and broken input are run as
 * death tests from a table.
 */
#include <gtest/gtest.h>

#include "render/xr_level_shaders.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_level_main.h"

namespace {

using strings = std::vector<std::string>;

// The count written always matches the entries; cases that need a false count build their chunk by
// hand.
std::vector<uint8_t> entry_file(uint32_t id, const strings& entries)
{
	return chunk_file(id, [&](xr_writer& w) {
		w.write_u32(uint32_t(entries.size()));
		for (const std::string& e : entries)
			w.write_cstr(e);
	});
}

// An empty list here means that nothing was stored at all, which differs from a list of empty
// strings, one per slot.
void expect_lists(const xr_level_shaders& s, const strings& shaders, const strings& textures, const strings& lightmaps1,
	const strings& lightmaps2)
{
	EXPECT_EQ(s.shaders, shaders);
	EXPECT_EQ(s.textures, textures);
	EXPECT_EQ(s.lightmaps1, lightmaps1);
	EXPECT_EQ(s.lightmaps2, lightmaps2);
}

// Builds children as well as parents. Slot 0 is the empty entry, so the first entry given becomes
// slot 1, which is how to read the remap values below. An entry needs a shader and a texture, or
// at() throws; lightmaps may be left out.
xr_level_shaders parent_with(std::initializer_list<strings> entries)
{
	xr_level_shaders s;
	s.add({}, {});
	for (const strings& e : entries)
		s.add(e.at(0), e.at(1), e.size() > 2 ? e[2] : "", e.size() > 3 ? e[3] : "");
	return s;
}

} // namespace

TEST(level_shaders, save_load_save_reproduces_bytes_for_generated_lists)
{
	for (uint32_t seed = 1; seed <= 40; ++seed) {
		sample_rng rng(seed);
		xr_level_shaders original;
		size_t entries = 1 + rng.below(30);
		// Odd seeds pass 0 as the last argument and even seeds a number from 1 up, so lists of
		// both kinds are tried.
		fill_sample_shaders(original, rng, entries, seed % 2 ? 0 : 1 + rng.below(15));
		auto first = saved(original);
		xr_level_shaders again;
		load_bytes(again, first, 12);
		EXPECT_EQ(again.count, entries);
		expect_lists(again, original.shaders, original.textures, original.lightmaps1, original.lightmaps2);
		EXPECT_EQ(saved(again), first) << "seed " << seed;
	}
}

TEST(level_shaders, save_writes_empty_entry_as_single_nul_and_omits_missing_lightmaps)
{
	xr_level_shaders only_empty;
	load_bytes(only_empty, entry_file(2, {""}), 12);
	EXPECT_EQ(only_empty.count, 1u);
	// Chunk size 5 is the 4-byte count and one NUL: the empty entry is written without a slash.
	EXPECT_EQ(saved(only_empty), (std::vector<uint8_t>{2, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0}));

	// The last entry has a second lightmap but no first one, and saving drops it: the result is
	// plain "def/tex".
	auto s = parent_with({{"def", "tex"}, {"def", "tex", "lm"}, {"def", "tex", "lm1", "lm2"}, {"def", "tex", "", "lm2"}});
	EXPECT_EQ(saved(s), entry_file(2, {"", "def/tex", "def/tex,lm", "def/tex,lm1,lm2", "def/tex"}));
}

TEST(level_shaders, load_splits_entries_at_first_slash_and_commas)
{
	xr_level_shaders s;
	load_bytes(s, entry_file(2, {"", "a/b", "a/b,c", "a/b,c,d", "x/y/z,l1,l2,tail", "/t"}), 13);
	EXPECT_EQ(s.count, 6u);
	// The first slash ends the shader, and the first two commas end the texture and the first
	// lightmap. Whatever follows belongs to the second, so "x/y/z,l1,l2,tail" gives "x", "y/z",
	// "l1" and "l2,tail".
	expect_lists(s, {"", "a", "a", "a", "x", ""}, {"", "b", "b", "b", "y/z", "t"}, {"", "", "c", "c", "l1", ""},
		{"", "", "", "d", "l2,tail", ""});
}

TEST(level_shaders, load_old_layouts_fills_lists_of_their_version)
{
	auto v5 = bytes_of([](xr_writer& w) {
		// Version 5 keeps shaders in chunk 3 and textures in chunk 2, so the two lists may differ
		// in length. The lightmap stands in front of the texture here.
		for (auto& [id, entries] : {std::pair{3u, strings{"", "def_vertex"}}, {2u, strings{"", "lmap#1,tex1", "tex2"}}}) {
			w.open_chunk(id);
			w.write_u32(uint32_t(entries.size()));
			for (const std::string& e : entries)
				w.write_cstr(e);
			w.close_chunk();
		}
	});
	xr_level_shaders s5;
	load_bytes(s5, v5, 5);
	expect_lists(s5, {"", "def_vertex"}, {"", "tex1", "tex2"}, {"", "lmap#1", ""}, {});

	// These versions read one chunk twice over: the whole string goes to shaders, and its parts,
	// now texture first, go to textures and lightmaps1. The count stays 0.
	for (uint32_t version : {8u, 9u, 10u, 11u}) {
		xr_level_shaders s;
		load_bytes(s, entry_file(2, {"", "tex,lmap#2", "tex2"}), version);
		expect_lists(s, {"", "tex,lmap#2", "tex2"}, {"", "tex", "tex2"}, {"", "lmap#2", ""}, {});
		EXPECT_EQ(s.count, 0u);
	}

	// Version 7 reads nothing from the same bytes and does not fail.
	xr_level_shaders unread;
	load_bytes(unread, v5, 7);
	EXPECT_EQ(unread.size(), 0u);
}

TEST(level_shaders, merge_renumbers_child_lightmap_pairs_after_parent_pairs)
{
	xr_level_shaders parent = parent_with({{"def", "wall", "lmap#1_1", "lmap#1_2"}});
	parent.lmap_offset = 12;
	xr_level_shaders child = parent_with({{"def", "wall", "lmap#3_1", "lmap#3_2"}, {"def", "floor", "lmap#11_1", "lmap#10_2"},
		{"def", "terrain\\t", "terrain\\t_lm"}});
	parent.merge_shaders(child);
	EXPECT_EQ(parent.count, 2u);
	// Child slot 1 equals parent slot 1 in shader and texture, but has lightmaps and so gets slot
	// 2.
	EXPECT_EQ(parent.remap, (std::vector<uint16_t>{0, 2, 3, 4}));
	// Each number of a pair is raised by 12 on its own: 3 becomes 15, while 11 and 10 become 23
	// and 22. An entry with a single lightmap keeps its name. The merge leaves count at 2,
	// although the lists now hold 5 entries.
	expect_lists(parent, {"", "def", "def", "def", "def"}, {"", "wall", "wall", "floor", "terrain\\t"},
		{"", "lmap#1_1", "lmap#15_1", "lmap#23_1", "terrain\\t_lm"}, {"", "lmap#1_2", "lmap#15_2", "lmap#22_2", ""});
}

TEST(level_shaders, merge_keeps_every_digit_of_large_lightmap_numbers)
{
	xr_level_shaders parent = parent_with({{"def", "wall"}});
	parent.lmap_offset = 95;
	xr_level_shaders child = parent_with({{"def", "a", "lmap#7_1", "lmap#7_2"}, {"def", "b", "lmap#123_1", "lmap#123_2"}});
	parent.merge_shaders(child);
	// The sums 95 + 7 = 102 and 95 + 123 = 218 have three digits, one with a digit more than it
	// had and one with as many.
	EXPECT_EQ(parent.lightmaps1[2], "lmap#102_1");
	EXPECT_EQ(parent.lightmaps2[3], "lmap#218_2");
}

TEST(level_shaders, merge_shares_only_equal_entries_without_lightmaps)
{
	xr_level_shaders parent = parent_with({{"def", "wall"}, {"def", "lit", "lm"}, {"other", "wall"}});
	xr_level_shaders child = parent_with({{"def", "wall"}, {"def", "lit"}, {"def", "wall", "lm"}, {"def", "new"},
		{"def", "new"}, {"Def", "wall"}});
	parent.merge_shaders(child);
	// Entries added by this merge are not searched, so the second "def/new" gets its own slot too.
	EXPECT_EQ(parent.remap, (std::vector<uint16_t>{0, 1, 4, 5, 6, 7, 8}));
	EXPECT_EQ(parent.size(), 9u);
	EXPECT_EQ(parent.count, 4u);
	EXPECT_EQ(parent.textures[4], "lit");
	EXPECT_EQ(parent.lightmaps1[5], "lm");
	EXPECT_EQ(parent.remap_slot(2, "glow", 0), 4);
	EXPECT_EQ(parent.remap_slot(6, "visual", 1), 8);
}

TEST(level_shaders, merge_shares_the_first_equal_entry_without_lightmaps_past_lit_ones)
{
	xr_level_shaders parent = parent_with({{"def", "wall", "lmap#1_1", "lmap#1_2"}, {"def", "wall", "lmap#2_1", "lmap#2_2"},
		{"def", "wall"}, {"def", "wall"}});
	xr_level_shaders child = parent_with({{"def", "wall"}, {"def", "wall", "lmap#1_1", "lmap#1_2"}, {"def", "wall"}});
	parent.merge_shaders(child);
	// Parent slots 3 and 4 are equal and unlit, and the lower one is taken. Child slot 2 matches
	// parent slot 1 completely, yet having lightmaps it still gets a new slot.
	EXPECT_EQ(parent.remap, (std::vector<uint16_t>{0, 3, 5, 3}));
	EXPECT_EQ(parent.size(), 6u);
}

TEST(level_shaders, merge_renames_shared_lod_textures_and_gives_them_new_slots)
{
	struct lod_case {
		std::string texture;
		int32_t lod_offset;
		std::string renamed;
	};
	// The two characters after "level_lods_" are read as a number and the offset is added: "07"
	// with offset 5 gives 12. The leading zero goes, a missing or unreadable number such as "Ab"
	// counts as 0, and an "_nm" ending stays.
	for (const lod_case& c : std::vector<lod_case>{{"level_lods_07", 0, "level_lods_7"}, {"level_lods_07_nm", 0, "level_lods_7_nm"},
			 {"level_lods", 0, "level_lods_0"}, {"level_lods_nm", 0, "level_lods_0_nm"}, {"level_lods_0x_nm", 0, "level_lods_0_nm"},
			 {"level_lods_07", 5, "level_lods_12"}, {"level_lods_Ab", 3, "level_lods_3"}}) {
		xr_level_shaders parent = parent_with({{"lod", c.texture}});
		parent.lod_offset = c.lod_offset;
		xr_level_shaders child = parent_with({{"lod", c.texture}, {"lod", "level_lods_other"}});
		parent.merge_shaders(child);
		// An equal unlit entry would normally share slot 1, but a lod texture gets a slot of its
		// own. The other name is not in the parent, so it is added unchanged.
		EXPECT_EQ(parent.remap, (std::vector<uint16_t>{0, 2, 3})) << c.texture;
		EXPECT_EQ(parent.textures[2], c.renamed) << c.texture;
		EXPECT_EQ(parent.textures[3], "level_lods_other");
	}
}

namespace {

struct shader_death_case {
	const char* name;
	std::function<void()> run;
	std::string pattern;
};

std::function<void()> merging(xr_level_shaders parent, xr_level_shaders child)
{
	// The lambda is mutable because merging changes the parent, and captured copies are otherwise
	// const. It owns both lists, so it can run after the table's locals are gone.
	return [parent = std::move(parent), child = std::move(child)]() mutable { parent.merge_shaders(child); };
}

xr_level_shaders loaded_legacy()
{
	xr_level_shaders s;
	load_bytes(s, entry_file(2, {"", "tex"}), 10);
	return s;
}

std::vector<shader_death_case> shader_death_cases()
{
	std::string assert_here = fatal_pattern("assertion failed", "xr_level_shaders");
	std::string unimplemented = fatal_pattern("unimplemented code path", "xr_level_shaders");
	// 95 + 5 = 100 is the first number past the two-digit range.
	xr_level_shaders lod_offset_100 = parent_with({{"lod", "level_lods_95"}});
	lod_offset_100.lod_offset = 5;
	// Where a message explains the failure, it must come before the fatal report, and ".*" spans
	// the text between them.
	return {
		{"chunk_missing", [] { xr_level_shaders s; load_bytes(s, entry_file(3, {""}), 12); }, assert_here},
		{"chunk_empty", [] { xr_level_shaders s; load_bytes(s, chunk_file(2, [](xr_writer&) {}), 12); }, assert_here},
		{"entry_without_slash", [] { xr_level_shaders s; load_bytes(s, entry_file(2, {"", "tex"}), 12); }, assert_here},
		{"count_beyond_chunk", [] {
			// The chunk holds one string for a count of 0xffffffff, so the reader must stop at the
			// chunk's end.
			xr_level_shaders s;
			load_bytes(s, chunk_file(2, [](xr_writer& w) { w.write_u32(0xffffffffu); w.write_cstr(""); }), 12);
		}, fatal_pattern("assertion failed", "xr_reader")},
		{"entry_without_nul", [] {
			xr_level_shaders s;
			load_bytes(s, chunk_file(2, [](xr_writer& w) { w.write_u32(1); w.write_u8('a'); }), 12);
		}, fatal_pattern("assertion failed", "xr_reader")},
		{"lightmap_shorter_than_7", merging(parent_with({}), parent_with({{"def", "t", "lmap#3", "lmap#3_2"}})),
			"child shader 1 lightmap \"lmap#3\" has 6 characters.*" + assert_here},
		{"lod_name_of_12_characters", merging(parent_with({{"lod", "level_lods_5"}}), parent_with({{"lod", "level_lods_5"}})),
			"child shader 1 texture \"level_lods_5\" has 12 characters.*" + assert_here},
		{"lod_number_100", merging(lod_offset_100, parent_with({{"lod", "level_lods_95"}})),
			"level_lods number 100, outside 0 to 99.*" + assert_here},
		{"merge_legacy_parent", merging(loaded_legacy(), parent_with({})),
			"shader list of version 10 cannot be merged.*" + unimplemented},
		{"remap_slot_beyond_child_list", [] {
			// The child has two entries, the empty one and "def/t", so slot 2 is the first that is
			// out of range.
			xr_level_shaders parent = parent_with({});
			parent.merge_shaders(parent_with({{"def", "t"}}));
			parent.remap_slot(2, "glow", 7);
		}, "level: child glow 7 uses shader slot 2 beyond the 2 child shader entries.*" + assert_here},
		{"save_legacy", [] { saved(loaded_legacy()); }, "shader list of version 10 cannot be written.*" + unimplemented},
	};
}

class level_shader_errors : public testing::TestWithParam<shader_death_case> {};

} // namespace

TEST_P(level_shader_errors, stop_with_fatal_report)
{
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, level_shader_errors, testing::ValuesIn(shader_death_cases()),
	[](const testing::TestParamInfo<shader_death_case>& info) { return std::string(info.param.name); });
