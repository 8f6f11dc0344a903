/*
 * Moves the child's graph vertices by the shift, then joins two graphs whose records refer to each
 * other by index. Merge first rebases the child's indices while its lists are still separate, then
 * appends the three lists.
 */
#include "merge/merge_level_graph.h"

#include <cinttypes>

#include "core/xr_log.h"
#include "core/xr_shift.h"
#include "merge/append_records.h"
#include "merge/step_inputs.h"
#include "world/xr_level_graph.h"

void process(xr_level_graph*, xr_level_graph& child, const step_inputs& inputs)
{
	const vec3f& shift = inputs.settings().shift;
	if (is_zero_shift(shift))
		return;
	for (xr_graph_vertex& v : child.vertices) {
		v.first_position += shift;
		v.second_position += shift;
	}
}

void merge(xr_level_graph& parent, xr_level_graph& child)
{
	// All three offsets are read before the appends, which grow the parent's lists.
	const uint64_t vertex_offset = parent.vertices.size();
	const uint64_t edge_offset = parent.edges.size();
	const uint64_t point_offset = parent.points.size();
	const uint64_t merged_vertices = vertex_offset + child.vertices.size();
	if (merged_vertices > parent.max_vertices()) {
		log_msg("level.graph: the merged graph would have %" PRIu64 " vertices, more than the %" PRIu64
				" its layout can number",
			merged_vertices, parent.max_vertices());
		xr_fatal(k_assertion_failed);
	}
	// Runs stay inside the merged lists, whose sizes the writer checks against the layout.
	for (xr_graph_vertex& v : child.vertices) {
		// With 200 parent edges, a run starting at child edge 10 starts at 210 once merged; run
		// lengths need no change.
		v.first_edge = uint32_t(v.first_edge + edge_offset);
		v.first_point = uint32_t(v.first_point + point_offset);
	}
	// Targets name vertices, so they take the vertex offset, not the edge offset.
	for (xr_graph_edge& e : child.edges)
		e.target = uint32_t(e.target + vertex_offset);
	append_records(parent.vertices, child.vertices);
	append_records(parent.edges, child.edges);
	append_records(parent.points, child.points);
}
