/*
 * Writes synthetic models as nested chunks, with values drawn from a generator and the set of
 * chunks chosen by a shape. model draws the header values, then writes the optional chunks and
 * those the model type calls for; a grouping with nested children calls it again for each child.
 * References are drawn within the given limits, and slide-window records within the indices they
 * cut up. The list writer wraps each model in its own numbered chunk.
 */
#include "tools/sample_visuals.h"

#include <algorithm>
#include <string>

#include "core/xr_writer.h"
#include "render/xr_ogf.h"

namespace {

struct visual_writer {
	xr_writer& w;
	sample_rng& rng;
	const sample_visual_limits& limits;

	float coordinate() { return rng.uniform(-limits.extent, limits.extent); }
	vec3f point() { return {coordinate(), coordinate(), coordinate()}; }

	struct header_values {
		uint16_t shader_id;
		bbox3f bbox;
		sphere3f bsphere;
	};

	// Drawn before the other chunks wherever the header goes, so both orders hold the same values.
	header_values draw_header()
	{
		// The two points become opposite corners: taking the smaller and larger value per axis
		// keeps the minimum from exceeding the maximum. The sphere is drawn separately and need
		// not enclose the box.
		vec3f a = point(), b = point();
		header_values h;
		h.shader_id = uint16_t(rng.below(limits.shaders));
		h.bbox = {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
			{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
		h.bsphere = {point(), rng.uniform(1.0f, limits.extent)};
		return h;
	}

	void header(const sample_visual_shape& shape, const header_values& h)
	{
		w.open_chunk(ogf_chunk_header);
		w.write_u8(4);
		w.write_u8(shape.model_type);
		w.write_u16(h.shader_id);
		w.write_bbox3f(h.bbox);
		w.write_sphere3f(h.bsphere);
		w.close_chunk();
	}

	std::string name(const char* prefix) { return prefix + std::to_string(rng.below(1000)); }

	void description()
	{
		w.open_chunk(ogf_chunk_desc);
		w.write_cstr(name("levels\\sample_"));
		for (const char* who : {"builder_", "creator_", "editor_"}) {
			w.write_cstr(name(who));
			w.write_u32(rng.next());
		}
		w.close_chunk();
	}

	void texture()
	{
		w.open_chunk(ogf_chunk_texture);
		w.write_cstr(name("terrain\\sample_"));
		w.write_cstr(name("def_shaders\\lod_"));
		w.close_chunk();
	}

	// Buffer index, then the offset and count of a range that fits in the buffer.
	void buffer_ref()
	{
		// The offset is drawn below buffer_size - count, so the range ends inside the buffer: with
		// 4096 entries and a count of 2048 the offset is at most 2047. The count is drawn first
		// because the offset depends on it, though it is written last.
		uint32_t count = 1 + rng.below(limits.buffer_size / 2);
		w.write_u32(rng.below(limits.buffers));
		w.write_u32(rng.below(limits.buffer_size - count));
		w.write_u32(count);
	}

	void geom_ref()
	{
		buffer_ref();
		buffer_ref();
	}

	// index_count must be at least 3 so that a triangle fits. With 48 indices a record has 1 to 16
	// triangles; 10 of them take 30 indices and leave start offsets 0 to 18.
	void swidata(uint32_t index_count)
	{
		w.open_chunk(ogf_chunk_swidata);
		for (int i = 0; i < 4; ++i)
			w.write_u32(rng.next());
		uint32_t records = 1 + rng.below(4);
		w.write_u32(records);
		for (uint32_t i = 0; i < records; ++i) {
			uint32_t triangles = 1 + rng.below(index_count / 3);
			w.write_u32(rng.below(index_count - 3 * triangles + 1));
			w.write_u16(uint16_t(triangles));
			w.write_u16(uint16_t(rng.next()));
		}
		w.close_chunk();
	}

	// Returns the number of embedded indices, 0 when the indices are referenced.
	uint32_t geometry(const sample_visual_shape& shape)
	{
		// The fast path flags count only with combined references, and embedded_indices only with
		// separate ones; elsewhere they are ignored.
		if (!shape.separate_refs) {
			w.open_chunk(ogf_chunk_geom_ref);
			geom_ref();
			w.close_chunk();
			if (shape.fastpath) {
				w.open_chunk(ogf_chunk_fastpath);
				w.open_chunk(ogf_chunk_geom_ref);
				geom_ref();
				w.close_chunk();
				if (shape.fastpath_swidata)
					swidata(limits.buffer_size);
				w.close_chunk();
			}
			return 0;
		}
		w.open_chunk(ogf_chunk_vertex_ref);
		buffer_ref();
		w.close_chunk();
		if (!shape.embedded_indices) {
			w.open_chunk(ogf_chunk_index_ref);
			buffer_ref();
			w.close_chunk();
			return 0;
		}
		w.open_chunk(ogf_chunk_indices);
		// A multiple of 3 from 3 to 48, so the indices form whole triangles and swidata's minimum
		// is met.
		uint32_t count = 3 * (1 + rng.below(16));
		w.write_u32(count);
		for (uint32_t i = 0; i < count; ++i)
			w.write_u16(uint16_t(rng.below(limits.buffer_size)));
		w.close_chunk();
		return count;
	}

	void grouping(const sample_visual_shape& shape)
	{
		if (!shape.nested_children) {
			w.open_chunk(ogf_chunk_child_indices);
			w.write_u32(shape.child_count);
			for (uint32_t i = 0; i < shape.child_count; ++i)
				w.write_u32(rng.below(limits.visuals));
			w.close_chunk();
			return;
		}
		w.open_chunk(ogf_chunk_children);
		for (uint32_t id = 0; id < shape.child_count; ++id) {
			// A child starts from the defaults and takes over only the header position and the
			// description and texture flags.
			sample_visual_shape child;
			child.header_first = shape.header_first;
			child.description = shape.description;
			child.texture = shape.texture;
			// Only the first child goes deeper, one level less each time, which ends the
			// recursion. Depth 3 gives a hierarchy in child 0, another in that one's child 0, and
			// default models elsewhere.
			if (id == 0 && shape.nesting_depth > 1) {
				child.model_type = mt_hierarchy;
				child.nested_children = true;
				child.nesting_depth = shape.nesting_depth - 1;
				child.child_count = 2;
			}
			w.open_chunk(id);
			model(child);
			w.close_chunk();
		}
		w.close_chunk();
	}

	void lod_faces()
	{
		w.open_chunk(ogf_chunk_lod_faces);
		for (int vertex = 0; vertex < 8 * 4; ++vertex) {
			w.write_vec3f(point());
			for (int i = 0; i < 4; ++i)
				w.write_u32(rng.next());
		}
		w.close_chunk();
	}

	void tree()
	{
		w.open_chunk(ogf_chunk_tree);
		fmatrix xform;
		// All sixteen elements are drawn, then the last four are replaced; 3, 7 and 11 keep their
		// random values.
		for (float& f : xform.m)
			f = rng.uniform(-1.0f, 1.0f);
		xform.m[12] = coordinate();
		xform.m[13] = coordinate();
		xform.m[14] = coordinate();
		xform.m[15] = 1.0f;
		w.write_fmatrix(xform);
		for (int i = 0; i < 10; ++i)
			w.write_f32(rng.uniform(0.0f, 1.0f));
		w.close_chunk();
	}

	void swi_ref()
	{
		w.open_chunk(ogf_chunk_swi_ref);
		w.write_u32(rng.below(limits.buffers));
		w.close_chunk();
	}

	void model(const sample_visual_shape& shape)
	{
		header_values h = draw_header();
		if (shape.header_first)
			header(shape, h);
		if (shape.description)
			description();
		if (shape.texture)
			texture();
		// A type not listed here gets only the header and the optional chunks.
		switch (shape.model_type) {
		case mt_normal:
		case mt_normal_alt:
			geometry(shape);
			break;
		case mt_hierarchy:
			grouping(shape);
			break;
		case mt_progressive:
		case mt_progressive_alt: {
			// Slide-window records of embedded indices must lie inside them.
			uint32_t embedded = geometry(shape);
			swidata(embedded ? embedded : limits.buffer_size);
			break;
		}
		case mt_lod:
			grouping(shape);
			lod_faces();
			break;
		case mt_tree:
			geometry(shape);
			tree();
			break;
		case mt_tree_progressive:
			geometry(shape);
			tree();
			swi_ref();
			break;
		}
		if (!shape.header_first)
			header(shape, h);
	}
};

} // namespace

void write_sample_visual(xr_writer& w, sample_rng& rng, const sample_visual_shape& shape,
	const sample_visual_limits& limits)
{
	visual_writer{w, rng, limits}.model(shape);
}

void write_sample_visual_list(xr_writer& w, sample_rng& rng, const std::vector<sample_visual_shape>& shapes,
	const sample_visual_limits& limits)
{
	w.open_chunk(3);
	for (size_t id = 0; id < shapes.size(); ++id) {
		w.open_chunk(uint32_t(id));
		write_sample_visual(w, rng, shapes[id], limits);
		w.close_chunk();
	}
	w.close_chunk();
}

std::vector<sample_visual_shape> every_sample_visual_shape()
{
	std::vector<sample_visual_shape> shapes;
	// Five shapes per type: combined references, those with a fast path, the fast path with
	// slide-window data, separate references, and separate references with embedded indices.
	for (uint8_t type : {mt_normal, mt_progressive, mt_progressive_alt, mt_normal_alt, mt_tree, mt_tree_progressive}) {
		sample_visual_shape s;
		s.model_type = type;
		shapes.push_back(s);
		s.fastpath = true;
		shapes.push_back(s);
		s.fastpath_swidata = true;
		shapes.push_back(s);
		// Clears the fast path flags, which would otherwise carry over into the separate-reference
		// shapes.
		s = {};
		s.model_type = type;
		s.separate_refs = true;
		shapes.push_back(s);
		s.embedded_indices = true;
		shapes.push_back(s);
	}
	// Four shapes per type: indexed children, no children, three nested models, and nesting three
	// levels deep.
	for (uint8_t type : {mt_hierarchy, mt_lod}) {
		sample_visual_shape s;
		s.model_type = type;
		shapes.push_back(s);
		s.child_count = 0;
		shapes.push_back(s);
		s.child_count = 3;
		s.nested_children = true;
		shapes.push_back(s);
		s.nesting_depth = 3;
		shapes.push_back(s);
	}
	sample_visual_shape bare;
	bare.description = false;
	bare.texture = false;
	shapes.push_back(bare);
	return shapes;
}
