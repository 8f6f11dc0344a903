/*
 * Makes the child's sound environment fit behind the parent's: process renumbers the face vertices
 * and merge only joins the lists, so process has to run first.
 */
#include "merge/merge_level_snd_env.h"

#include <cstdint>
#include <iterator>

#include "merge/step_inputs.h"
#include "world/xr_level_snd_env.h"

void process(xr_level_snd_env* parent, xr_level_snd_env& child, const step_inputs& inputs)
{
	child.shift(inputs.settings().shift);
	const size_t vertex_count = child.vertices.size();
	const uint32_t offset = child_vertex_offset("level.snd_env", parent ? parent->vertices.size() : 0, vertex_count);
	for (size_t i = 0; i < child.faces.size(); ++i) {
		for (uint32_t& v : child.faces[i].v) {
			// Tested before the offset goes on, since the limit is the child's own vertex count.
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
