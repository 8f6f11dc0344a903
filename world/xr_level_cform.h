#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "world/xr_cform.h"

// Per material id, a yes or no (whether its faces go, for a merge).
using cform_material_flags = std::array<bool, k_cform_material_mask + 1>;

// What a merge makes of a form's faces: those of a dropped material go, the others point
// vertex_offset further into the merged vertex list and, given a sector table, take the sector it
// holds at their own.
struct cform_face_rule {
	std::optional<cform_material_flags> dropped;
	uint32_t vertex_offset = 0;
	std::vector<uint16_t> sectors;

	bool keeps(const cform_face& f) const { return !dropped || !(*dropped)[f.material()]; }
	cform_face applied(cform_face f) const
	{
		for (uint32_t& v : f.v)
			v += vertex_offset;
		if (!sectors.empty())
			f.set_sector(sectors[f.sector()]);
		return f;
	}
	// This rule, then next on the faces it leaves: a face's material is never changed, so the
	// dropped materials add up, as do the offsets, and the sector tables chain.
	void then(const cform_face_rule& next);
};

// level.cform: the level's collision mesh.
class xr_level_cform : public xr_cform {
public:
	xr_level_cform();
	xr_level_cform(xr_level_cform&&) noexcept;
	xr_level_cform& operator=(xr_level_cform&&) noexcept;
	~xr_level_cform() override;

	// Set before load, by the merge: the vertex and face records stay as stored (a view of the file
	// while its memory allows), and a shift and a face rule are applied as save copies them out, so
	// a mesh of millions of faces is never copied into memory. vertices and faces then stay empty.
	bool keep_stored_records = false;

	void load(xr_reader& r);
	// The whole form's records, this form's own and each appended one's, as save writes them: the
	// faces as each form's rule leaves them counted.
	size_t vertex_count() const;
	size_t face_count() const;
	// This form's own face i as loaded (the rule not applied).
	cform_face face(size_t i) const
	{
		if (!stored_)
			return faces[i];
		return decode_cform_face(stored_->faces + i * cform_face_bytes(stored_->old_layout), stored_->old_layout);
	}
	// This form's own faces as save writes them (those the rule keeps, the rule applied), in order.
	template <class Visit>
	void for_each_own_face(Visit&& visit) const
	{
		if (!stored_) {
			for (const cform_face& f : faces)
				visit(f);
			return;
		}
		const cform_face_rule& rule = stored_->rule;
		for (size_t i = 0; i < stored_->face_count; ++i) {
			const cform_face f = face(i);
			if (rule.keeps(f))
				visit(rule.applied(f));
		}
	}
	// Moves the box and every vertex of this form's own (stored ones as they are saved); a zero
	// offset changes nothing.
	void shift(const vec3f& offset);
	// This form's own faces in memory are made what the rule makes them now; stored ones as they are
	// saved, after any rule applied before. kept is how many faces of its own the form then keeps, as
	// the caller counted them.
	void apply(cform_face_rule rule, size_t kept);

	// As append, in what save writes: the child's records are taken as they are and follow this
	// form's (and those appended before) only in the file, so the merged mesh of millions of faces is
	// never copied in memory, and a merged form merges on as the file it saves would. The child, one
	// level's form as loaded, is left empty.
	void append_when_saved(xr_level_cform& child);
	void save(xr_writer& w) const;
	// This form, then each form append_when_saved took, in the order save writes them.
	std::vector<xr_level_cform*> forms();
	std::vector<const xr_level_cform*> forms() const;

private:
	// The records as loaded: a view of the file's memory that keeper holds, or a copy of their own.
	struct stored_records {
		const uint8_t* vertices = nullptr;
		size_t vertex_count = 0;
		const uint8_t* faces = nullptr;
		size_t face_count = 0;
		bool old_layout = false;
		std::shared_ptr<const void> keeper;
		std::vector<uint8_t> own;
		// Applied as the records are saved.
		bool shift_pending = false;
		vec3f shift;
		cform_face_rule rule;
		size_t kept_faces = 0;
	};
	size_t own_vertex_count() const { return stored_ ? stored_->vertex_count : vertices.size(); }
	size_t own_face_count() const { return stored_ ? stored_->kept_faces : faces.size(); }
	void save_own_vertices(xr_writer& w) const;
	void save_own_faces(xr_writer& w) const;

	std::unique_ptr<stored_records> stored_;
	std::vector<xr_level_cform> appended_;
};
