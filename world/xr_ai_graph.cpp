/*
 * Converts between the record indices a graph vertex holds in memory and the byte offsets its file
 * stores. The version picks the record sizes, and these with the counts give where each table
 * starts. The two directions undo each other only for the same layout and counts.
 */
#include "world/xr_ai_graph.h"

#include "core/xr_log.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_edge_offset_not_whole = {"xr_ai_graph", 97};
constexpr fatal_site k_point_offset_not_whole = {"xr_ai_graph", 100};

bool index_at(uint64_t offset, uint64_t table_start, size_t record_size, bool exact, const fatal_site& not_whole,
	uint64_t& index)
{
	// The subtraction below is unsigned, so a smaller offset would wrap to a huge index. On false,
	// index stays untouched.
	if (offset < table_start)
		return false;
	const uint64_t relative = offset - table_start;
	if (exact && relative % record_size != 0)
		report_fatal_at(k_assertion_failed, not_whole);
	index = relative / record_size;
	return true;
}

} // namespace

xr_graph_layout xr_graph_layout::of(uint32_t version)
{
	if (version == k_graph_version_older)
		return {true, 40, 8};
	return {false, 42, 6};
}

uint64_t xr_graph_layout::edge_offset(uint64_t vertex_count, const xr_graph_vertex& v) const
{
	// With 16 vertices of 42 bytes, edge 3 lies at 672 + 6 * 3 = 690, and first_edge_at turns 690
	// back into 3.
	return edges_start(vertex_count) + edge_size * uint64_t(v.first_edge);
}

uint64_t xr_graph_layout::point_offset(uint64_t vertex_count, uint64_t edge_count, const xr_graph_vertex& v) const
{
	if (v.point_count == 0)
		return 0;
	return points_start(vertex_count, edge_count) + k_graph_point_size * uint64_t(v.first_point);
}

bool xr_graph_layout::first_edge_at(uint64_t offset, uint64_t vertex_count, uint64_t& index) const
{
	return index_at(offset, edges_start(vertex_count), edge_size, !older, k_edge_offset_not_whole, index);
}

bool xr_graph_layout::first_point_at(uint64_t offset, uint64_t vertex_count, uint64_t edge_count,
	uint64_t& index) const
{
	return index_at(offset, points_start(vertex_count, edge_count), k_graph_point_size, !older,
		k_point_offset_not_whole, index);
}
