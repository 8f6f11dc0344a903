/*
 * Decodes the vertex records embedded in a model into the separate arrays of xr_vbuf. load_ogf
 * gets the record size from the format code, checks the count with it, allocates the arrays and
 * then reads each record field by field. Formats with bones hand them to a link helper, which
 * stores the influences in an order that does not depend on the file.
 */
#include "render/xr_vbuf.h"

#include <algorithm>
#include <bit>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "render/xr_vertex_packing.h"

// Embedded model vertices: a fixed record per format code, decoded into the arrays.

namespace {

// A single bone takes the full weight, so the record stores none.
void read_rigid(xr_reader& r, vertex_influences& inf)
{
	inf.pairs[0] = {r.read_u32(), 1.0f};
	inf.count = 1;
}

// The second bone carries the stored weight, the first the rest; equal bones make one influence.
void make_two_links(vertex_influences& inf, uint16_t bone0, uint16_t bone1, float weight)
{
	if (bone0 == bone1) {
		inf.pairs[0] = {bone0, 1.0f};
		inf.count = 1;
		return;
	}
	const finfluence first = {bone1, weight};
	const finfluence second = {bone0, 1.0f - weight};
	// The lower bone comes first: bones 7 and 3 with stored weight 0.25 become {3, 0.25}, {7,
	// 0.75}.
	inf.pairs[0] = bone0 < bone1 ? second : first;
	inf.pairs[1] = bone0 < bone1 ? first : second;
	inf.count = 2;
}

// A repeated bone is dropped with its weight; the rest sort by weight bits, then bone.
void make_many_links(vertex_influences& inf, const uint16_t* bones, const float* weights, unsigned links)
{
	inf.count = 0;
	for (unsigned k = 0; k < links; ++k) {
		// The search covers only the links before k, so the first use of a bone wins. Bones 5, 5,
		// 2 with weights 0.5, 0.3, 0.2 leave {5, 0.5} and {2, 0.2}; the weights are not scaled
		// back up to 1.
		if (std::find(bones, bones + k, bones[k]) != bones + k)
			continue;
		inf.pairs[inf.count++] = {bones[k], weights[k]};
	}
	// Comparing bits gives a strict order for every float, NaN included, which std::sort needs. A
	// negative weight has its sign bit set and so sorts after the positive ones.
	std::sort(inf.pairs.begin(), inf.pairs.begin() + inf.count, [](const finfluence& a, const finfluence& b) {
		const uint32_t wa = std::bit_cast<uint32_t>(a.weight), wb = std::bit_cast<uint32_t>(b.weight);
		return wa != wb ? wa < wb : a.bone < b.bone;
	});
}

// Each size must equal what the matching case in load_ogf consumes, for example 4 + 12 + 12 + 24 +
// 4 + 8 = 64 for two links.
size_t ogf_record_bytes(uint32_t format)
{
	switch (format) {
	case k_ogf_vertex_normal:
		return 32;
	case k_ogf_vertex_1link:
	case k_ogf_vertex_1link_alt:
		return 60;
	case k_ogf_vertex_2link:
	case k_ogf_vertex_2link_alt:
		return 64;
	case k_ogf_vertex_3link:
		return 70;
	case k_ogf_vertex_4link:
		return 76;
	default:
		log_msg("unknown ogf v4 vertex format %#8.8x", format);
		report_fatal_at(k_unexpected_code_path, geom_buf_site(484));
	}
}

} // namespace

void xr_vbuf::load_ogf(xr_reader& r, uint32_t format, uint32_t n)
{
	r.check_count(n, ogf_record_bytes(format));
	clear();
	points = allocate<vec3f>(n);
	normals = allocate<vec3f>(n);
	texcoords = allocate<uv2f>(n);
	if (format != k_ogf_vertex_normal)
		influences = allocate<vertex_influences>(n);
	// Tangents and binormals are stored as floats here and not kept.
	constexpr size_t k_tangent_frame_bytes = 24;
	for (uint32_t i = 0; i < n; ++i) {
		uint16_t bones[4] = {};
		float weights[4] = {};
		switch (format) {
		case k_ogf_vertex_normal:
			points[i] = r.read_vec3f();
			normals[i] = r.read_vec3f();
			texcoords[i] = read_uv_f32(r);
			break;
		case k_ogf_vertex_1link:
		case k_ogf_vertex_1link_alt:
			points[i] = r.read_vec3f();
			normals[i] = r.read_vec3f();
			r.skip(k_tangent_frame_bytes);
			texcoords[i] = read_uv_f32(r);
			read_rigid(r, influences[i]);
			break;
		case k_ogf_vertex_2link:
		case k_ogf_vertex_2link_alt:
			bones[0] = r.read_u16();
			bones[1] = r.read_u16();
			points[i] = r.read_vec3f();
			normals[i] = r.read_vec3f();
			r.skip(k_tangent_frame_bytes);
			weights[0] = r.read_f32();
			texcoords[i] = read_uv_f32(r);
			make_two_links(influences[i], bones[0], bones[1], weights[0]);
			break;
		case k_ogf_vertex_3link:
		case k_ogf_vertex_4link: {
			const unsigned links = format == k_ogf_vertex_3link ? 3 : 4;
			for (unsigned k = 0; k < links; ++k)
				bones[k] = r.read_u16();
			points[i] = r.read_vec3f();
			normals[i] = r.read_vec3f();
			r.skip(k_tangent_frame_bytes);
			float sum = 0;
			for (unsigned k = 0; k + 1 < links; ++k) {
				weights[k] = r.read_f32();
				sum += weights[k];
			}
			// The last weight is not stored: 0.5 and 0.3 leave about 0.2 for the third bone.
			weights[links - 1] = 1.0f - sum;
			texcoords[i] = read_uv_f32(r);
			make_many_links(influences[i], bones, weights, links);
			break;
		}
		}
	}
	size_ = n;
}
