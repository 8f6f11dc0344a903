#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/xr_types.h"
#include "render/xr_flexbuf.h"
#include "render/xr_vertex_declaration.h"

class xr_reader;
class xr_writer;

// Vertex data decoded into one array per attribute, size() entries each; an absent attribute is null.
// A buffer carried through with at most its positions moved stays as stored (xr_stored_vertices).
class xr_vbuf : public xr_flexbuf {
public:
	xr_vbuf() = default;
	xr_vbuf(const xr_vbuf& that);
	xr_vbuf(xr_vbuf&& that) noexcept;
	xr_vbuf& operator=(xr_vbuf that) noexcept;

	friend void swap(xr_vbuf& a, xr_vbuf& b) noexcept;

	void clear();
	// Allocates the arrays the declaration (terminator included) calls for, n entries each, and
	// keeps the declaration; a declaration this format does not take is fatal.
	void create(const vertex_declaration& decl, uint32_t n);
	// The n vertices that follow the declaration and count in a geometry file.
	void load(xr_reader& r, uint32_t n, const vertex_declaration& decl);
	// The vertex data in declaration order; the caller writes the declaration and the count.
	void save(xr_writer& w) const;
	// Adds shift to every position but those of the vertices in keep (null: none kept).
	void shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep);
	// Embedded model vertices: a fixed record per format code.
	void load_ogf(xr_reader& r, uint32_t format, uint32_t n);

	uint32_t signature() const;

	vertex_declaration declaration;
	std::unique_ptr<vec3f[]> points;
	std::unique_ptr<vec3f[]> normals;
	// The fourth byte of each packed normal.
	std::unique_ptr<uint8_t[]> normal_w;
	// Full-precision coordinates: the sub-step part in tc_fraction is already added.
	std::unique_ptr<uv2f[]> texcoords;
	std::unique_ptr<uv2f[]> texcoords2;
	std::unique_ptr<vec3f[]> tangents;
	std::unique_ptr<vec3f[]> binormals;
	std::unique_ptr<vertex_influences[]> influences;
	std::unique_ptr<color4f[]> colors;
	// From the fourth bytes of the tangent (u) and binormal (v).
	std::unique_ptr<uv2f[]> tc_fraction;
	// By ascending vertex: the few stored coordinates that adding and taking away the fraction would
	// not give back (the sum rounded), so that saving an unchanged coordinate restores its bytes.
	std::vector<tc_kept_value> tc_kept;
};
