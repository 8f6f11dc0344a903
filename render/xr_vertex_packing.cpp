/*
 * Turns a stored vertex declaration into the two forms the vertex-buffer code works from: an
 * ordered list of operations giving the byte layout, and a bit mask of the arrays to hold. It also
 * reads and writes declarations and converts first-set texture coordinates between shorts,
 * fraction bytes and floats. On loading, add_tc_fraction reports where rounding loses the stored
 * value; on saving, stored_tc uses the value kept for that case, so unchanged coordinates return
 * bit for bit.
 */
#include "render/xr_vertex_packing.h"

#include <bit>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// Adding or taking away a zero fraction would turn -0 into +0 and quiet a signalling NaN; skipping
// it keeps such coordinates byte for byte.
void add_fraction(uv2f& t, const uv2f& f)
{
	if (f.u != 0)
		t.u += f.u;
	if (f.v != 0)
		t.v += f.v;
}

void remove_fraction(uv2f& t, const uv2f& f)
{
	if (f.u != 0)
		t.u -= f.u;
	if (f.v != 0)
		t.v -= f.v;
}

// Compares representations, not values: -0 differs from +0, and a NaN equals another with the same
// bits, which == would decide the other way.
bool same_bits(float a, float b)
{
	return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

float stored_value(float tc, float fraction, const float* kept)
{
	if (fraction == 0)
		return tc;
	// The kept value counts only while adding the fraction still gives tc exactly; once tc has
	// been edited, the plain subtraction below applies.
	if (kept && same_bits(*kept + fraction, tc))
		return *kept;
	return tc - fraction;
}

} // namespace

std::vector<vertex_op> vertex_ops(const vertex_declaration& decl)
{
	std::vector<vertex_op> ops;
	unsigned texcoord_sets = 0;
	for (const vertex_element& e : decl) {
		if (e.type == k_decl_end)
			break;
		switch (e.usage) {
		case k_usage_position:
			ops.push_back(vertex_op::position);
			break;
		case k_usage_normal:
			ops.push_back(vertex_op::normal);
			break;
		// The counter moves only for FLOAT2 and SHORT2, so FLOAT2 followed by SHORT2 gives
		// tc_float2, then tc2_short2. A third such element is again a second-set operation.
		case k_usage_texcoord:
			if (e.type == k_decl_float2)
				ops.push_back(++texcoord_sets == 1 ? vertex_op::tc_float2 : vertex_op::tc2_float2);
			else if (e.type == k_decl_short2)
				ops.push_back(++texcoord_sets == 1 ? vertex_op::tc_short2 : vertex_op::tc2_short2);
			else
				ops.push_back(vertex_op::tc_short4);
			break;
		case k_usage_tangent:
			ops.push_back(vertex_op::tangent);
			break;
		case k_usage_binormal:
			ops.push_back(vertex_op::binormal);
			break;
		case k_usage_color:
			ops.push_back(vertex_op::color);
			break;
		default:
			break;
		}
	}
	return ops;
}

// Position, normal and tc_short2 make 12 + 4 + 4 = 20 bytes.
size_t vertex_bytes(const std::vector<vertex_op>& ops)
{
	size_t bytes = 0;
	for (vertex_op op : ops)
		bytes += op_bytes(op);
	return bytes;
}

// Where the position starts in a record of ops; none when the vertices have no position.
std::optional<size_t> position_offset(const std::vector<vertex_op>& ops)
{
	// Sums the operations ahead of the position, so 0 is a real answer (position first) and
	// differs from none.
	size_t offset = 0;
	for (vertex_op op : ops) {
		if (op == vertex_op::position)
			return offset;
		offset += op_bytes(op);
	}
	return std::nullopt;
}

uint32_t declared_arrays(const vertex_declaration& decl)
{
	uint32_t arrays = 0;
	for (const vertex_element& e : decl) {
		if (e.type == k_decl_end)
			break;
		switch (e.usage) {
		case k_usage_position:
			check_at(e.type == k_decl_float3, geom_buf_site(130));
			// Tested before the bit is set, so a second position element is fatal instead of
			// silently sharing the array.
			check_at(!(arrays & da_points), geom_buf_site(131));
			arrays |= da_points;
			break;
		case k_usage_normal:
			check_at(e.type == k_decl_color, geom_buf_site(135));
			check_at(!(arrays & da_normals), geom_buf_site(136));
			arrays |= da_normals;
			break;
		case k_usage_texcoord:
			check_at(e.type == k_decl_float2 || e.type == k_decl_short2 || e.type == k_decl_short4, geom_buf_site(140));
			// One SHORT4 element calls for both coordinate sets at once.
			if (e.type == k_decl_short4)
				arrays |= da_tc_fraction | da_texcoords | da_texcoords2;
			else if (!(arrays & da_texcoords))
				arrays |= da_tc_fraction | da_texcoords;
			else
				arrays |= da_texcoords2;
			break;
		case k_usage_tangent:
			check_at(e.type == k_decl_color, geom_buf_site(149));
			arrays |= da_tangents;
			break;
		case k_usage_binormal:
			check_at(e.type == k_decl_color, geom_buf_site(153));
			arrays |= da_binormals;
			break;
		case k_usage_color:
			check_at(e.type == k_decl_color, geom_buf_site(157));
			check_at(!(arrays & da_colors), geom_buf_site(158));
			arrays |= da_colors;
			break;
		default:
			report_fatal_at(k_unexpected_code_path, geom_buf_site(162));
		}
	}
	// The fourth tangent and binormal bytes belong to the texture coordinates; without any there is
	// nowhere to keep them.
	check_at((arrays & da_tc_fraction) || !(arrays & (da_tangents | da_binormals)), geom_buf_site(167));
	return arrays;
}

float unpack_tc(int16_t raw)
{
	return unpack_steps(raw, k_tc_scale);
}

// 0.5 packs to 512. The short covers -32 up to just under 32; 32.0 gives 32768, which wraps to
// -32768.
int16_t pack_tc(float v)
{
	return pack_steps(v, k_tc_steps);
}

float unpack_tc_fraction(uint8_t b)
{
	const float step = 1.0f / 255.0f;
	const float t = step * float(b);
	return t * k_tc_scale;
}

// The added half rounds to the nearest byte: a fraction of 0.2 steps becomes about 51, then 51.5,
// and truncates to 51.
uint8_t pack_tc_fraction(float f)
{
	float t = f * k_tc_steps;
	t *= 255.0f;
	return uint8_t(truncate_to_int(double(t) + 0.5));
}

bool add_tc_fraction(uv2f& tc, const uv2f& fraction)
{
	const uv2f stored = tc;
	add_fraction(tc, fraction);
	// Tries the subtraction that saving would do. With 1e-12 stored and a fraction of 0.001, the
	// sum rounds to 0.001 and taking the fraction away leaves 0, so the result is true.
	uv2f back = tc;
	remove_fraction(back, fraction);
	return !same_bits(back.u, stored.u) || !same_bits(back.v, stored.v);
}

uv2f stored_tc(const uv2f& tc, const uv2f& fraction, const uv2f* kept)
{
	return {stored_value(tc.u, fraction.u, kept ? &kept->u : nullptr),
		stored_value(tc.v, fraction.v, kept ? &kept->v : nullptr)};
}

void read_declaration(xr_reader& r, vertex_declaration& declaration)
{
	declaration.clear();
	for (;;) {
		vertex_element e;
		e.stream = r.read_u16();
		e.offset = r.read_u16();
		e.type = r.read_u8();
		e.method = r.read_u8();
		e.usage = r.read_u8();
		e.usage_index = r.read_u8();
		// Pushed before the type is tested, so the terminator stays in the list and
		// write_declaration needs no special case for it.
		declaration.push_back(e);
		if (e.type == k_decl_end)
			break;
	}
}

void write_declaration(xr_writer& w, const vertex_declaration& declaration)
{
	for (const vertex_element& e : declaration) {
		w.write_u16(e.stream);
		w.write_u16(e.offset);
		w.write_u8(e.type);
		w.write_u8(e.method);
		w.write_u8(e.usage);
		w.write_u8(e.usage_index);
	}
}
