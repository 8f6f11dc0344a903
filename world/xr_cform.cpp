/*
 * Reads, writes, moves and joins collision meshes. A load takes the header first, since its counts
 * and version give the number and size of the records behind it; a save writes header, vertices
 * and faces in that same order. Face lists are built on request and hold face numbers, so load and
 * append drop them and they must be built again afterwards.
 */
#include "world/xr_cform.h"

#include <cstdint>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_shift.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_bad_version = {"xr_cform", 42};
constexpr fatal_site k_too_many_for_header = {"xr_cform", 69};
constexpr fatal_site k_too_many_faces = {"xr_cform", 92};
constexpr fatal_site k_vertices_beyond_faces = {"xr_cform", 122};
constexpr fatal_site k_face_vertex_out_of_range = {"xr_cform", 131};


} // namespace

xr_cform::stored_header xr_cform::load_header(xr_reader& r, bbox3f& box)
{
	const uint32_t version = r.read_u32();
	if (version != 2 && version != 3 && version != k_cform_version)
		report_fatal_at(k_assertion_failed, k_bad_version);
	stored_header header;
	header.vertex_count = r.read_u32();
	header.face_count = r.read_u32();
	box = r.read_bbox3f();
	header.old_layout = version != k_cform_version;
	return header;
}

void xr_cform::load(xr_reader& r)
{
	const stored_header header = load_header(r, bbox);
	const uint32_t vertex_count = header.vertex_count;
	const uint32_t face_count = header.face_count;

	const xr_record_span stored_vertices = read_records(r, vertex_count, k_cform_vertex_bytes);
	// Lists of the previous contents would name faces that are about to be replaced.
	face_lists = {};
	// Built record by record rather than filled with defaults and then overwritten.
	vertices.clear();
	vertices.reserve(vertex_count);
	for (size_t i = 0; i < stored_vertices.size(); ++i)
		vertices.push_back({.p = stored_vertices[i].vec3(0)});

	const bool old_layout = header.old_layout;
	// The layout sets the record size: three faces take 96 bytes in the older one and 48 in the
	// current one.
	const xr_record_span stored_faces = read_records(r, face_count, cform_face_bytes(old_layout));
	faces.clear();
	faces.reserve(face_count);
	for (size_t i = 0; i < stored_faces.size(); ++i)
		faces.push_back(decode_cform_face(stored_faces[i].p, old_layout));
}

void xr_cform::save(xr_writer& w) const
{
	save_header(w, bbox, vertices.size(), faces.size());
	save_vertices(w, vertices);
	save_faces(w, faces);
}

void xr_cform::save_vertices(xr_writer& w, const std::vector<cform_vertex>& vertices)
{
	write_records(w, vertices.size(), k_cform_vertex_bytes,
		[&vertices](size_t i, uint8_t* out) { store_vec3f_le(out, vertices[i].p); });
}

void xr_cform::save_faces(xr_writer& w, const std::vector<cform_face>& faces)
{
	write_records(w, faces.size(), k_cform_face_bytes, [&faces](size_t i, uint8_t* out) { encode_cform_face(faces[i], out); });
}

void xr_cform::save_header(xr_writer& w, const bbox3f& box, uint64_t vertex_count, uint64_t face_count)
{
	// The counts come in as 64 bits but are stored as 32, so a larger one would be cut off without
	// notice.
	check_at(vertex_count <= UINT32_MAX && face_count <= UINT32_MAX, k_too_many_for_header);
	w.write_u32(k_cform_version);
	w.write_u32(uint32_t(vertex_count));
	w.write_u32(uint32_t(face_count));
	w.write_bbox3f(box);
}

void xr_cform::build_face_lists(std::string_view file_name)
{
	// A face index equal to the list end marker could not be told from it.
	check_at(faces.size() < k_cform_no_face, k_too_many_faces);
	// Vertices that no face uses keep the end marker, which is an empty list. The next entries
	// need no fill, as the loop writes each corner.
	face_lists.first.assign(vertices.size(), k_cform_no_face);
	face_lists.next.resize(faces.size());
	const size_t vertex_count = vertices.size();
	for (size_t i = 0; i < faces.size(); ++i) {
		const cform_face& f = faces[i];
		// Each corner is pushed at the front of its vertex's list. With faces (0,1,2) and (2,1,3),
		// vertex 2 first gets face 0, then face 1 with next[1][0] = 0, so its list reads 1, 0. A
		// face using a vertex twice is listed twice, the lower corner first, and that corner's
		// next names the same face.
		for (int k = 2; k >= 0; --k) {
			// This has to come before the index is used to reach into face_lists.first.
			check_cform_vertex(file_name, i, f.v[k], vertex_count);
			uint32_t& first = face_lists.first[f.v[k]];
			face_lists.next[i][size_t(k)] = first;
			first = uint32_t(i);
		}
	}
}

void xr_cform::shift(const vec3f& offset)
{
	// Adding zero is not neutral for floats: a stored -0.0 would become +0.0.
	if (is_zero_shift(offset))
		return;
	bbox.min += offset;
	bbox.max += offset;
	for (cform_vertex& v : vertices)
		v.p += offset;
}

uint32_t child_vertex_offset(std::string_view file_name, uint64_t first_vertex, size_t child_vertices)
{
	// The sum may equal UINT32_MAX, since the highest index is one less: 4294967290 parent
	// vertices can take 5 more, but not 6.
	if (first_vertex + child_vertices > UINT32_MAX) {
		log_msg("%.*s: %llu parent and %zu child vertices are more than a face can index", int(file_name.size()),
			file_name.data(), static_cast<unsigned long long>(first_vertex), child_vertices);
		report_fatal_at(k_assertion_failed, k_vertices_beyond_faces);
	}
	return uint32_t(first_vertex);
}

void report_bad_cform_vertex(std::string_view file_name, size_t face, uint32_t vertex, size_t vertex_count)
{
	log_msg("%.*s: face %zu vertex %u is beyond the %zu vertices", int(file_name.size()), file_name.data(), face,
		vertex, vertex_count);
	report_fatal_at(k_assertion_failed, k_face_vertex_out_of_range);
}

// Face indices are copied as they are, so the caller must already have added this form's vertex
// count to the child's.
void xr_cform::append(xr_cform& child)
{
	bbox.merge(child.bbox);
	log_progress("......merge vertices");
	vertices.insert(vertices.end(), child.vertices.begin(), child.vertices.end());
	child.vertices.clear();
	log_progress("......merge faces");
	faces.insert(faces.end(), child.faces.begin(), child.faces.end());
	child.faces.clear();
	face_lists = {};
	child.face_lists = {};
}
