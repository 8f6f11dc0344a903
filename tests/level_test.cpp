/*
 * Checks a whole level file through load, main sector choice, child append and save. Files come
 * from a seeded generator or are written chunk by chunk, then pass through saved_level, which
 * loads them into a fresh level and returns its saved bytes for comparison. Levels that need no
 * file are put together by build_sectors out of box sizes and root numbers. Damaged input and
 * refused states run in death tests, because they may end the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>


#include "render/xr_level.h"
#include "render/xr_ogf_v4.h"
#include "tests/level_test_bytes.h"
#include "tests/test_support.h"
#include "tools/sample_level_main.h"
#include "tools/sample_visuals.h"

namespace {

// The one generator draws the section counts first and then goes on into the writer, so a seed
// fixes the whole file and a change in the order of draws changes what each seed yields. The added
// 1 guarantees at least one shader and one sector.
std::vector<uint8_t> sample_file(uint32_t seed, const std::vector<sample_visual_shape>& shapes)
{
	sample_rng rng(seed);
	sample_level_main_sizes sizes;
	sizes.shaders = 1 + rng.below(20);
	// A nonzero draw leaves the lightmap pairs out, so a run over several seeds can meet files
	// with and without them.
	sizes.lightmap_pairs = rng.below(2) ? 0 : 1 + rng.below(12);
	sizes.sectors = 1 + rng.below(6);
	sizes.portals = rng.below(10);
	sizes.lights = rng.below(8);
	sizes.glows = rng.below(8);
	return bytes_of([&](xr_writer& w) { write_sample_level_main(w, rng, shapes, sizes); });
}

// The version is taken from the bytes themselves, unlike load_bytes, which is told the version by
// its caller.
std::vector<uint8_t> saved_level(const std::vector<uint8_t>& bytes)
{
	xr_level level;
	xr_reader r(bytes.data(), bytes.size());
	level.load(r);
	return saved(level);
}

// The top-level chunks of a file, each with its header, in stored order.
std::vector<std::vector<uint8_t>> split_chunks(const std::vector<uint8_t>& bytes)
{
	std::vector<std::vector<uint8_t>> chunks;
	xr_reader r(bytes.data(), bytes.size());
	while (!r.at_end()) {
		size_t start = r.tell();
		// A chunk starts with a 4-byte id and a 4-byte payload size. The size is read before the
		// outer skip moves on, so a payload of 12 bytes takes the reader 20 bytes past start.
		r.skip(4);
		r.skip(r.read_u32());
		chunks.emplace_back(bytes.begin() + long(start), bytes.begin() + long(r.tell()));
	}
	return chunks;
}

// The box extends along x alone, so its three extents add up to exactly the given number, without
// rounding.
std::unique_ptr<xr_ogf> visual_with_box(float extent_sum)
{
	auto v = std::make_unique<xr_ogf_v4>();
	v->bbox() = {{0, 0, 0}, {extent_sum, 0, 0}};
	return v;
}

// A level whose sector i has visual roots[i] as root; visual j's box has extents summing to sizes[j].
void build_sectors(xr_level& level, const std::vector<float>& sizes, const std::vector<uint32_t>& roots)
{
	// Visuals are appended, so the roots count from 0 only on a level that has no visuals yet.
	for (float s : sizes)
		level.visuals.models.push_back(visual_with_box(s));
	for (uint32_t root : roots)
		level.sectors.sectors.push_back({root, {}});
}

} // namespace

TEST(xr_level, save_reproduces_generated_file_in_current_layout)
{
	auto shapes = every_sample_visual_shape();
	for (uint32_t seed = 1; seed <= 12; ++seed) {
		auto file = sample_file(seed, shapes);
		EXPECT_EQ(saved_level(file), file) << "seed " << seed;
	}
}

TEST(xr_level, save_writes_fixed_chunk_order_whatever_the_file_order)
{
	auto file = sample_file(7, every_sample_visual_shape());
	auto chunks = split_chunks(file);
	// The count also shows that the split consumed the file as seven whole chunks before they are
	// put in another order.
	ASSERT_EQ(chunks.size(), 7u);
	std::reverse(chunks.begin(), chunks.end());
	std::vector<uint8_t> reordered;
	for (auto& c : chunks)
		reordered.insert(reordered.end(), c.begin(), c.end());
	// Without this check the test would prove nothing if reversing the chunks happened to give the
	// same bytes.
	ASSERT_NE(reordered, file);
	EXPECT_EQ(saved_level(reordered), file);
}

TEST(xr_level, load_and_save_print_one_line_per_section_in_order)
{
	auto file = sample_file(3, {sample_visual_shape{}});
	testing::internal::CaptureStderr();
	saved_level(file);
	// The first six lines come from the load, with six dots, and the last six from the save, with
	// three. The orders differ: loading starts with the visuals, saving with the portals.
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"......visuals\n......shaders/textures\n......sectors\n......portals\n......lights\n......glows\n"
		"...portals\n...lights\n...glows\n...visuals\n...shaders/textures\n...sectors\n");
}

TEST(xr_level, load_reads_each_section_in_layout_of_version_10)
{
	sample_rng rng(5);
	auto file = bytes_of([&](xr_writer& w) {
		w.open_chunk(1);
		// The version is a 16-bit number here. The two bytes behind it are kept apart as
		// header_extra, so 0xbeef must not leak into the version.
		w.write_u16(10);
		w.write_u16(0xbeef);
		w.close_chunk();
		write_sample_visual_list(w, rng, {sample_visual_shape{}, sample_visual_shape{}});
		w.open_chunk(2);
		// The empty first name has to keep its place in the list, and the second is cut at the
		// comma, so "wall,lmap#1" is read as "wall".
		w.write_u32(2);
		w.write_cstr("");
		w.write_cstr("wall,lmap#1");
		w.close_chunk();
		// Versions 10 and 11 have no portal list, even when the current chunk is present.
		w.open_chunk(4);
		w.write_raw(std::vector<uint8_t>(80).data(), 80);
		w.close_chunk();
		w.open_chunk(6);
		w.close_chunk();
		w.open_chunk(7);
		// One glow takes 24 bytes: a position of 12, then a float and two 32-bit numbers of 4
		// each.
		w.write_vec3f({1, 2, 3});
		w.write_f32(1);
		w.write_u32(1);
		w.write_u32(1);
		w.close_chunk();
		w.open_chunk(8);
		// Sectors nest deeper than the other sections: chunk 8 holds chunk 0 for the first sector,
		// whose own chunk 2 carries the number 1.
		w.open_chunk(0);
		w.open_chunk(2);
		w.write_u32(1);
		w.close_chunk();
		w.close_chunk();
		w.close_chunk();
	});
	xr_level level;
	xr_reader r(file.data(), file.size());
	level.load(r);
	EXPECT_EQ(level.version, 10);
	EXPECT_EQ(level.header_extra, 0xbeef);
	EXPECT_EQ(level.visuals.models.size(), 2u);
	EXPECT_EQ(level.shaders.textures, (std::vector<std::string>{"", "wall"}));
	EXPECT_EQ(level.sectors.sectors.size(), 1u);
	EXPECT_TRUE(level.portals.portals.empty());
	EXPECT_TRUE(level.lights.lights.empty());
	ASSERT_EQ(level.glows.glows.size(), 1u);
	EXPECT_EQ(level.main_sector(), 0);
}

TEST(xr_level, main_sector_picks_first_of_largest_root_boxes)
{
	struct main_case {
		std::vector<float> sizes;
		std::vector<uint32_t> roots;
		uint16_t expected;
	};
	// The size of a sector is that of its root's box. Roots 2, 0, 1 over sizes 10, 30, 30 give 30,
	// 10, 30, and the tie goes to sector 0. In the third case the box of size 8 is no sector's
	// root, so 5 beats 1e-30 and sector 1 wins. In the fourth, three flat roots are passed over
	// for sector 3.
	for (const main_case& c : std::vector<main_case>{{{10, 30, 30}, {0, 1, 2}, 1}, {{10, 30, 30}, {2, 0, 1}, 0},
			 {{5, 1e-30f, 8}, {1, 0}, 1}, {{0, 0, 4}, {0, 0, 1, 2}, 3}, {{7}, {0}, 0}}) {
		xr_level level;
		build_sectors(level, c.sizes, c.roots);
		EXPECT_EQ(level.main_sector(), c.expected);
	}
}

TEST(xr_level, append_child_moves_records_behind_parents_and_release_empties_child)
{
	xr_level parent, child;
	build_sectors(parent, {1, 2}, {0, 1});
	build_sectors(child, {3, 4, 5}, {2, 1, 0});
	parent.portals.portals.resize(1);
	child.portals.portals.resize(2);
	child.portals.portals[1].vertex_count = 5;
	parent.lights.lights.resize(2);
	child.lights.lights.resize(1);
	child.lights.lights[0].group = 9;
	child.glows.glows.resize(3);
	child.glows.glows[2].shader_id2 = 4;
	child.shaders.add({}, {});
	// The address is noted before the append so that the test can tell a moved visual from a copy.
	// Child visual 2 lands behind the parent's two, at index 4.
	const xr_ogf* child_visual = child.visuals.models[2].get();

	parent.append_child(child);
	// The release has to follow the append, as it empties the lists the append takes its records
	// from.
	child.release_lists();

	EXPECT_EQ(parent.sectors.sectors.size(), 5u);
	// The child's first sector keeps root 2 as it was; the append does not add the parent's two
	// visuals to it.
	EXPECT_EQ(parent.sectors.sectors[2].root, 2u);
	ASSERT_EQ(parent.visuals.models.size(), 5u);
	EXPECT_EQ(parent.visuals.models[4].get(), child_visual);
	ASSERT_EQ(parent.portals.portals.size(), 3u);
	EXPECT_EQ(parent.portals.portals[2].vertex_count, 5u);
	ASSERT_EQ(parent.lights.lights.size(), 3u);
	EXPECT_EQ(parent.lights.lights[2].group, 9u);
	ASSERT_EQ(parent.glows.glows.size(), 3u);
	EXPECT_EQ(parent.glows.glows[2].shader_id2, 4);
	// Shaders take no part in either call: the parent gains none, and the child still has its one
	// after the release.
	EXPECT_EQ(parent.shaders.size(), 0u);

	EXPECT_TRUE(child.sectors.sectors.empty());
	EXPECT_TRUE(child.portals.portals.empty());
	EXPECT_TRUE(child.visuals.models.empty());
	EXPECT_TRUE(child.lights.lights.empty());
	EXPECT_TRUE(child.glows.glows.empty());
	EXPECT_EQ(child.shaders.size(), 1u);
}

// Damaged files end in a clean load, main sector and save, or in the fatal report; never in a crash.
TEST(xr_level, load_survives_every_prefix_and_byte_damage_of_a_file)
{
	// The sections are kept small because each byte of the file costs two child processes.
	sample_rng rng(11);
	sample_level_main_sizes sizes;
	sizes.shaders = 3;
	sizes.lightmap_pairs = 1;
	sizes.sectors = 2;
	sizes.portals = 1;
	sizes.lights = 1;
	sizes.glows = 1;
	sample_visual_shape bare;
	bare.description = false;
	bare.texture = false;
	auto file = bytes_of([&](xr_writer& w) { write_sample_level_main(w, rng, {bare}, sizes); });
	// This runs in the child process of a death test and must not return, since EXPECT_EXIT counts
	// a return as a failure. _Exit ends the process at once with status 0, without running static
	// destructors.
	auto try_load = [](const std::vector<uint8_t>& damaged) {
		xr_level level;
		xr_reader r(damaged.data(), damaged.size());
		level.load(r);
		level.main_sector();
		saved(level);
		std::_Exit(0);
	};
	for (size_t n = 0; n < file.size(); ++n) {
		std::vector<uint8_t> prefix(file.begin(), file.begin() + ptrdiff_t(n));
		EXPECT_EXIT(try_load(prefix), exited_cleanly_or_aborted, "") << "prefix " << n;
		std::vector<uint8_t> damaged = file;
		// Flipping all eight bits guarantees a changed byte, for example 0x00 to 0xff.
		damaged[n] ^= 0xff;
		EXPECT_EXIT(try_load(damaged), exited_cleanly_or_aborted, "") << "byte " << n;
	}
}

namespace {

// The name becomes part of a test's name, so it has to be unique and made of letters, digits and
// underscores.
struct level_death_case {
	const char* name;
	std::function<void()> run;
	std::string pattern;
};

// The lists are captured by value because the case table is built long before its functions run.
std::function<void()> main_sector_of(std::vector<float> sizes, std::vector<uint32_t> roots)
{
	return [sizes = std::move(sizes), roots = std::move(roots)] {
		xr_level level;
		build_sectors(level, sizes, roots);
		level.main_sector();
	};
}

std::vector<level_death_case> level_death_cases()
{
	std::string assert_here = fatal_pattern("assertion failed", "xr_level");
	// Flat boxes are refused even at 1e-39, while the main sector test accepts a sector of size
	// 1e-30 next to a larger one. With two visuals the valid roots are 0 and 1, so root 2 of
	// sector 1 is the first one out of range.
	return {
		{"header_missing", [] {
			auto file = sample_file(1, {sample_visual_shape{}});
			// Twelve bytes make up the version chunk: 8 of chunk header and 4 of payload.
			file.erase(file.begin(), file.begin() + 12);
			saved_level(file);
		}, fatal_pattern("unexpected code path", "xr_level")},
		{"save_version_11", [] {
			xr_level level;
			level.version = 11;
			saved(level);
		}, "level: version 11 cannot be written.*" + fatal_pattern("unimplemented code path", "xr_level")},
		{"main_sector_without_sectors", main_sector_of({1}, {}), assert_here},
		{"main_sector_of_flat_boxes", main_sector_of({0, 1e-39f}, {0, 1}), assert_here},
		{"main_sector_root_beyond_visuals", main_sector_of({4, 5}, {1, 2}),
			"level: sector 1 root 2 is beyond the 2 visuals.*" + assert_here},
	};
}

class level_errors : public testing::TestWithParam<level_death_case> {};

} // namespace

TEST_P(level_errors, stop_with_fatal_report)
{
	// The function runs in a child process, and its error output is searched for the pattern.
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(cases, level_errors, testing::ValuesIn(level_death_cases()),
	[](const testing::TestParamInfo<level_death_case>& info) { return std::string(info.param.name); });
