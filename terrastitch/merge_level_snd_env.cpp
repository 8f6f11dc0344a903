/*
 * Moves the child's sound environment geometry by the merge shift, renumbers its faces to follow
 * the parent's vertices, then joins the two. process must run before merge, because the offset is
 * the parent's vertex count before anything is appended.
 */
#include "terrastitch/merge_level_snd_env.h"

#include <cstdint>
#include <iterator>

#include "core/xr_log.h"
#include "terrastitch/merge_context.h"
#include "world/xr_level_snd_env.h"

void process(xr_level_snd_env* parent, xr_level_snd_env& child)
{
	const vec3f& shift = merge_context::instance().shift;
	// Adding a zero shift would still turn -0 coordinates into +0.
	if (shift != vec3f{}) {
		child.bbox.min += shift;
		child.bbox.max += shift;
		for (cform_vertex& v : child.vertices)
			v.p += shift;
	}

	// Without a parent the offset is 0 and the indices are only checked.
	const uint64_t first_vertex = parent ? parent->vertices.size() : 0;
	const size_t vertex_count = child.vertices.size();
	if (first_vertex + vertex_count > UINT32_MAX) {
		log_msg("level.snd_env: %llu parent and %zu child vertices are more than a face can index",
			static_cast<unsigned long long>(first_vertex), vertex_count);
		xr_fatal(k_assertion_failed);
	}
	const uint32_t offset = uint32_t(first_vertex);
	for (size_t i = 0; i < child.faces.size(); ++i) {
		for (uint32_t& v : child.faces[i].v) {
			// Checked while still relative to the child; with 100 parent vertices, index 5 then
			// becomes 105.
			check_cform_vertex("child's level.snd_env", i, v, vertex_count);
			v += offset;
		}
	}
}

void merge(xr_level_snd_env& parent, xr_level_snd_env& child)
{
	parent.names.insert(parent.names.end(), std::make_move_iterator(child.names.begin()),
		std::make_move_iterator(child.names.end()));
	child.names.clear();
	parent.append(child);
}
