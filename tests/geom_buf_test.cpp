/*
 * Checks how vertex, index and sliding window buffers turn packed file bytes into arrays and back.
 * Most vertex tests build a declaration with `el` and `decl_of`, load bytes through a reader, look
 * at the decoded arrays and then require saving to give the same bytes again. The hard part is
 * texture coordinates, whose low-order fraction travels in the fourth byte of the tangent and
 * binormal, so rounding must be undone exactly. Later tests hold `xr_stored_vertices`, which keeps
 * the packed bytes, against a decoded `xr_vbuf` as the reference, and `xr_level_vbuf`, which holds
 * either form. Malformed input is covered by death tests that match the fatal report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_geom_buf.h"
#include "tests/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// These patterns stop after the colon, so they pin the unit that reports but not the line. The
// last test in the file pins lines for a few chosen checks.
const char* k_geom_buf_assert = "\\[bug\\] assertion failed at xr_geom_buf:";
const char* k_geom_buf_unexpected = "\\[bug\\] unexpected code path at xr_geom_buf:";
const char* k_reader_assert = "\\[bug\\] assertion failed at xr_reader:";

// Fields not set here keep their defaults. Elements are laid out in the order they are listed, so
// the tests give no offsets.
vertex_element el(uint8_t type, uint8_t usage, uint8_t usage_index = 0)
{
	vertex_element e;
	e.type = type;
	e.usage = usage;
	e.usage_index = usage_index;
	return e;
}

// Appends the end marker, so callers list only real elements. Building a declaration any other way
// means adding the marker by hand, as the layout test does.
vertex_declaration decl_of(std::initializer_list<vertex_element> elements)
{
	vertex_declaration d(elements);
	d.push_back(el(k_decl_end, 0));
	return d;
}

// The reader must end exactly at the last byte, which catches an element that takes too few bytes
// even when the decoded values look right. The buffer is returned after the reader is gone and so
// must not depend on it.
xr_vbuf load_vertices(const vertex_declaration& decl, uint32_t n, const bytes& data)
{
	xr_reader r(data.data(), data.size());
	xr_vbuf vb;
	vb.load(r, n, decl);
	EXPECT_TRUE(r.at_end());
	return vb;
}

// Needed where float equality misleads: -0 equals +0, and a NaN is not equal to itself.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The expected sum when the fraction is added, the value itself when not. Through a volatile, so
// the compiler cannot turn the choice into an addition of zero, which would quiet a signalling NaN.
float sum_if(bool add, float value, float fraction)
{
	if (!add)
		return value;
	volatile float sum = value + fraction;
	return sum;
}

// Bitwise, so that -0 and +0 or two NaNs are told apart.
#define EXPECT_FLOAT_BITS(a, b) EXPECT_EQ(bits(a), bits(b))

} // namespace

TEST(xr_vbuf, load_decodes_every_element_kind_and_save_restores_bytes)
{
	const vertex_declaration decl = decl_of({
		el(k_decl_float3, k_usage_position),
		el(k_decl_color, k_usage_normal),
		el(k_decl_short2, k_usage_texcoord),
		el(k_decl_color, k_usage_tangent),
		el(k_decl_color, k_usage_binormal),
		el(k_decl_color, k_usage_color),
		el(k_decl_float2, k_usage_texcoord, 1),
	});
	const bytes vertex = {
		0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x3f, // 1, -2, 0.5
		0xff, 0x00, 0x80, 0x7b, // normal, fourth byte raw
		0x00, 0x06, 0x00, 0xfe, // 1536, -512 steps of 1/1024
		0x10, 0x20, 0x30, 0xff, // tangent, u fraction 255
		0x40, 0x50, 0x60, 0x03, // binormal, v fraction 3: (1/255 in float) x 3, not 3/255
		0x00, 0xff, 0x01, 0xfe, // colour
		0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x80, 0xbf, // second set 0.25, -1
	};
	const xr_vbuf vb = load_vertices(decl, 1, vertex);

	EXPECT_EQ(vb.size(), 1u);
	EXPECT_TRUE(vb.owner());
	EXPECT_EQ(vb.signature(), k_vf_points | k_vf_normals | k_vf_texcoords | k_vf_texcoords2 | k_vf_colors);
	EXPECT_EQ(vb.points[0], (vec3f{1.0f, -2.0f, 0.5f}));
	// A colour byte maps 0 to -1 and 255 to 1. The byte 0x80 gives 128 * 2 / 255 - 1 = 1/255,
	// which is slightly above zero, so no byte decodes to exactly 0.
	EXPECT_EQ(vb.normals[0], (vec3f{1.0f, -1.0f, 0x1.0102p-8f}));
	EXPECT_EQ(vb.normal_w[0], 0x7b);
	EXPECT_EQ(vb.tangents[0], (vec3f{-0x1.bfbfcp-1f, -0x1.7f7f8p-1f, -0x1.3f3f3ep-1f}));
	EXPECT_EQ(vb.binormals[0], (vec3f{-0x1.fdfdfcp-2f, -0x1.7d7d7cp-2f, -0x1.f9f9fp-3f}));
	// A fraction byte counts 255ths of one 1/1024 step. Byte 255 is therefore a whole step, 2^-10,
	// and byte 3 is about 0.0000115.
	EXPECT_EQ(vb.tc_fraction[0], (uv2f{0x1p-10f, 0x1.818184p-17f}));
	// 1.5 + 1/1024: the fractions are added to the first set only.
	EXPECT_FLOAT_BITS(vb.texcoords[0].u, 0x1.804p+0f);
	EXPECT_FLOAT_BITS(vb.texcoords[0].v, -0x1.fffcfcp-2f);
	EXPECT_EQ(vb.texcoords2[0], (uv2f{0.25f, -1.0f}));
	EXPECT_EQ(vb.colors[0], (color4f{-1.0f, 1.0f, -0x1.fbfbfcp-1f, 0x1.fbfcp-1f}));
	EXPECT_EQ(vb.declaration, decl);

	// Saving has to take the fraction away again before packing: u is 1537/1024 in memory but must
	// go out as 1536, with the extra step back in the tangent's fourth byte.
	EXPECT_EQ(saved_bytes(vb), vertex);
}

// A SHORT2 scales differently by place: as the first set it counts 1/1024 steps, as the second
// 1/32768. The raw value 0x4000 is thus 0.5 in the second set, where the first would give 16.
// SHORT4 carries both sets at once, with the same two scales.
TEST(xr_vbuf, load_routes_texcoord_elements_by_type_and_place)
{
	struct layout_case {
		const char* name;
		std::vector<uint8_t> types;
		bytes vertex;
		uv2f texcoords, texcoords2;
		// False where two elements write the same set. In the last case the FLOAT2 replaces the
		// 1.5, -0.5 that the SHORT4 put in the first set, so the original bytes can no longer be
		// produced.
		bool saves_back = true;
	};
	const layout_case cases[] = {
		{"float2 float2", {k_decl_float2, k_decl_float2},
			{0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0x40},
			{0.25f, 0.5f}, {-1.0f, 2.0f}},
		{"short2 short2", {k_decl_short2, k_decl_short2}, {0x00, 0x06, 0x00, 0xfe, 0x00, 0x40, 0x00, 0x80},
			{1.5f, -0.5f}, {0.5f, -1.0f}},
		{"short4", {k_decl_short4}, {0x00, 0x06, 0x00, 0xfe, 0x00, 0x40, 0x00, 0x80}, {1.5f, -0.5f}, {0.5f, -1.0f}},
		{"float2 short2", {k_decl_float2, k_decl_short2},
			{0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x40, 0x03, 0x00}, {0.25f, 0.5f},
			{0.5f, 0x1.8p-14f}},
		{"short2 float2", {k_decl_short2, k_decl_float2},
			{0x00, 0x04, 0xff, 0xff, 0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0x40}, {1.0f, -0x1p-10f},
			{-1.0f, 2.0f}},
		// SHORT4 leaves the set counter alone, so the FLOAT2 after it is the first set again.
		{"short4 float2", {k_decl_short4, k_decl_float2},
			{0x00, 0x06, 0x00, 0xfe, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x00, 0x3f},
			{0.25f, 0.5f}, {0.5f, -1.0f}, false},
	};
	for (const layout_case& c : cases) {
		SCOPED_TRACE(c.name);
		vertex_declaration decl;
		for (uint8_t type : c.types)
			decl.push_back(el(type, k_usage_texcoord));
		decl.push_back(el(k_decl_end, 0));
		const xr_vbuf vb = load_vertices(decl, 1, c.vertex);
		EXPECT_EQ(vb.signature(), k_vf_texcoords | k_vf_texcoords2);
		EXPECT_EQ(vb.texcoords[0], c.texcoords);
		EXPECT_EQ(vb.texcoords2[0], c.texcoords2);
		// The fraction array exists even without a tangent or binormal, but holds zeros.
		EXPECT_EQ(vb.tc_fraction[0], (uv2f{}));
		if (c.saves_back) {
			EXPECT_EQ(saved_bytes(vb), c.vertex);
		}
	}
}

TEST(xr_vbuf, load_and_save_keep_negative_zero_texcoords_without_fraction)
{
	// With no tangent or binormal the fraction is zero. Adding it anyway would turn -0 into +0 and
	// quiet the signalling NaN, and the saved bytes would differ from the loaded ones.
	const vertex_declaration decl = decl_of({el(k_decl_float2, k_usage_texcoord)});
	const bytes vertex = {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x80, 0x7f}; // -0, a signalling NaN
	const xr_vbuf vb = load_vertices(decl, 1, vertex);
	EXPECT_FLOAT_BITS(vb.texcoords[0].u, -0.0f);
	EXPECT_EQ(saved_bytes(vb), vertex);
}

TEST(xr_vbuf, fraction_arithmetic_gives_back_every_short2_coordinate_with_every_fourth_fraction_byte)
{
	float fractions[256];
	// First shows that the 256 fraction bytes survive unpacking and packing on their own, so a
	// failure further down points to the sum with the coordinate.
	for (unsigned b = 0; b < 256; ++b) {
		fractions[b] = unpack_tc_fraction(uint8_t(b));
		EXPECT_EQ(pack_tc_fraction(fractions[b]), b);
	}
	size_t kept = 0, wrong = 0;
	std::string first_wrong;
	// The counter is wider than the coordinate because a 16-bit one could never exceed INT16_MAX
	// and the loop would not end. Pairing raw with its complement runs v through the same range
	// backwards, so u and v take different values in one pass.
	for (int32_t raw = INT16_MIN; raw <= INT16_MAX; ++raw) {
		const int16_t u_raw = int16_t(raw), v_raw = int16_t(~raw);
		const uv2f stored = {unpack_tc(u_raw), unpack_tc(v_raw)};
		// Loaded: steps of 1/1024 plus the fraction, in 32-bit float.
		const float u_steps = float(u_raw) * 0x1p-10f, v_steps = float(v_raw) * 0x1p-10f;
		for (unsigned k = 0; k < 64; ++k) {
			// The offset walks with the raw value, so every byte meets a quarter of the raw values.
			const unsigned u_byte = 4 * k + unsigned(raw & 3), v_byte = 255 - u_byte;
			// The byte for u stays within 0 to 255, since 4 * 63 + 3 = 255, and so does its mirror
			// for v. For raw value 5 the offset is 1, which gives the u bytes 1, 5, 9 and so on up
			// to 253.
			const uv2f fraction = {fractions[u_byte], fractions[v_byte]};
			uv2f tc = stored;
			// The result tells whether the sum lost information, so that the original must be
			// remembered. `stored_tc` gets the original only in that case; with null it has to
			// recover the coordinate from the sum and the fraction alone.
			const bool keep = add_tc_fraction(tc, fraction);
			kept += keep;
			const uv2f back = stored_tc(tc, fraction, keep ? &stored : nullptr);
			const bool exact = bits(tc.u) == bits(u_steps + fraction.u) && bits(tc.v) == bits(v_steps + fraction.v) &&
				pack_tc(back.u) == u_raw && pack_tc(back.v) == v_raw;
			// The loops make 65536 * 64, about 4.2 million, checks. Counting failures and noting
			// only the first keeps the test fast and its output readable. The count goes up only
			// for an inexact result, because the left side is tested first.
			if (!exact && wrong++ == 0)
				first_wrong = "raw " + std::to_string(raw) + ", byte " + std::to_string(u_byte);
		}
	}
	EXPECT_EQ(wrong, 0u) << "first at " << first_wrong;
	// Positive powers of two steps: taking the fraction away from the rounded sum alone falls short.
	EXPECT_GT(kept, 0u);
}

TEST(xr_vbuf, fraction_arithmetic_gives_back_float2_coordinates_around_powers_of_two)
{
	// Values where plain arithmetic loses something: both zeros, infinities, a signalling and a
	// quiet NaN, the smallest denormal and the largest finite float.
	std::vector<float> values = {-0.0f, 0.0f, INFINITY, -INFINITY, std::bit_cast<float>(0x7f800001u),
		std::bit_cast<float>(0xffc00000u), 0x1p-149f, FLT_MAX};
	for (int exponent = -12; exponent <= 4; ++exponent) {
		for (float sign : {1.0f, -1.0f}) {
			// Neighbouring floats have neighbouring bit patterns, so adding -32 to 32 to the bits
			// visits 65 adjacent values around the power of two. The spacing of floats changes
			// there, which is where a sum is likely to round.
			const uint32_t edge = bits(sign * std::ldexp(1.0f, exponent));
			for (int d = -32; d <= 32; ++d)
				values.push_back(std::bit_cast<float>(uint32_t(int64_t(edge) + d)));
		}
	}
	size_t kept = 0, wrong = 0;
	for (size_t i = 0; i < values.size(); ++i) {
		// Taking v from the far end of the list pairs unlike values, so a mix-up of the two
		// components would show.
		const uv2f stored = {values[i], values[values.size() - 1 - i]};
		for (unsigned k = 0; k < 64; ++k) {
			const uint8_t u_byte = uint8_t(4 * k + i % 4), v_byte = uint8_t(255 - u_byte);
			const uv2f fraction = {unpack_tc_fraction(u_byte), unpack_tc_fraction(v_byte)};
			uv2f tc = stored;
			const bool keep = add_tc_fraction(tc, fraction);
			kept += keep;
			const uv2f back = stored_tc(tc, fraction, keep ? &stored : nullptr);
			// A zero fraction is not added, so -0 and signalling NaNs load as stored.
			const float u_sum = sum_if(u_byte != 0, stored.u, fraction.u);
			const float v_sum = sum_if(v_byte != 0, stored.v, fraction.v);
			const bool exact = bits(tc.u) == bits(u_sum) && bits(tc.v) == bits(v_sum) &&
				bits(back.u) == bits(stored.u) && bits(back.v) == bits(stored.v);
			// Hexadecimal output gives the failing coordinate exactly; a decimal print would hide
			// differences in the last bits.
			if (!exact && wrong++ == 0)
				ADD_FAILURE() << "first at " << std::hexfloat << stored.u << ", byte " << int(u_byte);
		}
	}
	EXPECT_EQ(wrong, 0u);
	EXPECT_GT(kept, 0u);
}

TEST(xr_vbuf, save_restores_kept_coordinates_unless_changed)
{
	const vertex_declaration decl = decl_of({
		el(k_decl_short2, k_usage_texcoord),
		el(k_decl_color, k_usage_tangent),
		el(k_decl_color, k_usage_binormal),
	});
	// One step and 1024 steps, with fraction bytes whose sums round: both come back only if kept.
	const bytes vertex = {0x01, 0x00, 0x00, 0x04, 0x10, 0x20, 0x30, 0x60, 0x40, 0x50, 0x60, 0x02};
	// The fourth byte of the tangent, 0x60, belongs to u, and that of the binormal, 0x02, belongs
	// to v.
	xr_vbuf vb = load_vertices(decl, 1, vertex);
	EXPECT_FLOAT_BITS(vb.texcoords[0].u, 0x1p-10f + unpack_tc_fraction(0x60));
	EXPECT_FLOAT_BITS(vb.texcoords[0].v, 1.0f + unpack_tc_fraction(0x02));
	// The kept list is sparse: an entry names the vertex and holds both original coordinates.
	// Copies must carry it along, or the copy saved below would produce different bytes.
	EXPECT_EQ(vb.tc_kept, (std::vector<tc_kept_value>{{0, {0x1p-10f, 1.0f}}}));
	EXPECT_EQ(saved_bytes(vb), vertex);
	EXPECT_EQ(saved_bytes(xr_vbuf(vb)), vertex);

	// An edited coordinate is saved from its new value; the other one is still restored.
	vb.texcoords[0].u = 3.0f;
	bytes edited = vertex;
	// 3.0 is 3072 steps and the fraction 0x60 takes away 96/255, about 0.38. That leaves 3071.62,
	// which truncates to 3071 or 0x0bff. A kept value is thus used only for a component that has
	// not been changed since loading.
	edited[0] = 0xff; // 3071: 3 less the fraction, truncated
	edited[1] = 0x0b;
	EXPECT_EQ(saved_bytes(vb), edited);
}

TEST(xr_vbuf, load_and_save_round_trip_every_packed_byte)
{
	const vertex_declaration decl = decl_of({
		el(k_decl_color, k_usage_normal),
		el(k_decl_short2, k_usage_texcoord),
		el(k_decl_color, k_usage_tangent),
		el(k_decl_color, k_usage_binormal),
		el(k_decl_color, k_usage_color),
	});
	bytes data;
	for (unsigned b = 0; b < 256; ++b) {
		const uint8_t x = uint8_t(b), y = uint8_t(255 - b);
		// A vertex takes 20 bytes. The coordinates stay at 3 and -3 steps, while the fourth byte
		// of the tangent is b and that of the binormal 255 - b, so both fractions run through the
		// whole byte range.
		const bytes vertex = {x, y, x, y, 0x03, 0x00, 0xfd, 0xff, y, x, y, x, x, y, x, y, x, y, x, y};
		data.insert(data.end(), vertex.begin(), vertex.end());
	}
	const xr_vbuf vb = load_vertices(decl, 256, data);
	EXPECT_EQ(vb.colors[255].x, 1.0f);
	EXPECT_EQ(vb.colors[0].x, -1.0f);
	EXPECT_EQ(saved_bytes(vb), data);
}

TEST(xr_vbuf, save_packs_values_with_single_precision_product_and_truncation)
{
	struct pack_case {
		float value;
		uint8_t byte;
	};
	// q(v) = low byte of trunc(float((v + 1) * 255 * 0.5) + double 0.5).
	const pack_case cases[] = {
		{0.0f, 128},
		{-1.0f, 0},
		{1.0f, 255},
		{0.5f, 191},
		{0x1.0100fep-1f, 192}, // 191.5 only as a 32-bit product
		{0x1.010004p+16f, 1}, // 8388609 + 0.5 is exact only in 64 bits
		{2.0f, 127}, // 383: the low 8 bits
		{-1.5f, 193}, // -63.25 truncates toward zero
		{-2.0f, 129},
		{1e30f, 0}, // outside the integer range
	};
	// A buffer made by `create` has its arrays but was never loaded, so saving works from the
	// values assigned here alone.
	xr_vbuf vb;
	vb.create(decl_of({el(k_decl_color, k_usage_color)}), std::size(cases));
	bytes expected;
	for (size_t i = 0; i < std::size(cases); ++i) {
		const float v = cases[i].value;
		// The same value goes into the four channels, so they must all pack to the same byte.
		vb.colors[i] = {v, v, v, v};
		expected.insert(expected.end(), 4, cases[i].byte);
	}
	EXPECT_EQ(saved_bytes(vb), expected);
}

TEST(xr_vbuf, save_truncates_texcoords_toward_zero_and_packs_fractions)
{
	xr_vbuf vb;
	vb.create(decl_of({
		el(k_decl_short2, k_usage_texcoord),
		el(k_decl_short2, k_usage_texcoord),
		el(k_decl_color, k_usage_tangent),
	}), 2);
	// In steps, -0.0009 * 1024 is -0.92 and becomes 0, while 1.99999 * 1024 is 2047.98 and becomes
	// 2047. Rounding down would give -1 for the former, rounding to nearest 2048 for the latter.
	vb.texcoords[0] = {-0.0009f, 1.99999f};
	vb.texcoords2[0] = {-0.00001f, 0.99999f};
	vb.tangents[0] = {};
	vb.tc_fraction[0] = {};
	// Stored coordinates are full precision: saving takes the fraction away first.
	vb.tc_fraction[1] = {0x1.010102p-19f, 0}; // 0.5 once scaled to a byte
	// 40 * 1024 = 40960 does not fit a signed 16-bit value. Only the low 16 bits, 0xa000, are
	// stored, so such a coordinate does not survive a reload.
	vb.texcoords[1] = {40.0f + vb.tc_fraction[1].u, -1.5f};
	vb.texcoords2[1] = {-1.0f, 0};
	vb.tangents[1] = {1.0f, -1.0f, 0.0f};
	const bytes expected = {
		0x00, 0x00, 0xff, 0x07, // 0 and 2047
		0x00, 0x00, 0xff, 0x7f, // 0 and 32767
		0x80, 0x80, 0x80, 0x00,
		0x00, 0xa0, 0x00, 0xfa, // 40960 wraps to -24576; -1536
		0x00, 0x80, 0x00, 0x00, // -32768, 0
		0xff, 0x00, 0x80, 0x01, // fraction byte trunc(0.5 + 0.5)
	};
	EXPECT_EQ(saved_bytes(vb), expected);
}

TEST(xr_vbuf, load_rejects_declarations_outside_the_format)
{
	struct bad_case {
		const char* name;
		vertex_declaration decl;
		const char* fatal;
	};
	// In the tangent case a valid texcoord comes first, so that the tangent's type is the only
	// thing out of place. The binormal case leaves the texcoord out, since its fraction then has
	// no coordinate to go to.
	const bad_case cases[] = {
		{"unknown usage", decl_of({el(k_decl_float3, 1)}), k_geom_buf_unexpected},
		{"position of float2", decl_of({el(k_decl_float2, k_usage_position)}), k_geom_buf_assert},
		{"normal of float3", decl_of({el(k_decl_float3, k_usage_normal)}), k_geom_buf_assert},
		{"texcoord of float3", decl_of({el(k_decl_float3, k_usage_texcoord)}), k_geom_buf_assert},
		{"tangent of short2", decl_of({el(k_decl_float2, k_usage_texcoord), el(k_decl_short2, k_usage_tangent)}),
			k_geom_buf_assert},
		{"colour of float2", decl_of({el(k_decl_float2, k_usage_color)}), k_geom_buf_assert},
		{"two positions", decl_of({el(k_decl_float3, k_usage_position), el(k_decl_float3, k_usage_position)}),
			k_geom_buf_assert},
		{"two normals", decl_of({el(k_decl_color, k_usage_normal), el(k_decl_color, k_usage_normal)}),
			k_geom_buf_assert},
		{"two colours", decl_of({el(k_decl_color, k_usage_color), el(k_decl_color, k_usage_color)}),
			k_geom_buf_assert},
		{"binormal without texcoords", decl_of({el(k_decl_color, k_usage_binormal)}), k_geom_buf_assert},
	};
	// 64 bytes are more than one vertex of these declarations needs, so a shortage of data cannot
	// be what stops the load.
	const bytes data(64, 0);
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_DEATH(load_vertices(c.decl, 1, data), c.fatal);
	}
}

TEST(xr_vbuf, load_checks_vertex_count_against_bytes_before_allocating)
{
	const vertex_declaration decl = decl_of({el(k_decl_float3, k_usage_position), el(k_decl_color, k_usage_color)});
	// A vertex takes 12 + 4 bytes and three need 48, so 47 is one byte short. The second count
	// would need almost 64 GiB, so it has to be refused by comparing sizes, before memory is
	// requested.
	const bytes data(16 * 3 - 1, 0);
	EXPECT_DEATH(load_vertices(decl, 3, data), k_reader_assert);
	EXPECT_DEATH(load_vertices(decl, 0xffffffffu, data), k_reader_assert);
}

TEST(xr_vbuf, copy_owns_its_arrays_and_keeps_declaration)
{
	xr_vbuf vb;
	vb.create(decl_of({el(k_decl_float3, k_usage_position), el(k_decl_short2, k_usage_texcoord)}), 2);
	vb.points[1] = {1, 2, 3};
	vb.texcoords[1] = {0.5f, 0.25f};
	xr_vbuf copy(vb);
	// Changing the source after the copy shows that the two do not share arrays.
	vb.points[1].x = 9;
	EXPECT_EQ(copy.size(), 2u);
	EXPECT_EQ(copy.declaration, vb.declaration);
	EXPECT_EQ(copy.points[1], (vec3f{1, 2, 3}));
	EXPECT_EQ(copy.texcoords[1], (uv2f{0.5f, 0.25f}));
	EXPECT_NE(copy.tc_fraction.get(), nullptr);
	EXPECT_FALSE(copy.normals);
	EXPECT_EQ(copy.signature(), vb.signature());
}

TEST(xr_vbuf, load_ogf_fills_influences_by_vertex_format)
{
	struct ogf_case {
		const char* name;
		uint32_t format;
		std::vector<uint16_t> bones;
		std::vector<float> weights;
		std::vector<finfluence> expected;
	};
	const ogf_case cases[] = {
		{"plain", k_ogf_vertex_normal, {}, {}, {}},
		{"rigid", k_ogf_vertex_1link_alt, {7}, {}, {{7, 1.0f}}},
		{"two links in bone order", k_ogf_vertex_2link, {9, 4}, {0.25f}, {{4, 0.25f}, {9, 0.75f}}},
		{"two links of one bone", k_ogf_vertex_2link_alt, {5, 5}, {0.25f}, {{5, 1.0f}}},
		{"three links", k_ogf_vertex_3link, {3, 1, 2}, {0.5f, 0.25f}, {{1, 0.25f}, {2, 0.25f}, {3, 0.5f}}},
		{"four links with a repeated bone", k_ogf_vertex_4link, {6, 2, 6, 8}, {0.375f, 0.125f, 0.25f},
			{{2, 0.125f}, {8, 0.25f}, {6, 0.375f}}},
	};
	for (const ogf_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_memory_writer w;
		// The one-link format stores its bone last, as 32 bits, while the others begin with 16-bit
		// bones. The test therefore has to write the bones in two different places.
		const bool rigid = c.format == k_ogf_vertex_1link_alt;
		if (!rigid) {
			for (uint16_t bone : c.bones)
				w.write_u16(bone);
		}
		w.write_vec3f({1, 2, 3});
		w.write_vec3f({0, 1, 0});
		if (c.format != k_ogf_vertex_normal) {
			// Six floats lie between the normal and the weights in the formats with links. Their
			// value is not checked directly, but a loader that skipped the wrong number would read
			// a 7 as a weight or coordinate.
			for (int k = 0; k < 6; ++k)
				w.write_f32(7.0f);
		}
		for (float weight : c.weights)
			w.write_f32(weight);
		w.write_f32(0.5f);
		w.write_f32(0.75f);
		if (rigid)
			w.write_u32(c.bones[0]);
		xr_reader r(w.data(), w.size());
		xr_vbuf vb;
		vb.load_ogf(r, c.format, 1);
		EXPECT_TRUE(r.at_end());
		EXPECT_EQ(vb.points[0], (vec3f{1, 2, 3}));
		EXPECT_EQ(vb.normals[0], (vec3f{0, 1, 0}));
		EXPECT_EQ(vb.texcoords[0], (uv2f{0.5f, 0.75f}));
		if (c.expected.empty()) {
			// The plain format has no influence array at all, so the loop must go on before the
			// array is indexed.
			EXPECT_FALSE(vb.influences);
			continue;
		}
		const vertex_influences& inf = vb.influences[0];
		// Only the first `count` pairs are meaningful, so the comparison stops there.
		EXPECT_EQ(std::vector<finfluence>(inf.pairs.begin(), inf.pairs.begin() + inf.count), c.expected);
	}
	const bytes data(64, 0);
	xr_reader r(data.data(), data.size());
	xr_vbuf vb;
	EXPECT_DEATH(vb.load_ogf(r, 5, 1), "unknown ogf v4 vertex format 0x00000005.*unexpected code path at xr_geom_buf:");
}

TEST(xr_ibuf, load_accepts_only_nonzero_multiples_of_three)
{
	xr_memory_writer w;
	for (uint16_t v : {7, 0, 65535, 1})
		w.write_u16(v);
	xr_reader r(w.data(), w.size());
	xr_ibuf ib;
	ib.load(r, 3);
	EXPECT_EQ(ib.size(), 3u);
	EXPECT_EQ(std::vector<uint16_t>(ib.indices(), ib.indices() + 3), (std::vector<uint16_t>{7, 0, 65535}));
	xr_memory_writer out;
	save_ibuf(out, ib);
	// Saving writes the index count as 32 bits in front of the 16-bit indices. `load` does not
	// read that count itself; its caller passes it in.
	EXPECT_EQ(out.buffer(), (bytes{3, 0, 0, 0, 7, 0, 0, 0, 0xff, 0xff}));

	for (uint32_t n : {0u, 4u}) {
		xr_reader again(w.data(), w.size());
		EXPECT_DEATH(ib.load(again, n), k_geom_buf_assert);
	}
	xr_reader short_range(w.data(), w.size());
	// 0xfffffffc is a multiple of three, so it passes the check on the count and has to be caught
	// by the reader, which holds only eight bytes.
	EXPECT_DEATH(ib.load(short_range, 0xfffffffcu), k_reader_assert);
}

TEST(xr_ibuf, view_shares_indices_within_range_only)
{
	xr_ibuf ib;
	ib.create(6);
	for (uint16_t i = 0; i < 6; ++i)
		ib.indices()[i] = uint16_t(10 + i);
	xr_ibuf view;
	view.view(ib, 3, 3);
	EXPECT_FALSE(view.owner());
	EXPECT_EQ(view.size(), 3u);
	EXPECT_EQ(view.indices(), ib.indices() + 3);
	// Copying a view makes an owner with its own indices, so the copy no longer depends on the
	// buffer that was viewed.
	const xr_ibuf copy(view);
	EXPECT_TRUE(copy.owner());
	EXPECT_NE(copy.indices(), view.indices());
	EXPECT_EQ(std::vector<uint16_t>(copy.indices(), copy.indices() + 3), (std::vector<uint16_t>{13, 14, 15}));
	// An empty view right at the end is allowed, since 6 + 0 does not go past 6.
	view.view(ib, 6, 0);
	EXPECT_EQ(view.size(), 0u);
	EXPECT_DEATH(view.view(ib, 4, 3), k_geom_buf_assert);
	// 1 + UINT64_MAX wraps to 0. A range check that simply adds start and length would accept
	// this.
	EXPECT_DEATH(view.view(ib, 1, UINT64_MAX), k_geom_buf_assert);
}

TEST(xr_swibuf, load_save_round_trip_and_copy_drops_reserved)
{
	const bytes stored = {
		1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, // reserved
		2, 0, 0, 0, // records
		0x30, 0, 0, 0, 5, 0, 0xaa, 0xbb,
		0x00, 0, 0, 0x01, 0xff, 0xff, 1, 0,
	};
	xr_reader r(stored.data(), stored.size());
	xr_swibuf swi;
	swi.load(r);
	EXPECT_EQ(swi.size(), 2u);
	EXPECT_EQ(swi.reserved, (std::array<uint32_t, 4>{1, 2, 3, 4}));
	// Records take eight bytes, one 32-bit and two 16-bit values in little-endian order, so the
	// last bytes 0xaa, 0xbb read as 0xbbaa.
	EXPECT_EQ(swi.records[0], (swi_record{0x30, 5, 0xbbaa}));
	EXPECT_EQ(swi.records[1], (swi_record{0x01000000, 0xffff, 1}));
	xr_memory_writer w;
	swi.save(w);
	EXPECT_EQ(w.buffer(), stored);

	xr_swibuf copy(swi);
	// The reserved words belong to the loaded file: saving writes them back, but a copy starts
	// with zeros. Construction and assignment are checked separately because either could get this
	// wrong alone.
	EXPECT_EQ(copy.reserved, (std::array<uint32_t, 4>{}));
	EXPECT_EQ(copy.records[1], swi.records[1]);
	xr_swibuf assigned;
	assigned = swi;
	EXPECT_EQ(assigned.reserved, (std::array<uint32_t, 4>{}));
	EXPECT_EQ(assigned.size(), 2u);

	// Keeps the 16 reserved bytes and the 4-byte count, then clears the count's low byte, so 2
	// records become 0.
	bytes empty(stored.begin(), stored.begin() + 20);
	empty[16] = 0;
	xr_reader no_records(empty.data(), empty.size());
	EXPECT_DEATH(swi.load(no_records), k_geom_buf_assert);
}

namespace {

enum class stored_as { copy, view };

// A view is read from a reader that owns its bytes and is gone when this returns, so the buffer
// works from what the reader's keeper holds.
xr_stored_vertices load_stored_vertices(const vertex_declaration& decl, uint32_t n, const bytes& data,
	stored_as form = stored_as::copy)
{
	xr_reader plain(data.data(), data.size());
	xr_temp_reader owning(data);
	xr_reader& r = form == stored_as::view ? static_cast<xr_reader&>(owning) : plain;
	xr_stored_vertices vb;
	// The form is not passed to `load`; the kind of reader decides whether bytes are copied or
	// viewed.
	vb.load(r, n, decl);
	EXPECT_TRUE(r.at_end());
	return vb;
}

// Vertex k of four: normal bytes, position, colour. The position is not first, so its offset counts.
const vertex_declaration k_normal_position_color =
	decl_of({el(k_decl_color, k_usage_normal), el(k_decl_float3, k_usage_position), el(k_decl_color, k_usage_color)});

// Produces 20 bytes per vertex: normal at 0, position at 4, colour at 16. The tag gives vertices
// in one call different neighbours around the position: the first has normal bytes 1, 2, 3, 4 and
// colour byte 0xf1, the second 5, 6, 7, 8 and 0xf5. A write that strays from the position
// therefore shows.
bytes normal_position_color_vertices(std::initializer_list<vec3f> positions)
{
	bytes data;
	uint8_t tag = 1;
	for (const vec3f& p : positions) {
		data.insert(data.end(), {tag, uint8_t(tag + 1), uint8_t(tag + 2), uint8_t(tag + 3)});
		for (float f : {p.x, p.y, p.z}) {
			const uint32_t b = bits(f);
			data.insert(data.end(), {uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)});
		}
		data.insert(data.end(), {uint8_t(0xf0 | tag), 0x7f, 0x80, 0x00});
		tag += 4;
	}
	return data;
}

} // namespace

TEST(xr_stored_vertices, load_keeps_vertex_bytes_and_decodes_as_xr_vbuf_load_does)
{
	struct stored_case {
		const char* name;
		vertex_declaration decl;
		uint32_t n;
		bytes data;
	};
	bytes every_byte;
	for (unsigned b = 0; b < 256; ++b) {
		const uint8_t x = uint8_t(b), y = uint8_t(255 - b);
		every_byte.insert(every_byte.end(), {x, y, x, y, 0x03, 0x00, 0xfd, 0xff, y, x, y, x, x, y, x, y, x, y, x, y});
	}
	const stored_case cases[] = {
		{"every packed byte",
			decl_of({el(k_decl_color, k_usage_normal), el(k_decl_short2, k_usage_texcoord),
				el(k_decl_color, k_usage_tangent), el(k_decl_color, k_usage_binormal), el(k_decl_color, k_usage_color)}),
			256, every_byte},
		{"position after normal", k_normal_position_color, 3,
			normal_position_color_vertices({{1, -0.0f, 2}, {std::bit_cast<float>(0x7f800001u), 3, 4}, {5, 6, 1e-45f}})},
		{"short4 texcoords", decl_of({el(k_decl_float3, k_usage_position), el(k_decl_short4, k_usage_texcoord)}), 1,
			{0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 1, 2, 3, 4, 5, 6, 7, 8}},
		{"no vertices", k_normal_position_color, 0, {}},
	};
	for (const stored_case& c : cases)
	for (stored_as form : {stored_as::copy, stored_as::view}) {
		SCOPED_TRACE(std::string(c.name) + (form == stored_as::view ? ", viewed" : ", copied"));
		// The decoded buffer serves as the reference, built from the same bytes by the code the
		// earlier tests cover.
		const xr_vbuf decoded = load_vertices(c.decl, c.n, c.data);
		xr_stored_vertices stored = load_stored_vertices(c.decl, c.n, c.data, form);
		EXPECT_EQ(stored.size(), c.n);
		EXPECT_EQ(stored.declaration(), c.decl);
		EXPECT_EQ(saved_bytes(stored), c.data);
		const xr_stored_vertices copy(stored);
		EXPECT_EQ(saved_bytes(copy), c.data);

		xr_vbuf from_stored = stored.decode();
		EXPECT_EQ(from_stored.size(), c.n);
		EXPECT_EQ(from_stored.declaration, c.decl);
		EXPECT_EQ(from_stored.signature(), decoded.signature());
		EXPECT_EQ(from_stored.tc_kept, decoded.tc_kept);
		// Compares bits because one position is a NaN. The loop also stops when the declaration
		// has no position and the points array is absent.
		for (uint32_t k = 0; k < c.n && decoded.points; ++k)
			EXPECT_EQ(bits(from_stored.points[k].y), bits(decoded.points[k].y)) << "vertex " << k;
		EXPECT_EQ(saved_bytes(from_stored), c.data);
		// Decoding leaves the stored form's bytes as they were.
		EXPECT_EQ(saved_bytes(stored), c.data);
		from_stored.clear();
		EXPECT_TRUE(saved_bytes(from_stored).empty());
	}
}

TEST(xr_stored_vertices, shift_points_gives_the_bytes_of_a_decoded_shift)
{
	// -0 plus a zero component becomes +0, a signalling NaN is quieted, a tiny value rounds away: in
	// both forms alike.
	const bytes data = normal_position_color_vertices({{1, -0.0f, 2}, {std::bit_cast<float>(0x7f800001u), -0.0f, 1e-45f},
		{0.1f, 3e38f, -7}, {-1.5f, 16777216.0f, 0.3f}});
	const std::unordered_set<uint32_t> keep_second = {1};
	const std::unordered_set<uint32_t> keep_none;
	struct shift_case {
		const char* name;
		vec3f shift;
		const std::unordered_set<uint32_t>* keep;
	};
	const shift_case cases[] = {
		{"all moved", {42, 0, -0.5f}, nullptr},
		{"second kept", {1.25f, 3e38f, 1}, &keep_second},
		{"empty keep set", {-7, 0.1f, 0}, &keep_none},
	};
	for (const shift_case& c : cases)
	for (stored_as form : {stored_as::copy, stored_as::view}) {
		SCOPED_TRACE(std::string(c.name) + (form == stored_as::view ? ", viewed" : ", copied"));
		xr_vbuf decoded = load_vertices(k_normal_position_color, 4, data);
		xr_stored_vertices stored = load_stored_vertices(k_normal_position_color, 4, data, form);
		// A null keep set moves all vertices and so does an empty one; otherwise the listed
		// indices stay put. In the second case 3e38 + 3e38 overflows to infinity, and both forms
		// must write the same bytes for that too.
		decoded.shift_points(c.shift, c.keep);
		stored.shift_points(c.shift, c.keep);
		const bytes moved = saved_bytes(stored);
		EXPECT_EQ(moved, saved_bytes(decoded));
		ASSERT_EQ(moved.size(), data.size());
		for (size_t k = 0; k < 4; ++k) {
			const size_t record = k * 20;
			// Only the twelve position bytes of a moved vertex differ from what was loaded.
			EXPECT_TRUE(std::equal(data.begin() + record, data.begin() + record + 4, moved.begin() + record));
			EXPECT_TRUE(std::equal(data.begin() + record + 16, data.begin() + record + 20, moved.begin() + record + 16));
			if (c.keep == &keep_second && k == 1) {
				EXPECT_TRUE(std::equal(data.begin() + record, data.begin() + record + 20, moved.begin() + record));
			}
		}
		// Guards against a shift that does nothing, which would pass the comparison of the two
		// forms.
		EXPECT_NE(moved, data);
	}
}

TEST(xr_stored_vertices, a_viewed_buffer_shifted_gives_the_bytes_of_decoded_arrays_however_it_goes_out)
{
	// Enough vertices for several blocks of saving, positions of every size and sign.
	std::vector<vec3f> positions;
	uint32_t state = 12345;
	auto next = [&state] { return state = state * 1664525u + 1013904223u; };
	// The mask clears the top and the bottom exponent bit, so the y values stay below 1 in size
	// and are never infinite or NaN. The sign bit remains, so both signs occur.
	for (int k = 0; k < 10000; ++k)
		positions.push_back({float(int32_t(next())) / 65536.0f, std::bit_cast<float>(next() & 0xbf7fffffu), -0.0f});
	bytes data;
	for (size_t k = 0; k < positions.size(); ++k) {
		const bytes one = normal_position_color_vertices({positions[k]});
		data.insert(data.end(), one.begin(), one.end());
	}
	const uint32_t n = uint32_t(positions.size());
	// Holds the first and last vertex and the two on either side of index 4096, so that kept
	// vertices also sit at the edges of the range.
	const std::unordered_set<uint32_t> keep = {0, 4095, 4096, 9999};
	const vec3f first_shift{42, 0.1f, 0}, second_shift{-0.5f, 7, 3e-39f};

	auto saved = [](const auto& vb, bool reserved) {
		xr_memory_writer w;
		// Reserving changes only the room the writer has at the start, 20 bytes a vertex. The
		// saved bytes must not depend on it.
		if (reserved)
			w.reserve(size_t(vb.size()) * 20);
		vb.save(w);
		return w.buffer();
	};
	xr_vbuf once = load_vertices(k_normal_position_color, n, data);
	once.shift_points(first_shift, &keep);
	const bytes shifted_once = saved(once, false);
	xr_vbuf twice = load_vertices(k_normal_position_color, n, data);
	twice.shift_points(first_shift, &keep);
	twice.shift_points(second_shift, nullptr);
	const bytes shifted_twice = saved(twice, false);
	ASSERT_NE(shifted_once, data);

	xr_stored_vertices viewed = load_stored_vertices(k_normal_position_color, n, data, stored_as::view);
	viewed.shift_points(first_shift, &keep);
	for (bool reserved : {false, true})
		EXPECT_EQ(saved(viewed, reserved), shifted_once) << "reserved " << reserved;
	EXPECT_EQ(saved(xr_stored_vertices(viewed), true), shifted_once);
	// Decoded from a copy, so that the view keeps its shift pending for the second one.
	xr_stored_vertices copy = viewed;
	EXPECT_EQ(saved(copy.decode(), true), shifted_once);

	// Two pending shifts cannot be merged into one sum. The four kept vertices get only the
	// second, and for the others (x + a) + b may round differently from x + (a + b).
	viewed.shift_points(second_shift, nullptr);
	for (bool reserved : {false, true})
		EXPECT_EQ(saved(viewed, reserved), shifted_twice) << "reserved " << reserved;
}

TEST(xr_stored_vertices, load_checks_declaration_and_count_as_xr_vbuf_load_does)
{
	const bytes data(64, 0);
	EXPECT_DEATH(load_stored_vertices(decl_of({el(k_decl_float2, k_usage_position)}), 1, data), k_geom_buf_assert);
	EXPECT_DEATH(load_stored_vertices(decl_of({el(k_decl_float3, 1)}), 1, data), k_geom_buf_unexpected);
	// Four vertices need 80 bytes and 64 are there, while three would fit with 60.
	EXPECT_DEATH(load_stored_vertices(k_normal_position_color, 4, data), k_reader_assert);
	EXPECT_DEATH(load_stored_vertices(k_normal_position_color, 0xffffffffu, data), k_reader_assert);
}

// A geometry file's buffer holds either form; what it does goes to the form, and only a decoded one
// lends its arrays without being changed.
TEST(xr_level_vbuf, either_form_shifts_and_saves_alike_and_decodes_on_demand)
{
	const bytes data = normal_position_color_vertices({{1, 2, 3}, {4, 5, 6}});
	const std::unordered_set<uint32_t> keep_first = {0};
	xr_level_vbuf decoded(load_vertices(k_normal_position_color, 2, data));
	xr_level_vbuf stored(load_stored_vertices(k_normal_position_color, 2, data, stored_as::view));
	// The keep set holds index 0, so only the second vertex may move, in either form.
	for (xr_level_vbuf* vb : {&decoded, &stored}) {
		EXPECT_EQ(vb->size(), 2u);
		EXPECT_EQ(vb->declaration(), k_normal_position_color);
		vb->shift_points({0.5f, 0, -1}, &keep_first);
	}
	EXPECT_NE(saved_bytes(stored), data);
	EXPECT_EQ(saved_bytes(stored), saved_bytes(decoded));
	// For a buffer that is already decoded, const and non-const access give the same object, so no
	// copy is made.
	EXPECT_EQ(&std::as_const(decoded).decoded(), &decoded.decoded());
	EXPECT_DEATH(std::as_const(stored).decoded(), "\\[bug\\] assertion failed at xr_level_vbuf:");

	// Non-const access converts the stored form in place, with the pending shift applied: {4, 5,
	// 6} becomes {4.5, 5, 5}. The reference points into `stored` itself.
	const xr_vbuf& arrays = stored.decoded();
	EXPECT_TRUE(std::holds_alternative<xr_vbuf>(stored.form()));
	EXPECT_EQ(arrays.points[0], (vec3f{1, 2, 3}));
	EXPECT_EQ(arrays.points[1], (vec3f{4.5f, 5, 5}));
	EXPECT_EQ(saved_bytes(stored), saved_bytes(decoded));
}

// The buffers' checks moved into a file per concern and kept the unit and line they are known by.
TEST(xr_geom_buf, checks_report_the_sites_they_have_always_had)
{
	const std::vector<uint8_t> zeros(64, 0);
	{
		xr_reader r(zeros.data(), zeros.size());
		xr_ibuf ib;
		EXPECT_DEATH(ib.load(r, 4), "\\[bug\\] assertion failed at xr_geom_buf:1003\n");
	}
	{
		xr_reader r(zeros.data(), zeros.size());
		// Zero bytes read as four reserved words and a record count of 0, and the count is what
		// gets refused.
		xr_swibuf swi;
		EXPECT_DEATH(swi.load(r), "\\[bug\\] assertion failed at xr_geom_buf:1093\n");
	}
	{
		xr_vbuf vb;
		// The declaration is spelled out in full. `create` runs these checks as well, so a wrong
		// type or usage is refused without a reader being involved.
		const vertex_declaration colour_position = {{0, 0, k_decl_color, 0, k_usage_position, 0}, {0, 0, k_decl_end, 0, 0, 0}};
		EXPECT_DEATH(vb.create(colour_position, 1), "\\[bug\\] assertion failed at xr_geom_buf:130\n");
		const vertex_declaration unknown_usage = {{0, 0, k_decl_float2, 0, 1, 0}, {0, 0, k_decl_end, 0, 0, 0}};
		EXPECT_DEATH(vb.create(unknown_usage, 1), "\\[bug\\] unexpected code path at xr_geom_buf:162\n");
	}
	{
		xr_reader r(zeros.data(), zeros.size());
		xr_vbuf vb;
		EXPECT_DEATH(vb.load_ogf(r, 5, 1), "unexpected code path at xr_geom_buf:484\n");
	}
}
