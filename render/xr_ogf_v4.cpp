/*
 * Loads and saves format 4 models, each a set of chunks chosen by model type. The header is read
 * first because its type selects which loaders run, and saving follows the same selection. Chunks
 * opened through the member open_chunk set a bit in loaded_chunks_; saving uses these bits to
 * write geometry, grouping and optional chunks in the form they were read. Chunks that no loader
 * reads are logged and not kept. Geometry references may be renumbered between load and save, and
 * the new values are what is written.
 */
#include "render/xr_ogf_v4.h"

#include <cassert>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_unread_model_type = {"xr_ogf_v4", 83};
constexpr fatal_site k_unwritten_model_type = {"xr_ogf_v4", 120};
constexpr fatal_site k_unknown_model_type = {"xr_ogf_v4", 122};
constexpr fatal_site k_no_header = {"xr_ogf_v4", 130};
constexpr fatal_site k_model_type_beyond_trees = {"xr_ogf_v4", 132};
constexpr fatal_site k_no_vertices = {"xr_ogf_v4", 196};
constexpr fatal_site k_indices_not_triangles = {"xr_ogf_v4", 204};
constexpr fatal_site k_no_indices = {"xr_ogf_v4", 208};
constexpr fatal_site k_embedded_vertices_written = {"xr_ogf_v4", 229};
constexpr fatal_site k_no_fastpath_geometry = {"xr_ogf_v4", 251};
constexpr fatal_site k_nested_too_deep = {"xr_ogf_v4", 289};
constexpr fatal_site k_no_children = {"xr_ogf_v4", 298};
constexpr fatal_site k_no_progressive_data = {"xr_ogf_v4", 324};
constexpr fatal_site k_no_lod_faces = {"xr_ogf_v4", 341};
constexpr fatal_site k_no_tree_transform = {"xr_ogf_v4", 366};
constexpr fatal_site k_no_swi_ref = {"xr_ogf_v4", 389};

ogf_geom_ref read_geom_ref(xr_reader& r)
{
	// Six 32-bit values, vertices before indices. The model's own geometry and the fast path share
	// this layout, and write_geom_ref has to keep its order.
	ogf_geom_ref g;
	g.vb_index = r.read_u32();
	g.vb_offset = r.read_u32();
	g.vb_count = r.read_u32();
	g.ib_index = r.read_u32();
	g.ib_offset = r.read_u32();
	g.ib_count = r.read_u32();
	return g;
}

void write_geom_ref(xr_writer& w, const ogf_geom_ref& g)
{
	w.write_u32(g.vb_index);
	w.write_u32(g.vb_offset);
	w.write_u32(g.vb_count);
	w.write_u32(g.ib_index);
	w.write_u32(g.ib_offset);
	w.write_u32(g.ib_count);
}

void write_swidata_chunk(xr_writer& w, const xr_swibuf& swi)
{
	w.open_chunk(ogf_chunk_swidata);
	swi.save(w);
	w.close_chunk();
}

} // namespace

// Opens a chunk of the model itself and notes that it was present; an absent chunk sets nothing.
// The mask has 32 bits, so id has to be below 32.
std::optional<xr_reader> xr_ogf_v4::open_chunk(const xr_reader& r, uint32_t id)
{
	auto chunk = r.open_chunk(id);
	if (chunk)
		loaded_chunks_ |= 1u << id;
	return chunk;
}

void xr_ogf_v4::load(xr_reader& r)
{
	// A second load would mix the bits of two models, and save could then write chunks from both.
	assert(loaded_chunks_ == 0 && "a model is loaded once");
	load_header(r);
	load_common(r);
	switch (type_) {
	case mt_normal:
	case mt_normal_alt:
		load_geometry(r);
		break;
	case mt_hierarchy:
		load_grouping(r);
		break;
	case mt_progressive:
	case mt_progressive_alt:
		// The geometry comes first: load_progressive looks at the index chunk's bit and views the
		// loaded indices.
		load_geometry(r);
		load_progressive(r);
		break;
	case mt_lod:
		load_grouping(r);
		load_lod(r);
		break;
	case mt_tree:
		load_geometry(r);
		load_tree(r);
		break;
	case mt_tree_progressive:
		load_geometry(r);
		load_tree(r);
		load_swi_ref(r);
		break;
	default:
		// Skeletons and types 8 and 9 never occur in a level's visuals.
		report_fatal_at(k_unimplemented_code_path, k_unread_model_type);
	}
	report_unhandled_chunks(r);
}

void xr_ogf_v4::save(xr_writer& w) const
{
	save_common(w);
	switch (type_) {
	case mt_normal:
	case mt_normal_alt:
		save_geometry(w);
		break;
	case mt_hierarchy:
		save_grouping(w);
		break;
	case mt_progressive:
	case mt_progressive_alt:
		save_geometry(w);
		save_progressive(w);
		break;
	case mt_lod:
		save_grouping(w);
		save_lod(w);
		break;
	case mt_tree:
		save_geometry(w);
		save_tree(w);
		break;
	case mt_tree_progressive:
		save_geometry(w);
		save_tree(w);
		save_swi_ref(w);
		break;
	case 8:
	case 9:
	case mt_skeleton_rigid:
		report_fatal_at(k_unimplemented_code_path, k_unwritten_model_type);
	default:
		report_fatal_at(k_unexpected_code_path, k_unknown_model_type);
	}
	// The header stands behind the other chunks; loading finds it by id, so its place does not
	// matter.
	save_header(w);
}

void xr_ogf_v4::load_header(xr_reader& r)
{
	if (!read_header(r))
		report_fatal_at(k_unexpected_code_path, k_no_header);
	// The highest known type is 11, so 12 fails here. Types 8 and 9 and the skeletons pass and are
	// refused by the switch in load.
	if (type_ > mt_tree_progressive)
		report_fatal_at(k_unexpected_code_path, k_model_type_beyond_trees);
}

void xr_ogf_v4::save_header(xr_writer& w) const
{
	w.open_chunk(ogf_chunk_header);
	w.write_u8(format_version_);
	w.write_u8(type_);
	w.write_u16(shader_id_);
	w.write_bbox3f(bbox_);
	w.write_sphere3f(bsphere_);
	w.close_chunk();
}

void xr_ogf_v4::load_common(xr_reader& r)
{
	if (auto c = open_chunk(r, ogf_chunk_desc)) {
		c->read_string(desc_source_);
		for (ogf_desc_stamp& stamp : desc_stamps_) {
			c->read_string(stamp.name);
			stamp.time = c->read_u32();
		}
	}
	if (auto c = open_chunk(r, ogf_chunk_texture)) {
		c->read_string(texture_);
		c->read_string(shader_);
	}
}

void xr_ogf_v4::save_common(xr_writer& w) const
{
	// Tested by bit, not by content, so a chunk read with empty strings is written again and an
	// absent one stays absent.
	if (loaded(ogf_chunk_desc)) {
		w.open_chunk(ogf_chunk_desc);
		w.write_cstr(desc_source_);
		for (const ogf_desc_stamp& stamp : desc_stamps_) {
			w.write_cstr(stamp.name);
			w.write_u32(stamp.time);
		}
		w.close_chunk();
	}
	if (loaded(ogf_chunk_texture)) {
		w.open_chunk(ogf_chunk_texture);
		w.write_cstr(texture_);
		w.write_cstr(shader_);
		w.close_chunk();
	}
}

void xr_ogf_v4::load_geometry(xr_reader& r)
{
	// A combined reference wins: with it, separate vertex and index chunks are not read. The fast
	// path is looked for only in this case.
	if (auto c = open_chunk(r, ogf_chunk_geom_ref)) {
		geom_ = read_geom_ref(*c);
		load_fastpath(r);
		return;
	}
	// Vertices and indices are settled independently, each as a reference into the level's buffers
	// or as embedded data, with the reference preferred.
	if (auto c = open_chunk(r, ogf_chunk_vertex_ref)) {
		geom_.vb_index = c->read_u32();
		geom_.vb_offset = c->read_u32();
		geom_.vb_count = c->read_u32();
	} else if (auto c = open_chunk(r, ogf_chunk_vertices)) {
		uint32_t format = c->read_u32();
		uint32_t count = c->read_u32();
		vertices_.load_ogf(*c, format, count);
	} else {
		report_fatal_at(k_unexpected_code_path, k_no_vertices);
	}
	if (auto c = open_chunk(r, ogf_chunk_index_ref)) {
		geom_.ib_index = c->read_u32();
		geom_.ib_offset = c->read_u32();
		geom_.ib_count = c->read_u32();
	} else if (auto c = open_chunk(r, ogf_chunk_indices)) {
		uint32_t count = c->read_u32();
		// 36 indices make 12 triangles; a count of 35 or 0 is fatal.
		check_at(count != 0 && count % 3 == 0, k_indices_not_triangles);
		c->check_count(count, sizeof(uint16_t));
		indices_.load(*c, count);
	} else {
		report_fatal_at(k_unexpected_code_path, k_no_indices);
	}
}

void xr_ogf_v4::save_geometry(xr_writer& w) const
{
	// The tests run in the order load_geometry used, so a model is written with the reference form
	// it came in.
	if (loaded(ogf_chunk_geom_ref)) {
		w.open_chunk(ogf_chunk_geom_ref);
		write_geom_ref(w, geom_);
		w.close_chunk();
		save_fastpath(w);
		return;
	}
	if (loaded(ogf_chunk_vertex_ref)) {
		w.open_chunk(ogf_chunk_vertex_ref);
		w.write_u32(geom_.vb_index);
		w.write_u32(geom_.vb_offset);
		w.write_u32(geom_.vb_count);
		w.close_chunk();
	} else {
		// Embedded vertices are read for completeness; nothing in a level needs them written.
		report_fatal_at(k_unimplemented_code_path, k_embedded_vertices_written);
	}
	if (loaded(ogf_chunk_index_ref)) {
		w.open_chunk(ogf_chunk_index_ref);
		w.write_u32(geom_.ib_index);
		w.write_u32(geom_.ib_offset);
		w.write_u32(geom_.ib_count);
		w.close_chunk();
	} else {
		w.open_chunk(ogf_chunk_indices);
		save_ibuf(w, indices_);
		w.close_chunk();
	}
}

void xr_ogf_v4::load_fastpath(xr_reader& r)
{
	auto c = open_chunk(r, ogf_chunk_fastpath);
	if (!c)
		return;
	// Nested chunks are opened on the reader itself, not through the member open_chunk: the
	// slide-window chunk in here would otherwise mark chunk 6 as read for the model.
	auto g = c->open_chunk(ogf_chunk_geom_ref);
	if (!g)
		report_fatal_at(k_unexpected_code_path, k_no_fastpath_geometry);
	fastpath_.geom = read_geom_ref(*g);
	if (auto s = c->open_chunk(ogf_chunk_swidata)) {
		fastpath_.has_swidata = true;
		fastpath_.swidata.load(*s);
	}
}

void xr_ogf_v4::save_fastpath(xr_writer& w) const
{
	if (!loaded(ogf_chunk_fastpath))
		return;
	w.open_chunk(ogf_chunk_fastpath);
	w.open_chunk(ogf_chunk_geom_ref);
	write_geom_ref(w, fastpath_.geom);
	w.close_chunk();
	if (fastpath_.has_swidata)
		write_swidata_chunk(w, fastpath_.swidata);
	w.close_chunk();
}

void xr_ogf_v4::load_grouping(xr_reader& r)
{
	// Children are given as indices or as nested models; when both chunks are present only the
	// indices are read.
	if (auto c = open_chunk(r, ogf_chunk_child_indices)) {
		uint32_t count = c->read_u32();
		c->check_count(count, sizeof(uint32_t));
		child_indices_.resize(count);
		for (uint32_t& index : child_indices_)
			index = c->read_u32();
	} else if (auto c = open_chunk(r, ogf_chunk_children)) {
		xr_chunk_sequence numbered(*c);
		for (uint32_t id = 0;; ++id) {
			auto m = numbered.open(id);
			if (!m)
				break;
			// Each level of nesting costs stack; real hierarchies are a few levels deep.
			if (depth_ >= k_max_nesting) {
				log_msg("visual: nested models deeper than %u levels", k_max_nesting);
				report_fatal_at(k_assertion_failed, k_nested_too_deep);
			}
			auto child = std::make_unique<xr_ogf_v4>();
			// Set before the load, which checks it when the child has nested models of its own.
			child->depth_ = depth_ + 1;
			child->load(*m);
			children_.push_back(std::move(child));
		}
	} else {
		// A grouping visual without children of either kind.
		report_fatal_at(k_unexpected_code_path, k_no_children);
	}
}

void xr_ogf_v4::save_grouping(xr_writer& w) const
{
	// Asked by bit, because a list read with zero indices must not turn into a chunk of nested
	// models.
	if (loaded(ogf_chunk_child_indices)) {
		w.open_chunk(ogf_chunk_child_indices);
		w.write_u32(uint32_t(child_indices_.size()));
		for (uint32_t index : child_indices_)
			w.write_u32(index);
		w.close_chunk();
	} else {
		w.open_chunk(ogf_chunk_children);
		// Numbered from 0 without gaps, as load_grouping stops at the first absent id.
		for (size_t id = 0; id < children_.size(); ++id) {
			w.open_chunk(uint32_t(id));
			children_[id]->save(w);
			w.close_chunk();
		}
		w.close_chunk();
	}
}

void xr_ogf_v4::load_progressive(xr_reader& r)
{
	auto c = open_chunk(r, ogf_chunk_swidata);
	check_at(c.has_value(), k_no_progressive_data);
	swidata_.load(*c);
	// Only embedded indices can be viewed; with a reference they lie in the level's buffers. The
	// view spans the first record: 200 triangles give 600 indices from its index_offset.
	if (loaded(ogf_chunk_indices)) {
		const auto& first = swidata_.records[0];
		index_view_.view(indices_, first.index_offset, size_t(first.triangle_count) * 3);
	}
}

void xr_ogf_v4::save_progressive(xr_writer& w) const
{
	write_swidata_chunk(w, swidata_);
}

void xr_ogf_v4::load_lod(xr_reader& r)
{
	auto c = open_chunk(r, ogf_chunk_lod_faces);
	if (!c)
		report_fatal_at(k_unexpected_code_path, k_no_lod_faces);
	// The chunk is read without a count: it is eight faces of four vertices, 32 in all. The call
	// to lod_faces() makes the array if there is none yet.
	for (ogf_lod_face& face : lod_faces()) {
		for (ogf_lod_vertex& v : face.vertices) {
			v.position = c->read_vec3f();
			c->read_raw(v.rest.data(), v.rest.size());
		}
	}
}

void xr_ogf_v4::save_lod(xr_writer& w) const
{
	// Stands in for faces that were not made, so that the chunk still has its full 32 vertices.
	const ogf_lod_faces none{};
	w.open_chunk(ogf_chunk_lod_faces);
	for (const ogf_lod_face& face : lod_faces_ ? *lod_faces_ : none) {
		for (const ogf_lod_vertex& v : face.vertices) {
			w.write_vec3f(v.position);
			w.write_raw(v.rest.data(), v.rest.size());
		}
	}
	w.close_chunk();
}

void xr_ogf_v4::load_tree(xr_reader& r)
{
	auto c = open_chunk(r, ogf_chunk_tree);
	if (!c)
		report_fatal_at(k_unexpected_code_path, k_no_tree_transform);
	tree_xform_ = c->read_fmatrix();
	for (float& f : tree_block1_)
		f = c->read_f32();
	for (float& f : tree_block2_)
		f = c->read_f32();
}

void xr_ogf_v4::save_tree(xr_writer& w) const
{
	w.open_chunk(ogf_chunk_tree);
	w.write_fmatrix(tree_xform_);
	for (float f : tree_block1_)
		w.write_f32(f);
	for (float f : tree_block2_)
		w.write_f32(f);
	w.close_chunk();
}

void xr_ogf_v4::load_swi_ref(xr_reader& r)
{
	// Required for this type: without it swi_index_ would stay 0 and be saved as if it had been
	// read.
	auto c = open_chunk(r, ogf_chunk_swi_ref);
	if (!c)
		report_fatal_at(k_unexpected_code_path, k_no_swi_ref);
	swi_index_ = c->read_u32();
}

void xr_ogf_v4::save_swi_ref(xr_writer& w) const
{
	w.open_chunk(ogf_chunk_swi_ref);
	w.write_u32(swi_index_);
	w.close_chunk();
}

void xr_ogf_v4::report_unhandled_chunks(xr_reader& r) const
{
	// Visits the model's top-level chunks and logs the unread ones without failing the load. Id 33
	// would go unreported, as 33 modulo 32 is the header's bit 1.
	for (xr_chunk_walk walk(r); const auto c = walk.next();) {
		// Opening a compressed chunk unpacks it, which is a check of its own.
		r.open(*c);
		// Only 32 bits of chunk record: a higher id counts as read when its id modulo 32 was.
		if (!(loaded_chunks_ >> (c->id() % 32) & 1))
			log_msg("unhandled chunk %u", c->id());
	}
}
