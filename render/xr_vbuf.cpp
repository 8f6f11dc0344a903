/*
 * Turns vertex data in a declared layout into one array per attribute, and back. create allocates
 * what the declaration calls for, load runs the declaration's list of ops over each vertex, and
 * save runs the same list to write the layout again. When tangents or binormals carry a fraction
 * of the texture coordinates, load adds it and save takes it away, with tc_kept covering the
 * values that rounding would change.
 */
#include "render/xr_vbuf.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_vertex_packing.h"

namespace {

// The arrays as plain pointers, so the vertex loops keep them in registers: a byte store could
// otherwise alias the owning members and force a reload per value.
struct vertex_arrays {
	vec3f* points;
	vec3f* normals;
	uint8_t* normal_w;
	uv2f* texcoords;
	uv2f* texcoords2;
	vec3f* tangents;
	vec3f* binormals;
	color4f* colors;
	uv2f* tc_fraction;
};

// The initialisers are matched by position, and neighbours such as points and normals share a
// type, so a swapped pair would still compile. influences has no place here because no vertex op
// reads or writes it.
vertex_arrays arrays_of(const xr_vbuf& vb)
{
	return {vb.points.get(), vb.normals.get(), vb.normal_w.get(), vb.texcoords.get(), vb.texcoords2.get(),
		vb.tangents.get(), vb.binormals.get(), vb.colors.get(), vb.tc_fraction.get()};
}

void write_unit3(block_writer& w, const vec3f& v)
{
	w.write_u8(pack_unit(v.x));
	w.write_u8(pack_unit(v.y));
	w.write_u8(pack_unit(v.z));
}

void write_unit4(block_writer& w, const color4f& c)
{
	w.write_u8(pack_unit(c.x));
	w.write_u8(pack_unit(c.y));
	w.write_u8(pack_unit(c.z));
	w.write_u8(pack_unit(c.w));
}

void write_uv_f32(block_writer& w, const uv2f& t)
{
	w.write_f32(t.u);
	w.write_f32(t.v);
}

void write_uv_s16(block_writer& w, const uv2f& t, float steps)
{
	w.write_s16(pack_steps(t.u, steps));
	w.write_s16(pack_steps(t.v, steps));
}

} // namespace

xr_vbuf::xr_vbuf(const xr_vbuf& that)
	: xr_flexbuf(that), declaration(that.declaration), tc_kept(that.tc_kept)
{
	// The arrays copied below belong to this object, whatever the source's flag says.
	owner_ = true;
	copy_array(points, that.points, size_);
	copy_array(normals, that.normals, size_);
	copy_array(normal_w, that.normal_w, size_);
	copy_array(texcoords, that.texcoords, size_);
	copy_array(texcoords2, that.texcoords2, size_);
	copy_array(tangents, that.tangents, size_);
	copy_array(binormals, that.binormals, size_);
	copy_array(influences, that.influences, size_);
	copy_array(colors, that.colors, size_);
	copy_array(tc_fraction, that.tc_fraction, size_);
}

xr_vbuf::xr_vbuf(xr_vbuf&& that) noexcept
{
	// This object is still in its default state, so the swap leaves that state in the source.
	swap(*this, that);
}

// Taking the argument by value serves both copy and move assignment. The copy is complete before
// this object changes, so assigning to itself works, and the old arrays are freed with the
// parameter.
xr_vbuf& xr_vbuf::operator=(xr_vbuf that) noexcept
{
	swap(*this, that);
	return *this;
}

// Every member has to be swapped, since moving and assigning rest on this. Leaving out tc_kept,
// for instance, would pair one buffer's coordinates with the other's kept values.
void swap(xr_vbuf& a, xr_vbuf& b) noexcept
{
	using std::swap;
	swap(a.owner_, b.owner_);
	swap(a.size_, b.size_);
	swap(a.declaration, b.declaration);
	swap(a.points, b.points);
	swap(a.normals, b.normals);
	swap(a.normal_w, b.normal_w);
	swap(a.texcoords, b.texcoords);
	swap(a.texcoords2, b.texcoords2);
	swap(a.tangents, b.tangents);
	swap(a.binormals, b.binormals);
	swap(a.influences, b.influences);
	swap(a.colors, b.colors);
	swap(a.tc_fraction, b.tc_fraction);
	swap(a.tc_kept, b.tc_kept);
}

void xr_vbuf::clear()
{
	declaration.clear();
	points.reset();
	normals.reset();
	normal_w.reset();
	texcoords.reset();
	texcoords2.reset();
	tangents.reset();
	binormals.reset();
	influences.reset();
	colors.reset();
	tc_fraction.reset();
	tc_kept.clear();
	size_ = 0;
	owner_ = true;
}

// Built from the arrays present, not from the declaration, so it also works after load_ogf, which
// leaves the declaration empty. Tangents and binormals do not count: buffers that differ only in
// those have the same signature.
uint32_t xr_vbuf::signature() const
{
	uint32_t s = 0;
	if (points)
		s |= k_vf_points;
	if (normals)
		s |= k_vf_normals;
	if (texcoords)
		s |= k_vf_texcoords;
	if (texcoords2)
		s |= k_vf_texcoords2;
	if (influences)
		s |= k_vf_influences;
	if (colors)
		s |= k_vf_colors;
	return s;
}

void xr_vbuf::create(const vertex_declaration& decl, uint32_t n)
{
	assert(!decl.empty() && decl.back().type == k_decl_end);
	// Done before clear, so a refused declaration is reported before the old contents are dropped.
	const uint32_t arrays = declared_arrays(decl);
	clear();
	if (arrays & da_points)
		points = allocate<vec3f>(n);
	// The two arrays go together because the normal op reads and writes both.
	if (arrays & da_normals) {
		normals = allocate<vec3f>(n);
		normal_w = allocate<uint8_t>(n);
	}
	if (arrays & da_texcoords)
		texcoords = allocate<uv2f>(n);
	if (arrays & da_texcoords2)
		texcoords2 = allocate<uv2f>(n);
	if (arrays & da_tangents)
		tangents = allocate<vec3f>(n);
	if (arrays & da_binormals)
		binormals = allocate<vec3f>(n);
	if (arrays & da_colors)
		colors = allocate<color4f>(n);
	if (arrays & da_tc_fraction)
		tc_fraction = allocate<uv2f>(n);
	declaration = decl;
	size_ = n;
}

void xr_vbuf::load(xr_reader& r, uint32_t n, const vertex_declaration& decl)
{
	declared_arrays(decl);
	const std::vector<vertex_op> ops = vertex_ops(decl);
	const size_t stride = vertex_bytes(ops);
	r.check_count(n, stride);
	create(decl, n);
	// A declaration without ops has no bytes to read, but size_ is already n.
	if (ops.empty())
		return;
	// A reader of its own over the vertex data, local so that its cursor stays in a register.
	const size_t data_bytes = size_t(n) * stride;
	xr_reader data(r.read_span(data_bytes), data_bytes);
	const vertex_arrays a = arrays_of(*this);
	for (uint32_t i = 0; i < n; ++i) {
		// A declaration may have a tangent without a binormal, or the reverse; the half that no op
		// fills must then be zero, as it is added below.
		if (a.tc_fraction)
			a.tc_fraction[i] = {};
		for (vertex_op op : ops) {
			switch (op) {
			case vertex_op::position:
				a.points[i] = data.read_vec3f();
				break;
			case vertex_op::normal:
				a.normals[i] = read_unit3(data);
				a.normal_w[i] = data.read_u8();
				break;
			case vertex_op::tc_float2:
				a.texcoords[i] = read_uv_f32(data);
				break;
			case vertex_op::tc2_float2:
				a.texcoords2[i] = read_uv_f32(data);
				break;
			case vertex_op::tc_short2:
				a.texcoords[i] = read_uv_s16(data, k_tc_scale);
				break;
			case vertex_op::tc2_short2:
				a.texcoords2[i] = read_uv_s16(data, k_tc2_scale);
				break;
			case vertex_op::tc_short4:
				// One field of four shorts holds both coordinate sets, each with its own scale.
				a.texcoords[i] = read_uv_s16(data, k_tc_scale);
				a.texcoords2[i] = read_uv_s16(data, k_tc2_scale);
				break;
			case vertex_op::tangent:
				a.tangents[i] = read_unit3(data);
				a.tc_fraction[i].u = unpack_tc_fraction(data.read_u8());
				break;
			case vertex_op::binormal:
				a.binormals[i] = read_unit3(data);
				a.tc_fraction[i].v = unpack_tc_fraction(data.read_u8());
				break;
			case vertex_op::color:
				a.colors[i] = read_unit4(data);
				break;
			}
		}
		// Waits until all ops have run, because the tangent and binormal may come after the
		// texture coordinate in the record.
		if (a.texcoords && a.tc_fraction) {
			// Copied first, as add_tc_fraction changes the coordinate in place. Vertices are
			// visited in order, so tc_kept comes out ascending, which save relies on.
			const uv2f stored = a.texcoords[i];
			if (add_tc_fraction(a.texcoords[i], a.tc_fraction[i]))
				tc_kept.push_back({i, stored});
		}
	}
}

void xr_vbuf::shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep)
{
	vec3f* p = points.get();
	if (p)
		for_each_shifted(0, size_, keep, [p, &shift](uint64_t k) { p[k] += shift; });
}

void xr_vbuf::save(xr_writer& w) const
{
	const std::vector<vertex_op> ops = vertex_ops(declaration);
	if (ops.empty())
		return;
	// The tangent and binormal cases below use tc_fraction without testing it.
	assert(tc_fraction || !(tangents || binormals));
	const size_t stride = vertex_bytes(ops);
	block_writer out(w, stride);
	const vertex_arrays a = arrays_of(*this);
	const tc_kept_value* kept = tc_kept.data();
	const tc_kept_value* const kept_end = kept + tc_kept.size();
	for (uint64_t i = 0; i < size_; ++i) {
		uv2f tc;
		// Worked out before the ops run, since the coordinate may be written ahead of the tangent
		// and binormal that carry its fraction.
		if (a.texcoords) {
			tc = a.texcoords[i];
			if (a.tc_fraction) {
				// One forward walk serves the whole loop. With kept vertices 3 and 9, the pointer
				// matches at i = 3, moves on at i = 4 and then waits for i = 9.
				while (kept != kept_end && kept->vertex < i)
					++kept;
				const bool has_kept = kept != kept_end && kept->vertex == i;
				tc = stored_tc(tc, a.tc_fraction[i], has_kept ? &kept->stored : nullptr);
			}
		}
		out.begin_record(stride);
		// The ops must run in the same order as in load, as the order alone decides where each
		// field lies in the record.
		for (vertex_op op : ops) {
			switch (op) {
			case vertex_op::position:
				out.write_vec3f(a.points[i]);
				break;
			case vertex_op::normal:
				write_unit3(out, a.normals[i]);
				out.write_u8(a.normal_w[i]);
				break;
			case vertex_op::tc_float2:
				write_uv_f32(out, tc);
				break;
			case vertex_op::tc2_float2:
				write_uv_f32(out, a.texcoords2[i]);
				break;
			case vertex_op::tc_short2:
				write_uv_s16(out, tc, k_tc_steps);
				break;
			case vertex_op::tc2_short2:
				write_uv_s16(out, a.texcoords2[i], k_tc2_steps);
				break;
			case vertex_op::tc_short4:
				write_uv_s16(out, tc, k_tc_steps);
				write_uv_s16(out, a.texcoords2[i], k_tc2_steps);
				break;
			case vertex_op::tangent:
				write_unit3(out, a.tangents[i]);
				out.write_u8(pack_tc_fraction(a.tc_fraction[i].u));
				break;
			case vertex_op::binormal:
				write_unit3(out, a.binormals[i]);
				out.write_u8(pack_tc_fraction(a.tc_fraction[i].v));
				break;
			case vertex_op::color:
				write_unit4(out, a.colors[i]);
				break;
			}
		}
	}
	// Passes on the records still held in the block writer.
	out.flush();
}
