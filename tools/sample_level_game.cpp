/*
 * Generates a level.game file with two chunks, patrol ways and game points, each holding one
 * numbered sub-chunk per record. A way is drawn as a chain of points whose links are worked out
 * before anything is written, because the links chunk starts with their count. The loading variant
 * writes to memory and reads that buffer back.
 */
#include "tools/sample_level_game.h"

#include <cassert>
#include <string>
#include <utility>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

vec3f draw_position(sample_rng& rng, const sample_level_game_shape& shape)
{
	return {rng.uniform(0, shape.extent), rng.uniform(0, 10), rng.uniform(0, shape.extent)};
}

void write_way(xr_writer& w, sample_rng& rng, const sample_level_game_shape& shape, uint32_t number)
{
	// The old version leaves out point names and link weights. Weights are drawn, so the two
	// versions also leave the generator in different states.
	const bool old = shape.way_version == k_way_version_old;
	const uint32_t points = 1 + rng.below(shape.max_points);
	std::vector<std::pair<uint16_t, uint16_t>> links;
	// Written as i + 1 < points, so a single point gives no links. Four points give 0-1, 1-2, 2-3
	// and, from the closing step, 3-0.
	for (uint32_t i = 0; i + 1 < points; ++i)
		links.emplace_back(uint16_t(i), uint16_t(i + 1));
	if (points >= 3)
		links.emplace_back(uint16_t(points - 1), uint16_t(0));

	w.open_chunk(k_way_chunk_version);
	w.write_u16(shape.way_version);
	w.close_chunk();
	w.open_chunk(k_way_chunk_name);
	w.write_cstr("sample_way_" + std::to_string(number));
	w.close_chunk();
	w.open_chunk(k_way_chunk_points);
	w.write_u16(uint16_t(points));
	for (uint32_t i = 0; i < points; ++i) {
		w.write_vec3f(draw_position(rng, shape));
		w.write_u32(rng.below(16));
		if (!old)
			w.write_cstr("way_" + std::to_string(number) + "_point_" + std::to_string(i));
	}
	w.close_chunk();
	w.open_chunk(k_way_chunk_links);
	w.write_u16(uint16_t(links.size()));
	for (const auto& [from, to] : links) {
		w.write_u16(from);
		w.write_u16(to);
		if (!old)
			w.write_f32(rng.uniform(0.1f, 1.0f));
	}
	w.close_chunk();
}

} // namespace

void write_sample_level_game(xr_writer& w, sample_rng& rng, const sample_level_game_shape& shape)
{
	assert(shape.way_version == k_way_version || shape.way_version == k_way_version_old);
	// At least one point must be drawable, and point counts, indices and link counts are stored in
	// 16 bits. A closed way has as many links as points, so the same limit covers both.
	assert(shape.max_points >= 1 && shape.max_points <= UINT16_MAX);
	w.open_chunk(k_game_chunk_ways);
	for (uint32_t n = 0; n < shape.ways; ++n) {
		w.open_chunk(n);
		write_way(w, rng, shape, n);
		w.close_chunk();
	}
	w.close_chunk();
	w.open_chunk(k_game_chunk_points);
	for (uint32_t n = 0; n < shape.game_points; ++n) {
		w.open_chunk(n);
		w.write_vec3f(draw_position(rng, shape));
		w.write_vec3f({rng.uniform(-3.14f, 3.14f), rng.uniform(-3.14f, 3.14f), 0});
		w.write_u8(uint8_t(rng.below(4)));
		w.write_u8(uint8_t(rng.below(4)));
		w.write_u8(uint8_t(rng.below(4)));
		w.write_u8(0);
		w.close_chunk();
	}
	w.close_chunk();
}

xr_level_game make_sample_level_game(sample_rng& rng, const sample_level_game_shape& shape)
{
	xr_memory_writer w;
	write_sample_level_game(w, rng, shape);
	xr_reader r(w.data(), w.size());
	xr_level_game game;
	game.load(r);
	return game;
}
