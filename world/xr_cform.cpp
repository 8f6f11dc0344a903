#include "world/xr_cform.h"

#include <cstdint>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The version check keeps the line number that its fatal report has always carried.
constexpr unsigned k_version_check_line = 42;

constexpr size_t k_vertex_bytes = 12;
constexpr size_t k_face_bytes = 16;
constexpr size_t k_old_face_bytes = 32;
// Inside an old face: after the three indices, the bytes before the sector and those after it.
constexpr size_t k_old_face_skip_before_sector = 14;
constexpr size_t k_old_face_skip_after_sector = 4;

} // namespace

void xr_cform::load(xr_reader& r)
{
	const uint32_t version = r.read_u32();
	if (version != 2 && version != 3 && version != k_cform_version)
		report_fatal(k_assertion_failed, "xr_cform", k_version_check_line);
	const uint32_t vertex_count = r.read_u32();
	const uint32_t face_count = r.read_u32();
	bbox = r.read_bbox3f();

	r.check_count(vertex_count, k_vertex_bytes);
	vertices.assign(vertex_count, cform_vertex{});
	for (cform_vertex& v : vertices)
		v.p = r.read_vec3f();

	const bool old_layout = version != k_cform_version;
	r.check_count(face_count, old_layout ? k_old_face_bytes : k_face_bytes);
	faces.assign(face_count, cform_face{});
	for (cform_face& f : faces) {
		f.v[0] = r.read_u32();
		f.v[1] = r.read_u32();
		f.v[2] = r.read_u32();
		if (old_layout) {
			r.skip(k_old_face_skip_before_sector);
			f.set_sector(r.read_u16());
			r.skip(k_old_face_skip_after_sector);
		} else {
			f.packed = r.read_u32();
		}
	}
}

void xr_cform::save(xr_writer& w) const
{
	xr_check(vertices.size() <= UINT32_MAX && faces.size() <= UINT32_MAX);
	w.write_u32(k_cform_version);
	w.write_u32(uint32_t(vertices.size()));
	w.write_u32(uint32_t(faces.size()));
	w.write_bbox3f(bbox);
	for (const cform_vertex& v : vertices)
		w.write_vec3f(v.p);
	for (const cform_face& f : faces) {
		w.write_u32(f.v[0]);
		w.write_u32(f.v[1]);
		w.write_u32(f.v[2]);
		w.write_u32(f.packed);
	}
}

void xr_cform::build_face_lists(std::string_view file_name)
{
	// A face index equal to the list end marker could not be told from it.
	xr_check(faces.size() < k_cform_no_face);
	for (cform_vertex& v : vertices)
		v.face_list = k_cform_no_face;
	const size_t vertex_count = vertices.size();
	for (size_t i = 0; i < faces.size(); ++i) {
		cform_face& f = faces[i];
		for (int k = 2; k >= 0; --k) {
			check_cform_vertex(file_name, i, f.v[k], vertex_count);
			cform_vertex& v = vertices[f.v[k]];
			f.link[k] = v.face_list;
			v.face_list = uint32_t(i);
		}
	}
}

void report_bad_cform_vertex(std::string_view file_name, size_t face, uint32_t vertex, size_t vertex_count)
{
	log_msg("%.*s: face %zu vertex %u is beyond the %zu vertices", int(file_name.size()), file_name.data(), face,
		vertex, vertex_count);
	xr_fatal(k_assertion_failed);
}

void xr_cform::append(xr_cform& child)
{
	bbox.merge(child.bbox);
	log_msg("......merge vertices");
	vertices.insert(vertices.end(), child.vertices.begin(), child.vertices.end());
	child.vertices.clear();
	log_msg("......merge faces");
	faces.insert(faces.end(), child.faces.begin(), child.faces.end());
	child.faces.clear();
}
