#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "world/xr_ai_graph.h"

class xr_reader;
class xr_writer;

// level.graph: the level's graph of vertices, their outgoing edges and their point records. The
// counts of the file are the sizes of the lists.
class xr_level_graph {
public:
	xr_level_graph() = default;
	xr_level_graph(xr_level_graph&&) = default;
	xr_level_graph& operator=(xr_level_graph&&) = default;

	// Either layout. Edge targets and every vertex's runs of edges and points are checked against
	// the lists, so a loaded graph is consistent.
	void load(xr_reader& r);
	// The layout the graph was read in; a value the layout cannot hold is fatal.
	void save(xr_writer& w) const;

	bool older_layout() const { return version == k_graph_version_older; }
	// Vertices the layout can number.
	uint64_t max_vertices() const;

	// 8 to 10, or k_graph_version_older.
	uint32_t version = k_graph_version_newest;
	std::array<uint8_t, 16> identifier{};
	std::vector<xr_graph_level> levels;
	std::vector<xr_graph_vertex> vertices;
	std::vector<xr_graph_edge> edges;
	std::vector<xr_graph_point> points;

private:
	struct counts {
		uint32_t levels = 0;
		uint32_t vertices = 0;
		uint32_t edges = 0;
		uint32_t points = 0;
	};
	counts load_header(xr_reader& r);
	void save_header(xr_writer& w) const;
	void load_level(xr_reader& r, xr_graph_level& level) const;
	void save_level(xr_writer& w, const xr_graph_level& level, size_t index) const;
	void load_vertex(xr_reader& r, xr_graph_vertex& v, size_t index, const counts& n) const;
	void save_vertex(xr_writer& w, const xr_graph_vertex& v, size_t index) const;
	void load_edge(xr_reader& r, xr_graph_edge& e) const;
	void save_edge(xr_writer& w, const xr_graph_edge& e, size_t index) const;
};
