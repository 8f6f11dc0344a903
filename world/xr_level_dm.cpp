/*
 * Reads and writes one detail mesh as two strings, a flags word, two floats, both element counts
 * and then the two buffers, and tells whether two meshes match. Both counts stand ahead of the
 * buffers, since each buffer is loaded by a count passed in.
 */
#include "world/xr_level_dm.h"

#include <algorithm>
#include <cmath>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_too_many_for_header = {"xr_level_dm", 54};

constexpr float k_similar_distance = 0.001f;

vertex_declaration make_detail_declaration()
{
	vertex_element position, texcoord, end;
	position.type = k_decl_float3;
	position.usage = k_usage_position;
	// The position's three 4-byte floats fill bytes 0 to 11.
	texcoord.offset = 12;
	texcoord.type = k_decl_float2;
	texcoord.usage = k_usage_texcoord;
	end.type = k_decl_end;
	return {position, texcoord, end};
}

bool near(float a, float b)
{
	// The bound is strict, and a NaN on either side counts as different.
	return std::fabs(a - b) < k_similar_distance;
}

} // namespace

const vertex_declaration& detail_vertex_declaration()
{
	static const vertex_declaration declaration = make_detail_declaration();
	return declaration;
}

void xr_level_dm::load(xr_reader& r)
{
	name = r.read_cstr();
	texture = r.read_cstr();
	flags = r.read_u32();
	floats[0] = r.read_f32();
	floats[1] = r.read_f32();
	const uint32_t vertex_count = r.read_u32();
	const uint32_t index_count = r.read_u32();
	vertices.load(r, vertex_count, detail_vertex_declaration());
	indices.load(r, index_count);
}

void xr_level_dm::save(xr_writer& w) const
{
	// The counts are stored in 32 bits, so this keeps the casts below from cutting them.
	check_at(vertices.size() <= UINT32_MAX && indices.size() <= UINT32_MAX, k_too_many_for_header);
	w.write_cstr(name);
	w.write_cstr(texture);
	w.write_u32(flags);
	w.write_f32(floats[0]);
	w.write_f32(floats[1]);
	w.write_u32(uint32_t(vertices.size()));
	w.write_u32(uint32_t(indices.size()));
	vertices.save(w);
	indices.save(w);
}

bool xr_level_dm::is_similar(const xr_level_dm& that) const
{
	if (vertices.size() != that.vertices.size() || indices.size() != that.indices.size())
		return false;
	// Two meshes without vertices have no first vertex to read; their index lists alone decide.
	if (vertices.size() != 0) {
		const vec3f& a = vertices.points[0];
		const vec3f& b = that.vertices.points[0];
		if (!near(a.x, b.x) || !near(a.y, b.y) || !near(a.z, b.z))
			return false;
	}
	return std::equal(indices.indices(), indices.indices() + indices.size(), that.indices.indices());
}
