/*
 * Joins two vertex tables by renumbering the child's entries behind the parent's graph vertices.
 */
#include "merge/merge_level_gct.h"

#include <cinttypes>

#include "core/xr_log.h"
#include "world/xr_level_gct.h"

void process(xr_level_gct*, xr_level_gct&, const step_inputs&) {}

void merge(xr_level_gct& parent, xr_level_gct& child)
{
	// Taken before the count is raised below: with 100 parent vertices, child vertex 5 becomes
	// 105.
	const uint64_t vertex_offset = parent.graph_vertex_count;
	const uint64_t merged_vertices = vertex_offset + child.graph_vertex_count;
	// Checked before anything changes, because the uint16_t cast below would silently wrap a
	// larger number.
	if (merged_vertices > UINT16_MAX) {
		log_msg("level.gct: the merged graph would have %" PRIu64 " vertices, more than the %u its entries can name",
			merged_vertices, unsigned(UINT16_MAX));
		xr_fatal(k_assertion_failed);
	}
	parent.graph_vertex_count = uint32_t(merged_vertices);
	parent.entries.reserve(parent.entries.size() + child.entries.size());
	for (const xr_gct_entry& entry : child.entries)
		parent.entries.push_back({uint16_t(entry.graph_vertex + vertex_offset), entry.value});
	child.entries.clear();
}
