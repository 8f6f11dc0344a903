/*
 * Carries vertex records through as raw bytes, so that moving the positions needs no decoding.
 * load finds the stride and the position offset, then keeps either a view or a copy. The first
 * shift of a view is only noted, and save adds it to the blocks it writes out. decode and any
 * further shift go through own_bytes, which makes the copy and settles the noted shift first.
 */
#include "render/xr_stored_vertices.h"

#include <cstring>

#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_writer.h"
#include "render/xr_vertex_packing.h"

namespace {

// Adds shift to the stored float3 position of vertices [first, end), whose records start at records.
void shift_stored_positions(uint8_t* records, uint64_t first, uint64_t end, size_t stride, size_t position,
	const vec3f& shift, const std::unordered_set<uint32_t>* keep)
{
	uint8_t* const at = records + position;
	// The records start at vertex first, not at vertex 0, so k is rebased: with first 100 and
	// stride 32, vertex 102 lies 64 bytes in.
	for_each_shifted(first, end, keep, [at, first, stride, &shift](uint64_t k) {
		uint8_t* p = at + (k - first) * stride;
		store_f32_le(p, load_f32_le(p) + shift.x);
		store_f32_le(p + 4, load_f32_le(p + 4) + shift.y);
		store_f32_le(p + 8, load_f32_le(p + 8) + shift.z);
	});
}

const std::unordered_set<uint32_t>* kept_or_null(const std::unordered_set<uint32_t>& keep)
{
	return keep.empty() ? nullptr : &keep;
}

} // namespace

void xr_stored_vertices::load(xr_reader& r, uint32_t n, const vertex_declaration& decl)
{
	// Called for its check of the declaration; the result is not needed here.
	declared_arrays(decl);
	const std::vector<vertex_op> ops = vertex_ops(decl);
	const size_t stride = vertex_bytes(ops);
	r.check_count(n, stride);
	const std::optional<size_t> position = position_offset(ops);
	check_at(!position || *position + op_bytes(vertex_op::position) <= stride, geom_buf_site(743));
	*this = {};
	declaration_ = decl;
	size_ = n;
	stride_ = stride;
	has_position_ = position.has_value();
	position_ = position.value_or(0);
	const size_t data_bytes = size_t(n) * stride;
	// With no data both view_ and own_ stay empty, so bytes() is null and shifting or saving does
	// nothing.
	if (data_bytes == 0)
		return;
	view_ = r.read_span(data_bytes);
	keeper_ = r.keeper();
	// Without a keeper the bytes are gone with the caller's buffer.
	if (!keeper_)
		own_bytes();
}

uint8_t* xr_stored_vertices::own_bytes()
{
	const size_t data_bytes = size_t(size_) * stride_;
	if (own_.empty() && data_bytes) {
		// The copy must come before the keeper is released, since the keeper holds the memory that
		// view_ points into.
		own_.assign(view_, view_ + data_bytes);
		view_ = nullptr;
		keeper_.reset();
	}
	if (shift_pending_) {
		shift_stored_positions(own_.data(), 0, size_, stride_, position_, shift_, kept_or_null(keep_));
		shift_pending_ = false;
		keep_.clear();
	}
	return own_.data();
}

xr_vbuf xr_stored_vertices::decode()
{
	const size_t data_bytes = size_t(size_) * stride_;
	xr_reader r(own_bytes(), data_bytes);
	xr_vbuf decoded;
	decoded.load(r, uint32_t(size_), declaration_);
	return decoded;
}

void xr_stored_vertices::shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep)
{
	if (!has_position_ || !bytes())
		return;
	// Only one shift can wait. A second is not summed with it, because float addition rounds at
	// each step and the two keep sets may differ; instead own_bytes below applies the first, then
	// this one is added. The keep set is copied because the caller's may be gone by the time of
	// saving.
	if (own_.empty() && !shift_pending_) {
		shift_pending_ = true;
		shift_ = shift;
		keep_ = keep ? *keep : std::unordered_set<uint32_t>{};
		return;
	}
	shift_stored_positions(own_bytes(), 0, size_, stride_, position_, shift, keep);
}

void xr_stored_vertices::save(xr_writer& w) const
{
	const size_t stride = stride_;
	const uint8_t* const bytes = this->bytes();
	if (!shift_pending_) {
		if (bytes)
			w.write_raw(bytes, size_t(size_) * stride);
		return;
	}
	// Each block is patched while it is still in the cache.
	write_record_blocks(w, size_t(size_), stride, [this, bytes, stride](size_t first, size_t n, uint8_t* out) {
		// The shift goes into the output block only, so the source bytes stay as they were and
		// saving again gives the same result.
		std::memcpy(out, bytes + first * stride, n * stride);
		shift_stored_positions(out, first, first + n, stride, position_, shift_, kept_or_null(keep_));
	});
}
