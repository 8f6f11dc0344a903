#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/xr_record_block.h"
#include "core/xr_types.h"

class xr_reader;
class xr_writer;

inline constexpr uint32_t k_cform_version = 4;
inline constexpr uint32_t k_cform_no_face = 0xffffffffu;
inline constexpr uint32_t k_cform_material_mask = 0x3fffu;

struct cform_vertex {
	vec3f p;
};

struct cform_face {
	uint32_t v[3] = {};
	// Bits 0-13 material id, 14-15 flags (carried), 16-31 sector id.
	uint32_t packed = 0;

	uint32_t material() const { return packed & k_cform_material_mask; }
	uint16_t sector() const { return uint16_t(packed >> 16); }
	void set_sector(uint16_t s) { packed = (packed & 0xffffu) | (uint32_t(s) << 16); }
};

// The faces of each vertex as lists threaded through the faces; k_cform_no_face ends a list.
struct cform_face_lists {
	// By vertex, the first face of its list.
	std::vector<uint32_t> first;
	// By face and corner, the next face of that corner vertex's list.
	std::vector<std::array<uint32_t, 3>> next;
};

// A collision mesh: flat vertex and triangle lists, each triangle with a game material and a sector.
class xr_cform {
public:
	xr_cform() = default;
	xr_cform(xr_cform&&) = default;
	xr_cform& operator=(xr_cform&&) = default;
	virtual ~xr_cform() = default;

	// Versions 2 and 3 carry only a sector per face: their faces come back with material 0.
	void load(xr_reader& r);
	// What load reads before the records: the version (checked), the counts and the box.
	struct stored_header {
		uint32_t vertex_count = 0;
		uint32_t face_count = 0;
		// Faces of versions 2 and 3.
		bool old_layout = false;
	};
	static stored_header load_header(xr_reader& r, bbox3f& box);
	// Always the newest layout.
	void save(xr_writer& w) const;
	// What save writes: the header, for a form of the given counts, then the vertex records, then
	// the face records; a form joined where it is written writes each part for all its pieces.
	static void save_header(xr_writer& w, const bbox3f& box, uint64_t vertex_count, uint64_t face_count);
	static void save_vertices(xr_writer& w, const std::vector<cform_vertex>& vertices);
	static void save_faces(xr_writer& w, const std::vector<cform_face>& faces);

	// The child's box, vertices and faces follow this form's (its indices already renumbered); the
	// child is left empty. Face lists built before no longer hold and are dropped.
	void append(xr_cform& child);
	// Moves the box and every vertex; a zero offset leaves them as stored.
	void shift(const vec3f& offset);
	// Threads through each vertex the faces that use it, highest face index first, into face_lists.
	// The file name is for the message when a face points past the vertex list.
	void build_face_lists(std::string_view file_name);

	bbox3f bbox;
	std::vector<cform_vertex> vertices;
	std::vector<cform_face> faces;
	// Empty unless build_face_lists made them: kept beside the records, so a mesh that needs no
	// lists (the collision mesh, millions of faces) holds 16 bytes a face and 12 a vertex.
	cform_face_lists face_lists;
};

inline constexpr size_t k_cform_vertex_bytes = 12;
inline constexpr size_t k_cform_face_bytes = 16;
// The older layout's faces, and where in one its sector lies; the rest past the three indices is
// not kept.
inline constexpr size_t k_cform_old_face_bytes = 32;
inline constexpr size_t k_cform_old_face_sector = 26;

// The record bytes of a face, by layout.
inline size_t cform_face_bytes(bool old_layout) { return old_layout ? k_cform_old_face_bytes : k_cform_face_bytes; }
// A stored face record: the current layout, or the older one (versions 2 and 3) of a sector alone.
inline cform_face decode_cform_face(const uint8_t* record, bool old_layout)
{
	cform_face f;
	f.v[0] = load_u32_le(record);
	f.v[1] = load_u32_le(record + 4);
	f.v[2] = load_u32_le(record + 8);
	// The older layouts store a sector where the current one packs its word.
	if (old_layout)
		f.set_sector(load_u16_le(record + k_cform_old_face_sector));
	else
		f.packed = load_u32_le(record + 12);
	return f;
}
// A face in the current layout, the one save writes.
inline void encode_cform_face(const cform_face& f, uint8_t* record)
{
	store_u32_le(record, f.v[0]);
	store_u32_le(record + 4, f.v[1]);
	store_u32_le(record + 8, f.v[2]);
	store_u32_le(record + 12, f.packed);
}

// The offset a child form's face indices gain behind first_vertex parent vertices; fatal, naming
// the file, when the merged vertex list would be more than a face can index.
uint32_t child_vertex_offset(std::string_view file_name, uint64_t first_vertex, size_t child_vertices);

// Fatal, naming the file, face and value, when a corner's vertex index is past the vertex list.
void report_bad_cform_vertex(std::string_view file_name, size_t face, uint32_t vertex, size_t vertex_count);
inline void check_cform_vertex(std::string_view file_name, size_t face, uint32_t vertex, size_t vertex_count)
{
	if (vertex >= vertex_count) [[unlikely]]
		report_bad_cform_vertex(file_name, face, vertex, vertex_count);
}
