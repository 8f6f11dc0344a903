/*
 * Reads and writes the ways and placed points of a level as two list chunks, each holding one
 * numbered sub-chunk per element. load and save hand the per-element functions to load_list and
 * save_list, which do the numbering and own the loop. A way is itself split into chunks for
 * version, name, points and links, all of which must be present; the version read first decides
 * how the points and links are laid out.
 */
#include "entities/xr_ai_way.h"

#include <cstdio>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_version = {"xr_ai_way", 58};
constexpr fatal_site k_bad_version = {"xr_ai_way", 59};
constexpr fatal_site k_no_points = {"xr_ai_way", 62};
constexpr fatal_site k_too_many_points_or_links = {"xr_ai_way", 79};
constexpr fatal_site k_no_links = {"xr_ai_way", 84};
constexpr fatal_site k_no_name = {"xr_ai_way", 100};

// Position, flags and at least the name's NUL; version 18 has no name.
constexpr size_t k_point_min_bytes = 17;
// Three floats of position and 4 bytes of flags.
constexpr size_t k_old_point_bytes = 16;
// Two 16-bit point indexes and a 32-bit weight; version 18 stores the indexes alone.
constexpr size_t k_link_bytes = 8;
constexpr size_t k_old_link_bytes = 4;

using way = xr_level_game::way;
using game_point = xr_level_game::game_point;

// Ends in a fatal report under the caller's own site when the chunk is missing, so callers use the
// result without testing it.
std::optional<xr_reader> required_chunk(xr_reader& r, uint32_t id, const fatal_site& missing)
{
	auto chunk = r.open_chunk(id);
	if (!chunk)
		report_fatal_at(k_unexpected_code_path, missing);
	return chunk;
}

// Two digits at least: index 3 gives wp03, index 120 gives wp120.
std::string old_point_name(size_t index)
{
	char name[32];
	std::snprintf(name, sizeof(name), "wp%02zu", index);
	return name;
}

void load_way(xr_reader& r, way& item)
{
	// Only the first two bytes are the version, however long the chunk.
	const uint16_t version = required_chunk(r, k_way_chunk_version, k_no_version)->read_u16();
	if (version != k_way_version && version != k_way_version_old)
		report_fatal_at(k_assertion_failed, k_bad_version);
	const bool old = version == k_way_version_old;

	auto points = required_chunk(r, k_way_chunk_points, k_no_points);
	const uint16_t point_count = points->read_u16();
	// The count is checked against the least size a point can take before the vector is sized from
	// it.
	points->check_count(point_count, old ? k_old_point_bytes : k_point_min_bytes);
	item.points.resize(point_count);
	for (size_t i = 0; i < item.points.size(); ++i) {
		xr_level_game::way_point& p = item.points[i];
		p.position = points->read_vec3f();
		p.flags = points->read_u32();
		if (old)
			p.name = old_point_name(i);
		else
			p.name = points->read_cstr();
	}

	auto links = required_chunk(r, k_way_chunk_links, k_no_links);
	const uint16_t link_count = links->read_u16();
	links->check_count(link_count, old ? k_old_link_bytes : k_link_bytes);
	item.links.resize(link_count);
	for (xr_level_game::way_link& l : item.links) {
		l.from = links->read_u16();
		l.to = links->read_u16();
		// Version 18 has no weight, so its links get 1.0, which save_way then stores explicitly.
		l.weight = old ? 1.0f : links->read_f32();
	}

	// save_way puts the name before the points, yet it is opened last here: the chunks are asked
	// for by id, not in file order.
	required_chunk(r, k_way_chunk_name, k_no_name)->read_string(item.name);
}

void save_way(xr_writer& w, const way& item)
{
	// Both counts are stored in 16 bits: 65536 points would be written as 0.
	check_at(item.points.size() <= UINT16_MAX && item.links.size() <= UINT16_MAX, k_too_many_points_or_links);
	w.open_chunk(k_way_chunk_version);
	w.write_u16(k_way_version);
	w.close_chunk();
	w.open_chunk(k_way_chunk_name);
	w.write_cstr(item.name);
	w.close_chunk();
	w.open_chunk(k_way_chunk_points);
	w.write_u16(uint16_t(item.points.size()));
	for (const xr_level_game::way_point& p : item.points) {
		w.write_vec3f(p.position);
		w.write_u32(p.flags);
		w.write_cstr(p.name);
	}
	w.close_chunk();
	w.open_chunk(k_way_chunk_links);
	w.write_u16(uint16_t(item.links.size()));
	for (const xr_level_game::way_link& l : item.links) {
		w.write_u16(l.from);
		w.write_u16(l.to);
		w.write_f32(l.weight);
	}
	w.close_chunk();
}

void load_game_point(xr_reader& r, game_point& p)
{
	p.position = r.read_vec3f();
	p.angle = r.read_vec3f();
	p.code_0 = r.read_u8();
	p.code_1 = r.read_u8();
	p.code_2 = r.read_u8();
	// This byte is not kept; save_game_point writes 0 in its place, so the record keeps its
	// length.
	r.skip(1);
}

void save_game_point(xr_writer& w, const game_point& p)
{
	w.write_vec3f(p.position);
	w.write_vec3f(p.angle);
	w.write_u8(p.code_0);
	w.write_u8(p.code_1);
	w.write_u8(p.code_2);
	w.write_u8(0);
}

// Sub-chunks 0, 1, 2, ... of a list chunk, until a number is missing or empty.
template <class T, class Load> void load_list(xr_reader& r, uint32_t id, std::vector<std::unique_ptr<T>>& list, Load load)
{
	// Cleared before the chunk is looked for, so a missing list chunk leaves an empty list and not
	// the elements of an earlier load.
	list.clear();
	auto chunk = r.open_chunk(id);
	if (!chunk)
		return;
	xr_chunk_sequence numbered(*chunk);
	for (uint32_t n = 0; auto item = numbered.open(n); ++n) {
		list.push_back(std::make_unique<T>());
		load(*item, *list.back());
	}
}

template <class T, class Save> void save_list(xr_writer& w, uint32_t id, const std::vector<std::unique_ptr<T>>& list, Save save)
{
	// An empty list still gets its chunk, with nothing inside.
	w.open_chunk(id);
	for (size_t n = 0; n < list.size(); ++n) {
		// Numbers run from 0 without a gap, which load_list depends on because it stops at the
		// first number it can't open.
		w.open_chunk(uint32_t(n));
		save(w, *list[n]);
		w.close_chunk();
	}
	w.close_chunk();
}

} // namespace

void xr_level_game::load(xr_reader& r)
{
	load_list(r, k_game_chunk_ways, ways, load_way);
	load_list(r, k_game_chunk_points, game_points, load_game_point);
}

void xr_level_game::save(xr_writer& w) const
{
	save_list(w, k_game_chunk_ways, ways, save_way);
	save_list(w, k_game_chunk_points, game_points, save_game_point);
}
