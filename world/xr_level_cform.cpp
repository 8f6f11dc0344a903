/*
 * Holds a collision mesh either decoded in memory or as the raw records of its file, and merges
 * several such meshes without building the joined one. For raw records, a shift and a face rule
 * are only noted, then worked out record by record during saving; decoded faces and vertices are
 * changed at once. Appended forms keep their own records and pending changes, and saving writes
 * one header, then the vertices of every form, then the faces of every form. A form's vertex
 * offset must therefore equal the number of vertices written ahead of its own.
 */
#include "world/xr_level_cform.h"

#include <utility>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_shift.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_appended_twice = {"xr_level_cform", 12};
constexpr fatal_site k_shifted_twice = {"xr_level_cform", 63};
constexpr fatal_site k_kept_miscounted = {"xr_level_cform", 82};

} // namespace

xr_level_cform::xr_level_cform() = default;
xr_level_cform::xr_level_cform(xr_level_cform&&) noexcept = default;
xr_level_cform& xr_level_cform::operator=(xr_level_cform&&) noexcept = default;
xr_level_cform::~xr_level_cform() = default;

void xr_level_cform::load(xr_reader& r)
{
	stored_.reset();
	if (!keep_stored_records) {
		xr_cform::load(r);
		return;
	}
	// The reads and checks of xr_cform::load, without the copies.
	vertices.clear();
	faces.clear();
	face_lists = {};
	auto stored = std::make_unique<stored_records>();
	const stored_header header = load_header(r, bbox);
	stored->old_layout = header.old_layout;
	stored->vertex_count = header.vertex_count;
	stored->vertices = read_records(r, header.vertex_count, k_cform_vertex_bytes)[0].p;
	stored->face_count = header.face_count;
	stored->faces = read_records(r, header.face_count, cform_face_bytes(header.old_layout))[0].p;
	stored->kept_faces = header.face_count;
	// Shares ownership of the memory behind the two pointers, so they outlive the reader.
	stored->keeper = r.keeper();
	// Without a keeper the bytes are gone with the caller's buffer.
	if (!stored->keeper) {
		const size_t vertex_bytes = stored->vertex_count * k_cform_vertex_bytes;
		const size_t face_bytes = stored->face_count * cform_face_bytes(header.old_layout);
		stored->own.assign(stored->vertices, stored->vertices + vertex_bytes);
		stored->own.insert(stored->own.end(), stored->faces, stored->faces + face_bytes);
		// Set only after both parts are in the buffer, since the insert may move it. Vertices come
		// first, so the faces start vertex_bytes in.
		stored->vertices = stored->own.data();
		stored->faces = stored->own.data() + vertex_bytes;
	}
	stored_ = std::move(stored);
}

void xr_level_cform::shift(const vec3f& offset)
{
	if (!stored_) {
		xr_cform::shift(offset);
		return;
	}
	// Returning before the check means a zero offset does not use up the one shift allowed.
	if (is_zero_shift(offset))
		return;
	// One shift per merge: it is added as decoding, adding and saving would add it.
	check_at(!stored_->shift_pending, k_shifted_twice);
	// The box moves now, so merging boxes sees the final place, while the stored vertices wait for
	// save_own_vertices.
	bbox.min += offset;
	bbox.max += offset;
	stored_->shift_pending = true;
	stored_->shift = offset;
}

void xr_level_cform::apply(cform_face_rule rule, size_t kept)
{
	if (stored_) {
		// Replaces the earlier count, so kept must be what remains after all rules so far, not
		// after this one alone. It must be exact, as save_own_faces writes that many records.
		stored_->kept_faces = kept;
		stored_->rule.then(rule);
		return;
	}
	// Compacts in place: n does not pass the face being read, so no unread face is overwritten.
	size_t n = 0;
	for (const cform_face& f : faces) {
		if (rule.keeps(f))
			faces[n++] = rule.applied(f);
	}
	check_at(n == kept, k_kept_miscounted);
	faces.resize(n);
}

void xr_level_cform::append_when_saved(xr_level_cform& child)
{
	// A child is one level's form, as loaded; a parent may hold any number.
	check_at(child.appended_.empty(), k_appended_twice);
	bbox.merge(child.bbox);
	// Growing the list may move the forms already in it, so pointers obtained from forms() do not
	// survive this call.
	xr_level_cform& appended = appended_.emplace_back();
	appended.bbox = child.bbox;
	// A pending shift and rule travel with the records, and the pointers inside stay good because
	// the record object itself does not move.
	appended.stored_ = std::move(child.stored_);
	log_progress("......merge vertices");
	appended.vertices = std::exchange(child.vertices, {});
	log_progress("......merge faces");
	appended.faces = std::exchange(child.faces, {});
}

std::vector<xr_level_cform*> xr_level_cform::forms()
{
	std::vector<xr_level_cform*> all = {this};
	for (xr_level_cform& form : appended_)
		all.push_back(&form);
	return all;
}

std::vector<const xr_level_cform*> xr_level_cform::forms() const
{
	std::vector<const xr_level_cform*> all = {this};
	for (const xr_level_cform& form : appended_)
		all.push_back(&form);
	return all;
}

size_t xr_level_cform::vertex_count() const
{
	size_t count = own_vertex_count();
	for (const xr_level_cform& form : appended_)
		count += form.own_vertex_count();
	return count;
}

size_t xr_level_cform::face_count() const
{
	size_t count = own_face_count();
	for (const xr_level_cform& form : appended_)
		count += form.own_face_count();
	return count;
}

void xr_level_cform::save(xr_writer& w) const
{
	const std::vector<const xr_level_cform*> all = forms();
	save_header(w, bbox, vertex_count(), face_count());
	for (const xr_level_cform* form : all)
		form->save_own_vertices(w);
	for (const xr_level_cform* form : all)
		form->save_own_faces(w);
}

void xr_level_cform::save_own_vertices(xr_writer& w) const
{
	if (!stored_) {
		xr_cform::save_vertices(w, vertices);
		return;
	}
	const stored_records& s = *stored_;
	write_records(w, s.vertex_count, k_cform_vertex_bytes, [&s](size_t i, uint8_t* out) {
		// Works on a decoded copy and leaves the stored bytes alone, so saving twice gives the
		// same result.
		vec3f p = load_vec3f_le(s.vertices + i * k_cform_vertex_bytes);
		if (s.shift_pending)
			p += s.shift;
		store_vec3f_le(out, p);
	});
}

void xr_level_cform::save_own_faces(xr_writer& w) const
{
	if (!stored_) {
		xr_cform::save_faces(w, faces);
		return;
	}
	// The kept faces in order: each record takes the next face the rule keeps.
	size_t next = 0;
	write_records(w, stored_->kept_faces, k_cform_face_bytes, [this, &next](size_t, uint8_t* out) {
		cform_face f = face(next++);
		// With faces A, B, C, a rule that drops B and two kept faces, the first record takes A and
		// the second passes over B to take C.
		while (!stored_->rule.keeps(f))
			f = face(next++);
		encode_cform_face(stored_->rule.applied(f), out);
	});
}

void cform_face_rule::then(const cform_face_rule& next)
{
	if (next.dropped) {
		if (!dropped)
			dropped = next.dropped;
		else
			for (size_t id = 0; id < dropped->size(); ++id)
				(*dropped)[id] = (*dropped)[id] || (*next.dropped)[id];
	}
	vertex_offset += next.vertex_offset;
	// An empty table means sectors stay as they are, not that they become 0.
	if (next.sectors.empty())
		return;
	if (sectors.empty()) {
		sectors = next.sectors;
		return;
	}
	// If the first table turns sector 1 into 4 and next turns 4 into 9, the result turns 1 into 9.
	// Next's table must cover every value held here, even one no face uses.
	for (uint16_t& sector : sectors)
		sector = next.sectors[sector];
}
