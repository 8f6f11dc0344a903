/*
 * Generates a collision file from drawn vertices and faces, and can load the result back into an
 * object. The bounds are computed before any output because the header holding them precedes the
 * vertices.
 */
#include "tools/sample_cform.h"

#include <algorithm>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

void write_sample_cform(xr_writer& w, sample_rng& rng, const sample_cform_shape& shape)
{
	std::vector<vec3f> points(shape.vertices);
	for (vec3f& p : points)
		p = {rng.uniform(-shape.extent, shape.extent), rng.uniform(0, shape.extent / 10), rng.uniform(-shape.extent, shape.extent)};
	bbox3f box;
	if (!points.empty()) {
		box.min = box.max = points[0];
		for (const vec3f& p : points) {
			box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
			box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
		}
	}
	// Without vertices there is no valid index to draw, so the face count drops to 0 and the box
	// keeps its default.
	const uint32_t faces = points.empty() ? 0 : shape.faces;
	const uint32_t sectors = std::max(shape.sectors, 1u);
	const bool old_layout = shape.version == 2 || shape.version == 3;

	w.write_u32(old_layout ? shape.version : k_cform_version);
	w.write_u32(shape.vertices);
	w.write_u32(faces);
	w.write_bbox3f(box);
	for (const vec3f& p : points)
		w.write_vec3f(p);
	for (uint32_t i = 0; i < faces; ++i) {
		for (int k = 0; k < 3; ++k)
			w.write_u32(rng.below(shape.vertices));
		const uint16_t sector = uint16_t(rng.below(sectors));
		if (old_layout) {
			// Three indices take 12 bytes and this filler 14, which puts the sector at offset 26;
			// the last word completes 32.
			for (int k = 0; k < 14; ++k)
				w.write_u8(uint8_t(rng.next()));
			w.write_u16(sector);
			w.write_u32(rng.next());
			continue;
		}
		const uint32_t material = shape.material_ids.empty()
			? 0 : shape.material_ids[rng.below(uint32_t(shape.material_ids.size()))] & k_cform_material_mask;
		// Flags take bits 14 and 15: material 5, flags 2 and sector 3 pack to 0x38005.
		const uint32_t flags = rng.below(4) << 14;
		w.write_u32(material | flags | uint32_t(sector) << 16);
	}
}

xr_level_cform make_sample_cform(sample_rng& rng, const sample_cform_shape& shape)
{
	xr_memory_writer w;
	write_sample_cform(w, rng, shape);
	xr_reader r(w.data(), w.size());
	xr_level_cform cform;
	cform.load(r);
	return cform;
}
