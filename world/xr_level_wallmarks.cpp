/*
 * Reads and writes wallmark sets, gathering the vertices of a set's marks into one list. A mark
 * keeps only its vertex count, so its first vertex is found by summing the counts before it: with
 * counts 3 and 4, the second mark owns vertices 3 to 6. Changing the vertex list therefore means
 * changing the counts with it, or save ends in a fatal report.
 */
#include "world/xr_level_wallmarks.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_too_many_marks = {"xr_level_wallmarks", 34};
constexpr fatal_site k_mark_beyond_vertices = {"xr_level_wallmarks", 44};
constexpr fatal_site k_vertices_not_covered = {"xr_level_wallmarks", 51};

constexpr size_t k_mark_bytes = 16 + 4;
constexpr size_t k_vertex_bytes = 24;

} // namespace

void wallmark_set::load(xr_reader& r)
{
	const uint32_t mark_count = r.read_u32();
	first_name = r.read_cstr();
	second_name = r.read_cstr();
	// Even a mark without vertices takes 20 bytes, so 10 marks need 200 bytes left; this is
	// checked before the count sizes the list.
	r.check_count(mark_count, k_mark_bytes);
	marks.resize(mark_count);
	vertices.clear();
	for (wallmark& m : marks) {
		m.position = r.read_vec3f();
		m.value = r.read_f32();
		m.vertex_count = r.read_u32();
		r.check_count(m.vertex_count, k_vertex_bytes);
		const size_t first = vertices.size();
		vertices.resize(first + m.vertex_count);
		for (size_t i = first; i < vertices.size(); ++i) {
			vertices[i].position = r.read_vec3f();
			r.read_raw(vertices[i].rest, sizeof(vertices[i].rest));
		}
	}
}

void wallmark_set::save(xr_writer& w) const
{
	check_at(marks.size() <= UINT32_MAX, k_too_many_marks);
	w.write_u32(uint32_t(marks.size()));
	w.write_cstr(first_name);
	w.write_cstr(second_name);
	// The first vertex not yet written; it stays within the list, so the subtraction in the check
	// below cannot wrap.
	size_t next = 0;
	for (const wallmark& m : marks) {
		w.write_vec3f(m.position);
		w.write_f32(m.value);
		w.write_u32(m.vertex_count);
		// The marks' counts must cover the vertex list exactly.
		check_at(m.vertex_count <= vertices.size() - next, k_mark_beyond_vertices);
		for (size_t i = next; i < next + m.vertex_count; ++i) {
			w.write_vec3f(vertices[i].position);
			w.write_raw(vertices[i].rest, sizeof(vertices[i].rest));
		}
		next += m.vertex_count;
	}
	// Leftover vertices belong to no mark and would be missing from the saved file.
	check_at(next == vertices.size(), k_vertices_not_covered);
}

void wallmark_set::shift(const vec3f& by)
{
	for (wallmark& m : marks)
		m.position += by;
	for (wallmark_vertex& v : vertices)
		v.position += by;
}

void xr_level_wallmarks::load(xr_reader& r)
{
	records.clear();
	// An empty chunk holds nothing, as a missing one.
	auto data = r.open_chunk(1);
	if (!data)
		data = r.open_chunk(0);
	if (data)
		load_counted(*data);
}

void xr_level_wallmarks::save(xr_writer& w) const
{
	w.open_chunk(1);
	save_counted(w);
	w.close_chunk();
}
