#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/xr_types.h"
#include "render/xr_stored_vertices.h"
#include "render/xr_vbuf.h"
#include "render/xr_vertex_declaration.h"

class xr_writer;

// A vertex buffer of a geometry file in the form it was loaded in: decoded into arrays (xr_vbuf), or
// kept as stored (xr_stored_vertices) by a merge that moves nothing but positions. The form is the
// alternative held; what both forms do is visited on it.
class xr_level_vbuf {
public:
	using form_type = std::variant<xr_vbuf, xr_stored_vertices>;

	xr_level_vbuf() = default;
	explicit xr_level_vbuf(xr_vbuf vb) : form_(std::move(vb)) {}
	explicit xr_level_vbuf(xr_stored_vertices stored) : form_(std::move(stored)) {}

	// Makes the buffer an empty one of the given form, to be loaded.
	template <class Form> Form& emplace() { return form_.template emplace<Form>(); }

	const form_type& form() const { return form_; }

	uint64_t size() const;
	const vertex_declaration& declaration() const;
	// Adds shift to every position but those of the vertices in keep (null: none kept); the stored
	// form gives the bytes the decoded one would.
	void shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep);
	// The vertex data; the caller writes the declaration and the count.
	void save(xr_writer& w) const;

	// The arrays; a stored form is decoded in place first.
	xr_vbuf& decoded();
	// The arrays of a buffer loaded decoded; fatal on the stored form, which has none.
	const xr_vbuf& decoded() const;

private:
	form_type form_;
};
