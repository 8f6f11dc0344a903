#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/xr_types.h"
#include "render/xr_vbuf.h"
#include "render/xr_vertex_declaration.h"

class xr_reader;
class xr_writer;

// A vertex buffer kept as stored, for a buffer carried through with at most its positions moved.
// Bytes read from a file stay a view of it while the file's memory allows (xr_reader::keeper), so
// they are copied only once, into the merged file; a shift of a view waits, and is patched into
// each block as saving copies it out.
class xr_stored_vertices {
public:
	// The n vertices that follow the declaration, with the checks of xr_vbuf::load: a view when the
	// reader has a keeper, a copy otherwise.
	void load(xr_reader& r, uint32_t n, const vertex_declaration& decl);
	// Adds shift to every position but those of the vertices in keep (null: none kept), with the
	// float addition decoding would use, so the bytes are those that decoding, adding and saving
	// would give.
	void shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep);
	// The arrays these bytes decode to, any pending shift applied.
	xr_vbuf decode();
	// The vertex bytes; the caller writes the declaration and the count.
	void save(xr_writer& w) const;

	const vertex_declaration& declaration() const { return declaration_; }
	uint64_t size() const { return size_; }

private:
	const uint8_t* bytes() const { return own_.empty() ? view_ : own_.data(); }
	// The bytes as this object's own, with any pending shift applied.
	uint8_t* own_bytes();

	vertex_declaration declaration_;
	uint64_t size_ = 0;
	// The own copy; while it is empty the bytes are a view of memory that keeper_ holds.
	std::vector<uint8_t> own_;
	const uint8_t* view_ = nullptr;
	std::shared_ptr<const void> keeper_;
	size_t stride_ = 0;
	// The float3 position (if declared) lies position_ bytes into each record.
	size_t position_ = 0;
	bool has_position_ = false;
	// A shift of a view, applied to the copy that saving or own_bytes makes; keep as in shift_points.
	bool shift_pending_ = false;
	vec3f shift_;
	std::unordered_set<uint32_t> keep_;
};
