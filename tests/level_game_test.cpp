/*
 * Tests the level.game lists of ways and game points, from loading and saving to merging a child
 * level into a parent. Byte builders put together ways and points chunk by chunk, so that tests
 * can reorder, drop or shorten a single chunk. Version 18 ways lack point names and link weights;
 * the loader fills these in and the saver writes version 19. The merge tests run process() on the
 * child first and then merge(), and compare the result with snapshots taken before both.
 */
#include <gtest/gtest.h>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/list_test_support.h"
#include "entities/xr_ai_way.h"
#include "merge/merge_level_game.h"
#include "tests/level_test_bytes.h"
#include "tests/step_inputs_support.h"
#include "tools/sample_level_game.h"

namespace {

bytes u16_bytes(uint16_t v)
{
	return bytes_of([&](xr_writer& w) { w.write_u16(v); });
}

// A version 18 way "patrol" of three points and two links, its chunks in the given order.
bytes old_way_chunks(bool reversed, const bytes& version = u16_bytes(18))
{
	// Version 18 points hold only a position and flags, with no name. The flags are the index plus
	// 10, so point 1 has flags 11.
	const bytes points = bytes_of([](xr_writer& w) {
		w.write_u16(3);
		for (uint32_t i = 0; i < 3; ++i) {
			w.write_vec3f({float(i), 1, 2});
			w.write_u32(i + 10);
		}
	});
	// The links are 0 to 1 and 1 to 2, stored without a weight.
	const bytes links = bytes_of([](xr_writer& w) {
		w.write_u16(2);
		w.write_u16(0);
		w.write_u16(1);
		w.write_u16(1);
		w.write_u16(2);
	});
	const bytes name = bytes_of([](xr_writer& w) { w.write_cstr("patrol"); });
	const bytes v = chunk(k_way_chunk_version, version), p = chunk(k_way_chunk_points, points),
				l = chunk(k_way_chunk_links, links), n = chunk(k_way_chunk_name, name);
	return reversed ? concat({n, l, p, v}) : concat({v, p, l, n});
}

bytes game_file(const std::vector<bytes>& ways, const std::vector<bytes>& points)
{
	// Numbers the items from 0 in the order given, each as a chunk inside the list chunk. An empty
	// item still takes a number, which lets a test place a gap in the list.
	auto list = [](uint32_t id, const std::vector<bytes>& items) {
		return chunk_file(id, [&](xr_writer& w) {
			for (size_t n = 0; n < items.size(); ++n)
				w.write_chunk(uint32_t(n), items[n].data(), items[n].size());
		});
	};
	return concat({list(k_game_chunk_ways, ways), list(k_game_chunk_points, points)});
}

// A point takes 12 + 12 + 3 + 1 = 28 bytes. The last one is a parameter because the loader ignores
// its value and the saver writes zero there.
bytes game_point_bytes(vec3f position, uint8_t pad)
{
	return bytes_of([&](xr_writer& w) {
		w.write_vec3f(position);
		w.write_vec3f({0.5f, -0.5f, 1.5f});
		w.write_u8(1);
		w.write_u8(2);
		w.write_u8(3);
		w.write_u8(pad);
	});
}

} // namespace

TEST(xr_level_game, save_reproduces_generated_version_19_files_byte_for_byte)
{
	for (uint32_t seed = 1; seed <= 10; ++seed) {
		SCOPED_TRACE(seed);
		// The remainders make the lists run empty on some seeds: seeds 5 and 10 give no ways, and
		// seed 7 gives 21 % 7 = 0 game points.
		const sample_level_game_shape shape = {.ways = seed % 5, .max_points = 1 + seed, .game_points = seed * 3 % 7};
		sample_rng rng(seed);
		const bytes file = bytes_of([&](xr_writer& w) { write_sample_level_game(w, rng, shape); });
		const xr_level_game game = load_as<xr_level_game>(file);
		EXPECT_EQ(game.ways.size(), shape.ways);
		EXPECT_EQ(game.game_points.size(), shape.game_points);
		EXPECT_EQ(saved(game), file);
	}
}

TEST(xr_level_game, load_names_version_18_points_and_weights_their_links_one)
{
	// Both chunk orders must give the same way, so the loader has to find the chunks by id and not
	// by position.
	for (bool reversed : {false, true}) {
		SCOPED_TRACE(reversed);
		const xr_level_game game = load_as<xr_level_game>(game_file({old_way_chunks(reversed)}, {}));
		ASSERT_EQ(game.ways.size(), 1u);
		const xr_level_game::way& way = *game.ways[0];
		EXPECT_EQ(way.name, "patrol");
		ASSERT_EQ(way.points.size(), 3u);
		EXPECT_EQ(way.points[0].name, "wp00");
		EXPECT_EQ(way.points[2].name, "wp02");
		EXPECT_EQ(way.points[2].position, (vec3f{2, 1, 2}));
		EXPECT_EQ(way.points[1].flags, 11u);
		ASSERT_EQ(way.links.size(), 2u);
		EXPECT_EQ(way.links[1].from, 1);
		EXPECT_EQ(way.links[1].to, 2);
		EXPECT_EQ(way.links[0].weight, 1.0f);
		EXPECT_EQ(way.links[1].weight, 1.0f);

		// Written as version 19, names and weights stored, chunks in the order 1, 5, 2, 3.
		const xr_level_game again = load_as<xr_level_game>(saved(game));
		EXPECT_EQ(again.ways[0]->points[1].name, "wp01");
		EXPECT_EQ(again.ways[0]->links[0].weight, 1.0f);
		EXPECT_EQ(saved(again), saved(game));
		const bytes out = saved(game);
		// The reader works on the memory of out, so out has to stay alive and unchanged while the
		// chunks are examined.
		xr_reader r(out.data(), out.size());
		auto ways = r.open_chunk(k_game_chunk_ways);
		auto first = ways->open_chunk(0);
		std::vector<uint32_t> order;
		// Collects the ids as they lie in the file, since open_chunk() finds a chunk by id and
		// would not reveal the order. The loop ends when next() yields nothing.
		for (xr_chunk_walk walk(*first); const auto c = walk.next();)
			order.push_back(c->stored_id);
		EXPECT_EQ(order, (std::vector<uint32_t>{1, 5, 2, 3}));
		EXPECT_EQ(first->open_chunk(k_way_chunk_version)->read_u16(), 19);
	}
}

TEST(xr_level_game, load_formats_version_18_point_names_with_at_least_two_digits)
{
	sample_level_game_shape shape;
	shape.way_version = k_way_version_old;
	shape.ways = 40;
	shape.max_points = 120;
	sample_rng rng(3);
	const xr_level_game game = make_sample_level_game(rng, shape);
	size_t longest = 0;
	for (const auto& way : game.ways) {
		for (size_t i = 0; i < way->points.size(); ++i) {
			// Gives wp00, wp09, wp10 and wp100: a zero is added below 10 only, and longer numbers
			// are not cut.
			const std::string expected = (i < 10 ? "wp0" : "wp") + std::to_string(i);
			ASSERT_EQ(way->points[i].name, expected);
		}
		longest = std::max(longest, way->points.size());
	}
	// Guards the test itself: at least one way must have more than 100 points, or the three-digit
	// names from wp100 on would go unchecked.
	EXPECT_GT(longest, 100u);
}

TEST(xr_level_game, load_reads_only_the_first_two_bytes_of_a_longer_version_chunk)
{
	// Read as two bytes this is 18. A four-byte read would give 0xffff0012 and fail the version
	// check.
	const bytes version = {18, 0, 0xff, 0xff, 7};
	const xr_level_game game = load_as<xr_level_game>(game_file({old_way_chunks(false, version)}, {}));
	ASSERT_EQ(game.ways.size(), 1u);
	EXPECT_EQ(game.ways[0]->points[2].name, "wp02");
}

TEST(xr_level_game, save_writes_empty_lists_and_a_zero_byte_after_the_codes)
{
	const xr_level_game empty = load_as<xr_level_game>({});
	EXPECT_EQ(saved(empty), concat({chunk(k_game_chunk_ways, {}), chunk(k_game_chunk_points, {})}));

	// Lists end at the first number that is missing or empty.
	const bytes file = game_file({}, {game_point_bytes({1, 2, 3}, 0x5a), game_point_bytes({4, 5, 6}, 0), {},
		game_point_bytes({7, 8, 9}, 0)});
	const xr_level_game game = load_as<xr_level_game>(file);
	// Item 2 is empty and ends the list, so the valid point in item 3 is not loaded and four items
	// give two points.
	ASSERT_EQ(game.game_points.size(), 2u);
	const xr_level_game::game_point& p = *game.game_points[0];
	EXPECT_EQ(p.position, (vec3f{1, 2, 3}));
	EXPECT_EQ(p.angle, (vec3f{0.5f, -0.5f, 1.5f}));
	EXPECT_EQ(p.code_0, 1);
	EXPECT_EQ(p.code_1, 2);
	EXPECT_EQ(p.code_2, 3);
	EXPECT_EQ(saved(game), game_file({}, {game_point_bytes({1, 2, 3}, 0), game_point_bytes({4, 5, 6}, 0)}));
}

TEST(xr_level_game, load_stops_on_missing_way_chunks_bad_versions_and_counts_beyond_the_data)
{
	const bytes v18 = chunk(k_way_chunk_version, u16_bytes(18));
	const bytes v19 = chunk(k_way_chunk_version, u16_bytes(19));
	const bytes no_points = chunk(k_way_chunk_points, u16_bytes(0));
	const bytes no_links = chunk(k_way_chunk_links, u16_bytes(0));
	const bytes name = chunk(k_way_chunk_name, {'w', 0});
	const bytes one_point_v19 = chunk(k_way_chunk_points, bytes_of([](xr_writer& w) {
		w.write_u16(1);
		w.write_vec3f({});
		w.write_u32(0);
		w.write_cstr("p");
	}));
	struct bad_case {
		const char* name;
		bytes way;
		// EXPECT_DEATH matches this as a regular expression, so the square brackets in the report
		// have to be escaped.
		const char* fatal;
	};
	// Each way has one defect, so the report can be tied to it. An empty version chunk counts as
	// missing, while a single byte gets as far as the read and fails in xr_reader. The last case
	// promises two links of four bytes after the count, 10 bytes in all, but has 8, so the second
	// link has no target. The numbers after xr_ai_way are part of the expected text and must
	// follow when those checks move.
	const bad_case cases[] = {
		{"no version", concat({no_points, no_links, name}), "\\[bug\\] unexpected code path at xr_ai_way:58"},
		{"empty version", concat({chunk(k_way_chunk_version, {}), no_points, no_links, name}),
			"\\[bug\\] unexpected code path at xr_ai_way:58"},
		{"one-byte version", concat({chunk(k_way_chunk_version, {18}), no_points, no_links, name}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"version 17", concat({chunk(k_way_chunk_version, u16_bytes(17)), no_points, no_links, name}),
			"\\[bug\\] assertion failed at xr_ai_way:59"},
		{"version 20", concat({chunk(k_way_chunk_version, u16_bytes(20)), no_points, no_links, name}),
			"\\[bug\\] assertion failed at xr_ai_way:59"},
		{"no points", concat({v19, no_links, name}), "\\[bug\\] unexpected code path at xr_ai_way:62"},
		{"no links", concat({v19, no_points, name}), "\\[bug\\] unexpected code path at xr_ai_way:84"},
		{"no name", concat({v19, no_points, no_links}), "\\[bug\\] unexpected code path at xr_ai_way:100"},
		{"point count beyond the data", concat({v18, chunk(k_way_chunk_points, u16_bytes(2)), no_links, name}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"point name without NUL",
			concat({v19, chunk(k_way_chunk_points, bytes_of([](xr_writer& w) {
				// The name is the last byte of the chunk and has no NUL after it, so the search
				// for its end must stop at the end of the data.
				w.write_u16(1);
				w.write_vec3f({});
				w.write_u32(0);
				w.write_u8('p');
			})),
				no_links, name}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"link count beyond the data",
			concat({v19, one_point_v19, chunk(k_way_chunk_links, bytes_of([](xr_writer& w) {
				// The four zero bytes would be a whole link from 0 to 0 in version 18. Version 19
				// needs four more for the weight, so the read must run out.
				w.write_u16(1);
				w.write_u32(0);
			})),
				name}),
			"\\[bug\\] assertion failed at xr_reader:"},
		{"version 18 links cut short",
			concat({v18, no_points, chunk(k_way_chunk_links, bytes{2, 0, 0, 0, 1, 0, 1, 0}), name}),
			"\\[bug\\] assertion failed at xr_reader:"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_DEATH(load_as<xr_level_game>(game_file({c.way}, {})), c.fatal);
	}
	// One byte short of the 28 that a game point needs.
	EXPECT_DEATH(load_as<xr_level_game>(game_file({}, {bytes(27, 0)})), "\\[bug\\] assertion failed at xr_reader:");
}

TEST(merge_level_game, process_moves_child_positions_only_and_merge_appends_parent_first)
{
	sample_rng rng(5);
	xr_level_game parent = make_sample_level_game(rng, {.ways = 2, .max_points = 4, .game_points = 2});
	xr_level_game child = make_sample_level_game(rng, {.ways = 3, .max_points = 4, .game_points = 2});
	// Gives two ways the same name, to show that the merge keeps both and neither renames nor
	// drops one.
	child.ways[0]->name = parent.ways[0]->name;
	child.game_points[1]->position = {0, 0, 0};
	// Saving and loading again makes snapshots that share no objects with the originals, which
	// process() and merge() are about to change.
	const xr_level_game parent_before = load_as<xr_level_game>(saved(parent));
	const xr_level_game child_before = load_as<xr_level_game>(saved(child));

	the_hand_offs.settings.shift = {10, 20, 30};
	// The order matters: process() shifts the child while its records are still apart, and merge()
	// then empties the child into the parent.
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);

	EXPECT_TRUE(child.ways.empty());
	EXPECT_TRUE(child.game_points.empty());
	ASSERT_EQ(parent.ways.size(), 5u);
	ASSERT_EQ(parent.game_points.size(), 4u);
	EXPECT_EQ(parent.ways[0]->name, parent.ways[2]->name);
	for (size_t i = 0; i < 5; ++i) {
		// Indexes 0 and 1 are the parent's own ways; 2 to 4 are the child's ways 0 to 2, which
		// alone carry the shift.
		const xr_level_game::way& before = i < 2 ? *parent_before.ways[i] : *child_before.ways[i - 2];
		const vec3f shift = i < 2 ? vec3f{} : vec3f{10, 20, 30};
		const xr_level_game::way& after = *parent.ways[i];
		EXPECT_EQ(after.name, before.name);
		ASSERT_EQ(after.points.size(), before.points.size());
		for (size_t k = 0; k < after.points.size(); ++k) {
			EXPECT_EQ(after.points[k].position, before.points[k].position + shift) << i << " " << k;
			EXPECT_EQ(after.points[k].name, before.points[k].name);
			EXPECT_EQ(after.points[k].flags, before.points[k].flags);
		}
		ASSERT_EQ(after.links.size(), before.links.size());
		for (size_t k = 0; k < after.links.size(); ++k) {
			EXPECT_EQ(after.links[k].from, before.links[k].from);
			EXPECT_EQ(after.links[k].to, before.links[k].to);
			EXPECT_EQ(after.links[k].weight, before.links[k].weight);
		}
	}
	for (size_t i = 0; i < 4; ++i) {
		const xr_level_game::game_point& before = i < 2 ? *parent_before.game_points[i] : *child_before.game_points[i - 2];
		const xr_level_game::game_point& after = *parent.game_points[i];
		EXPECT_EQ(after.position, before.position + (i < 2 ? vec3f{} : vec3f{10, 20, 30}));
		EXPECT_EQ(after.angle, before.angle);
		EXPECT_EQ(after.code_0, before.code_0);
		EXPECT_EQ(after.code_1, before.code_1);
		EXPECT_EQ(after.code_2, before.code_2);
	}
	// The child's second point was put at the origin, so its final position is the shift itself.
	EXPECT_EQ(parent.game_points[3]->position, (vec3f{10, 20, 30}));
}

TEST(merge_level_game, process_with_zero_shift_keeps_child_bytes)
{
	// Adding 0 to -0.0f gives +0.0f and changes the sign bit. The negative zeros therefore reveal
	// a process() that adds a zero shift instead of leaving the positions alone. The last byte is
	// 0 because the saver writes zero there.
	bytes file = game_file({}, {game_point_bytes({-0.0f, 1, -0.0f}, 0)});
	xr_level_game child = load_as<xr_level_game>(file);
	// the_hand_offs is shared with the test above, which sets a shift, so it has to be reset here.
	the_hand_offs.settings.shift = {};
	process(nullptr, child, the_hand_offs.inputs());
	EXPECT_EQ(saved(child), file);
}
