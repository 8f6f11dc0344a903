#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/xr_types.h"
#include "render/xr_geom_buf.h"

class xr_reader;
class xr_writer;

enum ogf_model_type : uint8_t {
	mt_normal = 0,
	mt_hierarchy = 1,
	mt_progressive = 2,
	mt_skeleton_animated = 3,
	mt_progressive_alt = 4,
	mt_normal_alt = 5,
	mt_lod = 6,
	mt_tree = 7,
	mt_skeleton_rigid = 10,
	mt_tree_progressive = 11,
};

enum ogf_chunk : uint32_t {
	ogf_chunk_header = 1,
	ogf_chunk_texture = 2,
	ogf_chunk_vertices = 3,
	ogf_chunk_indices = 4,
	ogf_chunk_swidata = 6,
	ogf_chunk_vertex_ref = 7,
	ogf_chunk_index_ref = 8,
	ogf_chunk_children = 9,
	ogf_chunk_child_indices = 10,
	ogf_chunk_lod_faces = 11,
	ogf_chunk_tree = 12,
	ogf_chunk_desc = 18,
	ogf_chunk_swi_ref = 20,
	ogf_chunk_geom_ref = 21,
	ogf_chunk_fastpath = 22,
};

// Where a visual's vertices and indices lie in the level's geometry files: buffer, first element, count.
struct ogf_geom_ref {
	uint32_t vb_index = 0;
	uint32_t vb_offset = 0;
	uint32_t vb_count = 0;
	uint32_t ib_index = 0;
	uint32_t ib_offset = 0;
	uint32_t ib_count = 0;
};

// The same reference into level.geomx, with the slide-window data some fast paths carry.
struct ogf_fastpath {
	ogf_geom_ref geom;
	bool has_swidata = false;
	xr_swibuf swidata;
};

// Only the position is moved by the merge; the rest of the vertex is carried through.
struct ogf_lod_vertex {
	vec3f position;
	std::array<uint8_t, 16> rest{};
};

struct ogf_lod_face {
	std::array<ogf_lod_vertex, 4> vertices;
};

using ogf_lod_faces = std::array<ogf_lod_face, 8>;

// A render model as the level's visual list holds it. The record here is what the merge moves and
// renumbers, whatever the model's format; the formats differ in how they load and save it.
class xr_ogf {
public:
	xr_ogf() = default;
	xr_ogf(const xr_ogf&) = delete;
	xr_ogf& operator=(const xr_ogf&) = delete;
	virtual ~xr_ogf() = default;

	// The reader spans the model's chunks.
	virtual void load(xr_reader& r) = 0;
	virtual void save(xr_writer& w) const = 0;

	uint8_t format_version() const { return format_version_; }
	uint8_t model_type() const { return type_; }
	bool is_hierarchy() const
	{
		return type_ == mt_hierarchy || type_ == mt_skeleton_animated || type_ == mt_lod || type_ == mt_skeleton_rigid;
	}
	bool is_progressive() const
	{
		return type_ == mt_progressive || type_ == mt_progressive_alt || type_ == mt_tree_progressive;
	}

	// Bit n is set when chunk n was read.
	uint32_t loaded_chunks() const { return loaded_chunks_; }
	bool loaded(uint32_t chunk_id) const { return chunk_id < 32 && (loaded_chunks_ >> chunk_id & 1); }
	bool has_desc() const { return loaded(ogf_chunk_desc); }
	// The geometry came from a geometry-reference chunk rather than separate vertex and index ones.
	bool has_geom_ref() const { return loaded(ogf_chunk_geom_ref); }
	bool has_fastpath() const { return loaded(ogf_chunk_fastpath); }

	bbox3f& bbox() { return bbox_; }
	const bbox3f& bbox() const { return bbox_; }
	sphere3f& bsphere() { return bsphere_; }
	const sphere3f& bsphere() const { return bsphere_; }
	uint16_t shader_id() const { return shader_id_; }
	void set_shader_id(uint16_t id) { shader_id_ = id; }

	uint32_t vb_index() const { return geom_.vb_index; }
	uint32_t vb_offset() const { return geom_.vb_offset; }
	uint32_t vb_count() const { return geom_.vb_count; }
	uint32_t ib_index() const { return geom_.ib_index; }
	uint32_t ib_offset() const { return geom_.ib_offset; }
	uint32_t ib_count() const { return geom_.ib_count; }
	void add_vb_index(uint32_t n) { geom_.vb_index += n; }
	void add_ib_index(uint32_t n) { geom_.ib_index += n; }

	ogf_fastpath& fastpath() { return fastpath_; }
	const ogf_fastpath& fastpath() const { return fastpath_; }
	uint32_t swi_index() const { return swi_index_; }
	void add_swi_index(uint32_t n) { swi_index_ += n; }

	std::vector<uint32_t>& child_indices() { return child_indices_; }
	const std::vector<uint32_t>& child_indices() const { return child_indices_; }
	// Made on first use: only LOD models carry faces, and a level holds tens of thousands of models.
	ogf_lod_faces& lod_faces()
	{
		if (!lod_faces_)
			lod_faces_ = std::make_unique<ogf_lod_faces>();
		return *lod_faces_;
	}
	fmatrix& tree_xform() { return tree_xform_; }
	const fmatrix& tree_xform() const { return tree_xform_; }

protected:
	// Reads the header chunk into the fields above; false when the model has none.
	bool read_header(xr_reader& r);

	uint8_t format_version_ = 0;
	uint8_t type_ = 0;
	uint16_t shader_id_ = 0;
	bbox3f bbox_;
	sphere3f bsphere_;
	uint32_t loaded_chunks_ = 0;
	ogf_geom_ref geom_;
	ogf_fastpath fastpath_;
	uint32_t swi_index_ = 0;
	std::vector<uint32_t> child_indices_;
	std::unique_ptr<ogf_lod_faces> lod_faces_;
	fmatrix tree_xform_;
};
