/*
 * Generates a level.graph file in the older or newer layout, without chunks: header, level
 * records, vertices, edges, then points. Edge and point counts are drawn for all vertices before
 * the first byte is written, since the header needs their totals and the vertices need offsets to
 * data that comes after them. The per-vertex counts, totals and level ids are kept as members and
 * shared by the later steps.
 */
#include "tools/sample_level_graph.h"

#include <string>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// Serves a single file: the counts accumulate, so file() is to be called once per object.
struct graph_writer {
	graph_writer(xr_writer& w, sample_rng& rng, const sample_level_graph_shape& shape)
		: w(w), rng(rng), shape(shape), older(shape.version == k_graph_version_older)
	{
	}

	xr_writer& w;
	sample_rng& rng;
	const sample_level_graph_shape& shape;
	const bool older;
	// Record sizes in bytes, which must match what vertices() and file() write, as the offsets
	// rest on them. Both layouts begin a vertex with 32 bytes; the older adds 8, with offsets of 3
	// bytes, and the newer 10, with offsets of 4. They depend on older, which must stay declared
	// before them.
	const uint64_t vertex_size = older ? 40 : 42;
	const uint64_t edge_size = older ? 8 : 6;
	std::vector<uint8_t> edge_counts, point_counts, level_ids;
	uint32_t edges = 0, points = 0;

	float coordinate() { return rng.uniform(-shape.extent, shape.extent); }
	void position() { w.write_vec3f({coordinate(), coordinate(), coordinate()}); }
	void identifier()
	{
		for (int i = 0; i < 16; ++i)
			w.write_u8(uint8_t(rng.next()));
	}
	// Low 16 bits first, then the next 8; anything above 24 bits is dropped.
	void u24(uint32_t v)
	{
		w.write_u16(uint16_t(v));
		w.write_u8(uint8_t(v >> 16));
	}

	// Has to run before the other steps. Level ids are i * 7 + 3, so 3, 10, 17; as 7 is odd, they
	// stay distinct in a byte for up to 256 levels.
	void draw_counts()
	{
		for (uint32_t i = 0; i < shape.vertices; ++i) {
			edge_counts.push_back(uint8_t(rng.below(shape.max_edges + 1)));
			point_counts.push_back(uint8_t(rng.below(shape.max_points + 1)));
			edges += edge_counts.back();
			points += point_counts.back();
		}
		// Ids of the newer layout are single bytes; spread them so they are not just the indices.
		for (uint32_t i = 0; i < shape.levels; ++i)
			level_ids.push_back(uint8_t(i * 7 + 3));
	}

	void header()
	{
		if (older) {
			w.write_u32(8);
			w.write_u32(shape.levels);
			w.write_u32(shape.vertices);
			w.write_u32(edges);
			w.write_u32(points);
			identifier();
		} else {
			w.write_u8(uint8_t(shape.version));
			w.write_u16(uint16_t(shape.vertices));
			w.write_u32(edges);
			w.write_u32(points);
			identifier();
			w.write_u8(uint8_t(shape.levels));
		}
	}

	void level(uint32_t i)
	{
		w.write_cstr("sample_level_" + std::to_string(i));
		position();
		if (older)
			w.write_u32(level_ids[i]);
		else
			w.write_u8(level_ids[i]);
		w.write_cstr(i % 2 ? "" : "sample_section");
		identifier();
	}

	void vertices()
	{
		// Offsets count from the start of the vertex records, not of the file. With 16 vertices
		// and 30 edges in the newer layout, edges start at 42 * 16 = 672 and points at 672 + 6 *
		// 30 = 852.
		const uint64_t edges_start = vertex_size * shape.vertices;
		const uint64_t points_start = edges_start + edge_size * edges;
		uint64_t first_edge = 0, first_point = 0;
		for (uint32_t i = 0; i < shape.vertices; ++i) {
			const uint64_t edge_offset = edges_start + edge_size * first_edge;
			// A point takes 20 bytes. A vertex without edges still stores the running edge offset,
			// whereas one without points stores 0.
			const uint64_t point_offset = point_counts[i] ? points_start + 20 * first_point : 0;
			position();
			position();
			w.write_u8(level_ids[rng.below(shape.levels)]);
			u24(rng.below(shape.ai_nodes));
			w.write_u32(rng.next());
			if (older) {
				w.write_u8(edge_counts[i]);
				u24(uint32_t(edge_offset));
				w.write_u8(point_counts[i]);
				u24(uint32_t(point_offset));
			} else {
				w.write_u32(uint32_t(edge_offset));
				w.write_u32(uint32_t(point_offset));
				w.write_u8(edge_counts[i]);
				w.write_u8(point_counts[i]);
			}
			first_edge += edge_counts[i];
			first_point += point_counts[i];
		}
	}

	void file()
	{
		draw_counts();
		header();
		for (uint32_t i = 0; i < shape.levels; ++i)
			level(i);
		vertices();
		for (uint32_t i = 0; i < edges; ++i) {
			const uint32_t target = rng.below(shape.vertices);
			if (older)
				w.write_u32(target);
			else
				w.write_u16(uint16_t(target));
			w.write_f32(rng.uniform(0, shape.extent));
		}
		// Five 32-bit words make up the 20 bytes per point that vertices() assumes.
		for (uint32_t i = 0; i < 5 * points; ++i)
			w.write_u32(rng.next());
	}
};

} // namespace

void write_sample_level_graph(xr_writer& w, sample_rng& rng, const sample_level_graph_shape& shape)
{
	graph_writer(w, rng, shape).file();
}

xr_level_graph make_sample_level_graph(sample_rng& rng, const sample_level_graph_shape& shape)
{
	xr_memory_writer w;
	write_sample_level_graph(w, rng, shape);
	xr_reader r(w.data(), w.size());
	xr_level_graph graph;
	graph.load(r);
	return graph;
}
