#include "world/xr_level_cform.h"

#include <utility>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_shift.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_appended_twice = {"xr_level_cform", 12};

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
	stored->keeper = r.keeper();
	// Without a keeper the bytes are gone with the caller's buffer.
	if (!stored->keeper) {
		const size_t vertex_bytes = stored->vertex_count * k_cform_vertex_bytes;
		const size_t face_bytes = stored->face_count * cform_face_bytes(header.old_layout);
		stored->own.assign(stored->vertices, stored->vertices + vertex_bytes);
		stored->own.insert(stored->own.end(), stored->faces, stored->faces + face_bytes);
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
	if (is_zero_shift(offset))
		return;
	// One shift per merge: it is added as decoding, adding and saving would add it.
	xr_check(!stored_->shift_pending);
	bbox.min += offset;
	bbox.max += offset;
	stored_->shift_pending = true;
	stored_->shift = offset;
}

void xr_level_cform::apply(cform_face_rule rule, size_t kept)
{
	if (stored_) {
		stored_->kept_faces = kept;
		stored_->rule = std::move(rule);
		return;
	}
	size_t n = 0;
	for (const cform_face& f : faces) {
		if (rule.keeps(f))
			faces[n++] = rule.applied(f);
	}
	xr_check(n == kept);
	faces.resize(n);
}

void xr_level_cform::append_when_saved(xr_level_cform& child)
{
	// One merge makes one form of two.
	check_at(!appended_ && !child.appended_, k_appended_twice);
	bbox.merge(child.bbox);
	appended_ = std::make_unique<xr_level_cform>();
	appended_->bbox = child.bbox;
	appended_->stored_ = std::move(child.stored_);
	log_progress("......merge vertices");
	appended_->vertices = std::exchange(child.vertices, {});
	log_progress("......merge faces");
	appended_->faces = std::exchange(child.faces, {});
}

void xr_level_cform::save(xr_writer& w) const
{
	const xr_level_cform* forms[] = {this, appended_.get()};
	uint64_t vertex_total = 0, face_total = 0;
	for (const xr_level_cform* form : forms) {
		if (form) {
			vertex_total += form->vertex_count();
			face_total += form->face_count();
		}
	}
	save_header(w, bbox, vertex_total, face_total);
	for (const xr_level_cform* form : forms) {
		if (form)
			form->save_own_vertices(w);
	}
	for (const xr_level_cform* form : forms) {
		if (form)
			form->save_own_faces(w);
	}
}

void xr_level_cform::save_own_vertices(xr_writer& w) const
{
	if (!stored_) {
		xr_cform::save_vertices(w, vertices);
		return;
	}
	const stored_records& s = *stored_;
	write_records(w, s.vertex_count, k_cform_vertex_bytes, [&s](size_t i, uint8_t* out) {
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
		while (!stored_->rule.keeps(f))
			f = face(next++);
		encode_cform_face(stored_->rule.applied(f), out);
	});
}
