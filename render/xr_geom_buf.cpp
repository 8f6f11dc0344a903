/*
 * Moves vertex, index and swi buffers between their stored bytes and arrays in memory. A vertex
 * declaration is checked by declared_arrays() and turned by vertex_ops() into a list of
 * operations; load() and save() both walk that list for each vertex, which keeps reading and
 * writing in step. load_stored() instead leaves the vertices as stored bytes, which shift_points()
 * and save() handle directly until decode() turns them into arrays. load_ogf() is a separate path
 * with fixed record layouts and bone influences. An index buffer either owns its indices or views
 * a range of another buffer's.
 */
#include "render/xr_geom_buf.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <optional>
#include <utility>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_writer.h"

namespace {

// 2/255 as the 32-bit float the packed bytes were made with.
constexpr float k_unit_scale = 0.007843138f;
// A signed 16-bit coordinate covers about -32 to 32 in the first set and -1 to 1 in the second.
// Both scales are powers of two, so unpacking is exact and pack_steps() gets the same integer
// back.
constexpr float k_tc_scale = 1.0f / 1024.0f;
constexpr float k_tc2_scale = 1.0f / 32768.0f;
// A 4-byte index offset and two 2-byte values, as read in xr_swibuf::load().
constexpr size_t k_swi_record_bytes = 8;

// One value per piece of a stored vertex. The tc_ operations fill the first coordinate set and the
// tc2_ ones the second, except tc_short4, which fills both from one element.
enum class vertex_op : uint8_t {
	position,
	normal,
	tc_float2,
	tc2_float2,
	tc_short2,
	tc2_short2,
	tc_short4,
	tangent,
	binormal,
	color,
};

// Must agree with what load() reads and save() writes for each operation, since the stride, the
// position offset and the room in block_writer all come from here. The default covers three packed
// components plus one more byte, a packed colour, and a pair of 16-bit coordinates.
constexpr size_t op_bytes(vertex_op op)
{
	switch (op) {
	case vertex_op::position:
		return 12;
	case vertex_op::tc_float2:
	case vertex_op::tc2_float2:
	case vertex_op::tc_short4:
		return 8;
	default:
		return 4;
	}
}

// The attribute operations of one vertex, in declaration order: which texcoord set an element
// fills depends only on its place among the FLOAT2 and SHORT2 elements before it.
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
		case k_usage_texcoord:
			// A SHORT2 followed by a FLOAT2 gives tc_short2, then tc2_float2. SHORT4 carries both
			// sets and leaves the count alone.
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
		// An unknown usage adds no bytes here. load() and load_stored() call declared_arrays()
		// first, where it is fatal.
		default:
			break;
		}
	}
	return ops;
}

// The stride of a vertex record. The offsets and streams in the declaration are not consulted:
// records are taken as packed in declaration order without gaps. Position, normal, tangent,
// binormal and one SHORT2 give 12 + 4 + 4 + 4 + 4 = 28 bytes.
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
	size_t offset = 0;
	for (vertex_op op : ops) {
		if (op == vertex_op::position)
			return offset;
		offset += op_bytes(op);
	}
	return std::nullopt;
}

// One bit per array that create() allocates. da_tc_fraction has no element of its own in a
// declaration: it comes with the first coordinate set and is filled from the fourth bytes of
// tangent and binormal.
enum declared_array : uint32_t {
	da_points = 1 << 0,
	da_normals = 1 << 1,
	da_texcoords = 1 << 2,
	da_texcoords2 = 1 << 3,
	da_tangents = 1 << 4,
	da_binormals = 1 << 5,
	da_colors = 1 << 6,
	da_tc_fraction = 1 << 7,
};

// The arrays a declaration calls for; fatal on a declaration this format does not take.
uint32_t declared_arrays(const vertex_declaration& decl)
{
	uint32_t arrays = 0;
	for (const vertex_element& e : decl) {
		if (e.type == k_decl_end)
			break;
		switch (e.usage) {
		case k_usage_position:
			xr_check(e.type == k_decl_float3);
			// A second position would overwrite the first in load(), so a repeat is refused, as it
			// is for normals and colours.
			xr_check(!(arrays & da_points));
			arrays |= da_points;
			break;
		case k_usage_normal:
			xr_check(e.type == k_decl_color);
			xr_check(!(arrays & da_normals));
			arrays |= da_normals;
			break;
		case k_usage_texcoord:
			xr_check(e.type == k_decl_float2 || e.type == k_decl_short2 || e.type == k_decl_short4);
			// This has to assign sets as vertex_ops() does, or load() would write through a null
			// array. The fraction is tied to the first set, so a second FLOAT2 or SHORT2 adds just
			// da_texcoords2.
			if (e.type == k_decl_short4)
				arrays |= da_tc_fraction | da_texcoords | da_texcoords2;
			else if (!(arrays & da_texcoords))
				arrays |= da_tc_fraction | da_texcoords;
			else
				arrays |= da_texcoords2;
			break;
		case k_usage_tangent:
			xr_check(e.type == k_decl_color);
			arrays |= da_tangents;
			break;
		case k_usage_binormal:
			xr_check(e.type == k_decl_color);
			arrays |= da_binormals;
			break;
		case k_usage_color:
			xr_check(e.type == k_decl_color);
			xr_check(!(arrays & da_colors));
			arrays |= da_colors;
			break;
		default:
			xr_fatal(k_unexpected_code_path);
		}
	}
	// The fourth tangent and binormal bytes belong to the texture coordinates; without any there is
	// nowhere to keep them.
	xr_check((arrays & da_tc_fraction) || !(arrays & (da_tangents | da_binormals)));
	return arrays;
}

// The signature bits of the arrays a declaration calls for.
uint32_t signature_of(uint32_t arrays)
{
	// Tangents, binormals and the fraction get no bit, here or in the array branch of signature(),
	// so declarations that differ only in those have equal signatures.
	uint32_t s = 0;
	if (arrays & da_points)
		s |= k_vf_points;
	if (arrays & da_normals)
		s |= k_vf_normals;
	if (arrays & da_texcoords)
		s |= k_vf_texcoords;
	if (arrays & da_texcoords2)
		s |= k_vf_texcoords2;
	if (arrays & da_colors)
		s |= k_vf_colors;
	return s;
}

// make_unique value-initialises the array, so plain numbers start at zero.
template <class T> std::unique_ptr<T[]> allocate(uint64_t n)
{
	return std::make_unique<T[]>(n);
}

// Truncation toward zero; outside the 32-bit range (and for NaN) the integer-indefinite value
// that the packing instructions give, without undefined behaviour.
int32_t truncate_to_int(double v)
{
	// The bounds lie one beyond the int32_t range because truncation comes afterwards:
	// -2147483648.5 still becomes INT32_MIN. A NaN fails both comparisons and falls through.
	if (v > -2147483649.0 && v < 2147483648.0)
		return int32_t(v);
	return INT32_MIN;
}

float unpack_unit(uint8_t b)
{
	const float scaled = float(b) * k_unit_scale;
	return scaled - 1.0f;
}

// q(v): the product in 32-bit float, the half added in 64-bit, the low 8 bits kept.
uint8_t pack_unit(float v)
{
	// The order of these steps and their float width decide the rounding, so merging the two
	// factors could change a byte. For v = 0: 1, then 255, then 127.5, and with the half added
	// 128. Values past the range wrap instead of clamping: v = 1.01 comes to about 256.8, whose
	// low byte is 0.
	float t = v + 1.0f;
	t *= 255.0f;
	t *= 0.5f;
	return uint8_t(truncate_to_int(double(t) + 0.5));
}

float unpack_steps(int16_t raw, float scale)
{
	return float(raw) * scale;
}

int16_t pack_steps(float v, float steps)
{
	// There is no rounding, so a value just under a step loses a whole one: 0.49999997 * 1024 is
	// about 511.99997 and packs as 511, not 512. Coordinates therefore have to come back to their
	// exact stored value before they get here, which stored_tc() sees to.
	const float t = v * steps;
	return int16_t(truncate_to_int(t));
}

vec3f read_unit3(xr_reader& r)
{
	vec3f v;
	v.x = unpack_unit(r.read_u8());
	v.y = unpack_unit(r.read_u8());
	v.z = unpack_unit(r.read_u8());
	return v;
}

color4f read_unit4(xr_reader& r)
{
	color4f c;
	c.x = unpack_unit(r.read_u8());
	c.y = unpack_unit(r.read_u8());
	c.z = unpack_unit(r.read_u8());
	c.w = unpack_unit(r.read_u8());
	return c;
}

uv2f read_uv_f32(xr_reader& r)
{
	uv2f t;
	t.u = r.read_f32();
	t.v = r.read_f32();
	return t;
}

uv2f read_uv_s16(xr_reader& r, float scale)
{
	uv2f t;
	t.u = unpack_steps(r.read_s16(), scale);
	t.v = unpack_steps(r.read_s16(), scale);
	return t;
}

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

// Compares bits rather than values, so -0 and +0 differ and a NaN equals itself.
bool same_bits(float a, float b)
{
	return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Undoes add_fraction() for one component. Subtracting can miss the stored value by a rounding
// error, so the kept value is used instead, but only while kept + fraction still gives tc bit for
// bit. Once tc or the fraction has been edited so that this fails, the kept value is out of date
// and the subtraction is used.
float stored_value(float tc, float fraction, const float* kept)
{
	if (fraction == 0)
		return tc;
	if (kept && same_bits(*kept + fraction, tc))
		return *kept;
	return tc - fraction;
}

// Calls shift_one(k) for every vertex k in [first, end) that keep (null: none) does not hold.
template <class Shift>
void for_each_shifted(uint64_t first, uint64_t end, const std::unordered_set<uint32_t>* keep, Shift shift_one)
{
	// The null case has a loop of its own, which spares a set lookup per vertex.
	if (!keep) {
		for (uint64_t k = first; k < end; ++k)
			shift_one(k);
		return;
	}
	for (uint64_t k = first; k < end; ++k) {
		if (!keep->contains(uint32_t(k)))
			shift_one(k);
	}
}

// Adds shift to the stored float3 position of vertices [first, end), whose records start at records.
void shift_stored_positions(uint8_t* records, uint64_t first, uint64_t end, size_t stride, size_t position,
	const vec3f& shift, const std::unordered_set<uint32_t>* keep)
{
	// Vertex k lies at (k - first) * stride because records may be one block out of a larger
	// buffer, while keep still holds numbers counted from the buffer's start. With first = 100,
	// vertex 102 is the third record of the block.
	uint8_t* const at = records + position;
	for_each_shifted(first, end, keep, [at, first, stride, &shift](uint64_t k) {
		uint8_t* p = at + (k - first) * stride;
		store_f32_le(p, load_f32_le(p) + shift.x);
		store_f32_le(p + 4, load_f32_le(p + 4) + shift.y);
		store_f32_le(p + 8, load_f32_le(p + 8) + shift.z);
	});
}

// Lets an empty set take the loop without lookups. Both mean that every vertex is shifted.
const std::unordered_set<uint32_t>* kept_or_null(const std::unordered_set<uint32_t>& keep)
{
	return keep.empty() ? nullptr : &keep;
}

constexpr size_t k_block_bytes = 1 << 16;

// Packs values into a block and hands full blocks to the writer, so that a vertex buffer of
// hundreds of MB is not written one virtual call per byte. Room for a record is made once per
// record; the values then go in unchecked.
class block_writer {
public:
	// The block holds at least one whole record, however large, so after a flush begin_record()
	// has room for any size up to record_bytes.
	block_writer(xr_writer& w, size_t record_bytes) : w_(w), block_(std::max(k_block_bytes, record_bytes))
	{
		cursor_ = block_.data();
		end_ = block_.data() + block_.size();
	}

	// Call this before the values of each record, with at least the number of bytes that will
	// follow, because put() checks the room only by an assert.
	void begin_record(size_t bytes)
	{
		if (size_t(end_ - cursor_) < bytes)
			flush();
	}
	void write_u8(uint8_t v) { put<1>(v); }
	void write_u16(uint16_t v) { put<2>(v); }
	void write_s16(int16_t v) { put<2>(uint16_t(v)); }
	void write_f32(float v) { put<4>(std::bit_cast<uint32_t>(v)); }
	void write_vec3f(const vec3f& v)
	{
		write_f32(v.x);
		write_f32(v.y);
		write_f32(v.z);
	}
	// The user must call this after the last record: there is no destructor to write out a partly
	// filled block.
	void flush()
	{
		w_.write_raw(block_.data(), size_t(cursor_ - block_.data()));
		cursor_ = block_.data();
	}

private:
	template <size_t n> void put(uint32_t v)
	{
		assert(size_t(end_ - cursor_) >= n);
		// Low byte first, whatever the byte order of the machine.
		for (size_t k = 0; k < n; ++k)
			*cursor_++ = uint8_t(v >> (8 * k));
	}

	xr_writer& w_;
	std::vector<uint8_t> block_;
	uint8_t* cursor_;
	uint8_t* end_;
};

// The arrays as plain pointers, so the vertex loops keep them in registers: a byte store could
// otherwise alias the owning members and force a reload per value.
struct vertex_arrays {
	// A pointer is null when the buffer lacks that array. They own nothing and go stale once the
	// buffer is cleared or created anew. Influences are left out because no declaration calls for
	// them.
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

// A null source leaves the destination as it is, so a copied buffer has the same set of arrays. n
// must be the length of the source.
template <class T> void copy_array(std::unique_ptr<T[]>& dest, const std::unique_ptr<T[]>& src, uint64_t n)
{
	if (!src)
		return;
	dest = allocate<T>(n);
	std::copy(src.get(), src.get() + n, dest.get());
}

void read_rigid(xr_reader& r, vertex_influences& inf)
{
	inf.pairs[0] = {r.read_u32(), 1.0f};
	inf.count = 1;
}

// The second bone carries the stored weight, the first the rest; equal bones make one influence.
void make_two_links(vertex_influences& inf, uint16_t bone0, uint16_t bone1, float weight)
{
	// Without this case one bone would appear twice, with its weight split between the entries.
	if (bone0 == bone1) {
		inf.pairs[0] = {bone0, 1.0f};
		inf.count = 1;
		return;
	}
	// The pairs end up in ascending bone order. Bones 5 and 2 with weight 0.3 give {2, 0.3}, then
	// {5, 0.7}.
	const finfluence first = {bone1, weight};
	const finfluence second = {bone0, 1.0f - weight};
	inf.pairs[0] = bone0 < bone1 ? second : first;
	inf.pairs[1] = bone0 < bone1 ? first : second;
	inf.count = 2;
}

// A repeated bone is dropped with its weight; the rest sort by weight bits, then bone.
void make_many_links(vertex_influences& inf, const uint16_t* bones, const float* weights, unsigned links)
{
	inf.count = 0;
	for (unsigned k = 0; k < links; ++k) {
		// Looks for bones[k] among the earlier entries. Bones 4, 7, 4 with weights 0.5, 0.3, 0.2
		// leave {7, 0.3} and {4, 0.5}: the dropped 0.2 is not added to bone 4, so the weights may
		// sum to less than 1.
		if (std::find(bones, bones + k, bones[k]) != bones + k)
			continue;
		inf.pairs[inf.count++] = {bones[k], weights[k]};
	}
	// As unsigned bits, non-negative weights sort by size and negative ones come after them.
	// Unlike comparing floats, this gives a proper order even with a NaN, which std::sort needs.
	std::sort(inf.pairs.begin(), inf.pairs.begin() + inf.count, [](const finfluence& a, const finfluence& b) {
		const uint32_t wa = std::bit_cast<uint32_t>(a.weight), wb = std::bit_cast<uint32_t>(b.weight);
		return wa != wb ? wa < wb : a.bone < b.bone;
	});
}

// The sizes follow from the reads in load_ogf(). The plain format is 12 + 12 + 8 = 32; one link
// adds 24 skipped bytes and a 4-byte bone, which makes 60. A change to those reads has to be
// matched here.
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
		xr_fatal(k_unexpected_code_path);
	}
}

} // namespace

float unpack_tc(int16_t raw)
{
	return unpack_steps(raw, k_tc_scale);
}

int16_t pack_tc(float v)
{
	return pack_steps(v, 1024.0f);
}

// The byte counts 255ths of one 1/1024 step, giving the first coordinate set finer detail than its
// 16 bits hold. Byte 51 is 0.2 of a step, about 0.000195.
float unpack_tc_fraction(uint8_t b)
{
	const float step = 1.0f / 255.0f;
	const float t = step * float(b);
	return t * k_tc_scale;
}

uint8_t pack_tc_fraction(float f)
{
	float t = f * 1024.0f;
	t *= 255.0f;
	return uint8_t(truncate_to_int(double(t) + 0.5));
}

// Returns true when taking the fraction off again does not restore the stored bits. The caller
// must then keep the stored value, as load() does in tc_kept.
bool add_tc_fraction(uv2f& tc, const uv2f& fraction)
{
	const uv2f stored = tc;
	add_fraction(tc, fraction);
	uv2f back = tc;
	remove_fraction(back, fraction);
	return !same_bits(back.u, stored.u) || !same_bits(back.v, stored.v);
}

uv2f stored_tc(const uv2f& tc, const uv2f& fraction, const uv2f* kept)
{
	return {stored_value(tc.u, fraction.u, kept ? &kept->u : nullptr),
		stored_value(tc.v, fraction.v, kept ? &kept->v : nullptr)};
}

// No count is stored: elements are read until one has the end type. That element is kept too, so
// write_declaration() can write the list as it stands and create() can assert that it is there.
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

xr_vbuf::xr_vbuf(const xr_vbuf& that)
	: xr_flexbuf(that), declaration(that.declaration), tc_kept(that.tc_kept), stored_form_(that.stored_form_),
	  stored_(that.stored_)
{
	// The base copy brings over size_, which the array copies below depend on, but also the other
	// buffer's ownership flag. This copy has arrays of its own.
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
	// This buffer starts out empty, so the swap leaves the source empty and usable.
	swap(*this, that);
}

// Takes its argument by value, which serves both copy and move. A copy is complete before this
// buffer changes, so assigning a buffer to itself works.
xr_vbuf& xr_vbuf::operator=(xr_vbuf that) noexcept
{
	swap(*this, that);
	return *this;
}

void swap(xr_vbuf& a, xr_vbuf& b) noexcept
{
	using std::swap;
	// Each data member has to be listed. One left out would stay behind on a move, an assignment
	// or a decode(), which all go through here.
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
	swap(a.stored_form_, b.stored_form_);
	swap(a.stored_, b.stored_);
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
	stored_form_ = false;
	stored_ = {};
	size_ = 0;
	owner_ = true;
}

uint32_t xr_vbuf::signature() const
{
	// In stored form the arrays are null, so the answer has to come from the declaration. It
	// matches what decode() would produce.
	if (stored_form_)
		return signature_of(declared_arrays(declaration));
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
	// decl must not be this buffer's own declaration, because clear() empties that before it is
	// copied below.
	assert(!decl.empty() && decl.back().type == k_decl_end);
	const uint32_t arrays = declared_arrays(decl);
	clear();
	if (arrays & da_points)
		points = allocate<vec3f>(n);
	if (arrays & da_normals) {
		normals = allocate<vec3f>(n);
		// The fourth byte of a normal has no use in the vector; it is held apart so that save()
		// can put it back.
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
	// Called for its checks alone, because vertex_ops() skips what it does not know.
	declared_arrays(decl);
	const std::vector<vertex_op> ops = vertex_ops(decl);
	const size_t stride = vertex_bytes(ops);
	r.check_count(n, stride);
	create(decl, n);
	if (ops.empty())
		return;
	// A reader of its own over the vertex data, local so that its cursor stays in a register.
	const size_t data_bytes = size_t(n) * stride;
	xr_reader data(r.read_span(data_bytes), data_bytes);
	const vertex_arrays a = arrays_of(*this);
	for (uint32_t i = 0; i < n; ++i) {
		// Tangent and binormal each set one half of the fraction. Where the declaration lacks one,
		// that half stays zero and add_fraction() leaves the coordinate untouched.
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
		// Waits until the whole record is read, since the tangent and binormal may come after the
		// coordinates. A raw 512 with tangent byte 51 gives 0.5 + 0.000195 = 0.500195. Vertices go
		// into tc_kept in ascending order, which save() relies on.
		if (a.texcoords && a.tc_fraction) {
			const uv2f stored = a.texcoords[i];
			if (add_tc_fraction(a.texcoords[i], a.tc_fraction[i]))
				tc_kept.push_back({i, stored});
		}
	}
}

void xr_vbuf::load_stored(xr_reader& r, uint32_t n, const vertex_declaration& decl)
{
	declared_arrays(decl);
	const std::vector<vertex_op> ops = vertex_ops(decl);
	const size_t stride = vertex_bytes(ops);
	r.check_count(n, stride);
	const std::optional<size_t> position = position_offset(ops);
	xr_check(!position || *position + op_bytes(vertex_op::position) <= stride);
	clear();
	declaration = decl;
	size_ = n;
	stored_form_ = true;
	stored_.stride = stride;
	stored_.has_position = position.has_value();
	stored_.position = position.value_or(0);
	const size_t data_bytes = size_t(n) * stride;
	if (data_bytes == 0)
		return;
	// The bytes are only viewed, not copied, and the keeper is held next to the view to keep them
	// alive.
	stored_.view = r.read_span(data_bytes);
	stored_.keeper = r.keeper();
	// Without a keeper the bytes are gone with the caller's buffer.
	if (!stored_.keeper)
		own_stored_bytes();
}

// Gives writable bytes with no shift outstanding. The first call copies the viewed bytes and later
// ones reuse that copy. The keeper is let go only after the copy, as the view depends on it.
uint8_t* xr_vbuf::own_stored_bytes()
{
	const size_t data_bytes = size_t(size_) * stored_.stride;
	if (stored_.own.empty() && data_bytes) {
		stored_.own.assign(stored_.view, stored_.view + data_bytes);
		stored_.view = nullptr;
		stored_.keeper.reset();
	}
	// Has to follow the copy, because the viewed bytes are never written to. Clearing the flag
	// stops the shift from being applied a second time.
	if (stored_.shift_pending) {
		shift_stored_positions(stored_.own.data(), 0, size_, stored_.stride, stored_.position, stored_.shift,
			kept_or_null(stored_.keep));
		stored_.shift_pending = false;
		stored_.keep.clear();
	}
	return stored_.own.data();
}

void xr_vbuf::decode()
{
	if (!stored_form_)
		return;
	const size_t data_bytes = size_t(size_) * stored_.stride;
	// The pending shift is applied before decoding, so the arrays hold shifted positions. The
	// reader runs over this buffer's own bytes, which stay alive until the swap hands them to
	// decoded and they go with it.
	xr_reader r(own_stored_bytes(), data_bytes);
	xr_vbuf decoded;
	decoded.load(r, uint32_t(size_), declaration);
	swap(*this, decoded);
}

void xr_vbuf::shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep)
{
	if (!stored_form_) {
		vec3f* p = points.get();
		if (p)
			for_each_shifted(0, size_, keep, [p, &shift](uint64_t k) { p[k] += shift; });
		return;
	}
	if (!stored_.has_position || !stored_.bytes())
		return;
	// The first shift on viewed bytes is only noted down, which avoids copying them; save_stored()
	// applies it on the way out. The set is copied because it is needed after this call returns.
	if (stored_.own.empty() && !stored_.shift_pending) {
		stored_.shift_pending = true;
		stored_.shift = shift;
		stored_.keep = keep ? *keep : std::unordered_set<uint32_t>{};
		return;
	}
	// A later shift may come with a different keep set, so the two cannot be merged.
	// own_stored_bytes() applies the pending one first, then this one goes straight into the owned
	// bytes.
	shift_stored_positions(own_stored_bytes(), 0, size_, stored_.stride, stored_.position, shift, keep);
}

void xr_vbuf::save_stored(xr_writer& w) const
{
	const size_t stride = stored_.stride;
	const uint8_t* const bytes = stored_.bytes();
	// Without a shift the bytes go out in one piece. An empty buffer has no bytes and writes
	// nothing.
	if (!stored_.shift_pending) {
		if (bytes)
			w.write_raw(bytes, size_t(size_) * stride);
		return;
	}
	// Each block is patched while it is still in the cache.
	write_record_blocks(w, size_t(size_), stride, [this, bytes, stride](size_t first, size_t n, uint8_t* out) {
		// The shift is made on the copy in out. The stored bytes and the pending flag stay as they
		// are, so saving again gives the same result.
		std::memcpy(out, bytes + first * stride, n * stride);
		shift_stored_positions(out, first, first + n, stride, stored_.position, stored_.shift, kept_or_null(stored_.keep));
	});
}

void xr_vbuf::save(xr_writer& w) const
{
	if (stored_form_) {
		save_stored(w);
		return;
	}
	const std::vector<vertex_op> ops = vertex_ops(declaration);
	// load_ogf() leaves the declaration empty, so a buffer filled that way writes nothing here.
	if (ops.empty())
		return;
	assert(tc_fraction || !(tangents || binormals));
	const size_t stride = vertex_bytes(ops);
	block_writer out(w, stride);
	const vertex_arrays a = arrays_of(*this);
	const tc_kept_value* kept = tc_kept.data();
	const tc_kept_value* const kept_end = kept + tc_kept.size();
	for (uint64_t i = 0; i < size_; ++i) {
		uv2f tc;
		if (a.texcoords) {
			tc = a.texcoords[i];
			if (a.tc_fraction) {
				// A single forward pass over tc_kept is enough because its entries ascend by
				// vertex. Anything that reorders vertices or tc_kept must keep the two in step, or
				// kept values would be missed.
				while (kept != kept_end && kept->vertex < i)
					++kept;
				const bool has_kept = kept != kept_end && kept->vertex == i;
				// The fraction comes off before the operations run, as tangent and binormal store
				// it separately. Leaving it in would count it twice on the next load.
				tc = stored_tc(tc, a.tc_fraction[i], has_kept ? &kept->stored : nullptr);
			}
		}
		out.begin_record(stride);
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
				write_uv_s16(out, tc, 1024.0f);
				break;
			case vertex_op::tc2_short2:
				write_uv_s16(out, a.texcoords2[i], 32768.0f);
				break;
			case vertex_op::tc_short4:
				write_uv_s16(out, tc, 1024.0f);
				write_uv_s16(out, a.texcoords2[i], 32768.0f);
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
	out.flush();
}

void xr_vbuf::load_ogf(xr_reader& r, uint32_t format, uint32_t n)
{
	// An unknown format ends here, before the current contents are cleared, so the switches below
	// need no default.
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
			// One weight fewer than bones is stored, and the last bone takes what is left of 1.
			// Stored weights 0.5 and 0.3 give the third bone about 0.2.
			float sum = 0;
			for (unsigned k = 0; k + 1 < links; ++k) {
				weights[k] = r.read_f32();
				sum += weights[k];
			}
			weights[links - 1] = 1.0f - sum;
			texcoords[i] = read_uv_f32(r);
			make_many_links(influences[i], bones, weights, links);
			break;
		}
		}
	}
	size_ = n;
}

xr_ibuf::xr_ibuf(const xr_ibuf& that) : xr_flexbuf(that)
{
	// Copying a view copies just the viewed range and yields a buffer that owns it, so it no
	// longer depends on the buffer it came from.
	owner_ = true;
	if (that.indices_) {
		storage_ = allocate<uint16_t>(size_);
		std::copy(that.indices_, that.indices_ + size_, storage_.get());
		indices_ = storage_.get();
	}
}

xr_ibuf::xr_ibuf(xr_ibuf&& that) noexcept
{
	swap(*this, that);
}

xr_ibuf& xr_ibuf::operator=(xr_ibuf that) noexcept
{
	swap(*this, that);
	return *this;
}

void swap(xr_ibuf& a, xr_ibuf& b) noexcept
{
	using std::swap;
	swap(a.owner_, b.owner_);
	swap(a.size_, b.size_);
	// Swapping unique_ptrs does not move the arrays, so indices_ still points into the right
	// storage afterwards.
	swap(a.storage_, b.storage_);
	swap(a.indices_, b.indices_);
}

void xr_ibuf::clear()
{
	storage_.reset();
	indices_ = nullptr;
	size_ = 0;
	owner_ = true;
}

void xr_ibuf::create(uint32_t n)
{
	clear();
	storage_ = allocate<uint16_t>(n);
	indices_ = storage_.get();
	size_ = n;
}

void xr_ibuf::load(xr_reader& r, uint32_t n)
{
	// The indices form whole triangles, so the count must be a positive multiple of three. It
	// comes from the caller; save_ibuf() writes it ahead of the indices.
	xr_check(n != 0 && n % 3 == 0);
	r.check_count(n, sizeof(uint16_t));
	create(n);
	// The file is little-endian, so on such a machine the indices are read in one go; otherwise
	// they go through one by one.
	if constexpr (std::endian::native == std::endian::little) {
		r.read_raw(indices_, size_t(n) * sizeof(uint16_t));
	} else {
		for (uint32_t i = 0; i < n; ++i)
			indices_[i] = r.read_u16();
	}
}

void xr_ibuf::save(xr_writer& w) const
{
	// An empty buffer may have a null indices_.
	if (size_ == 0)
		return;
	if constexpr (std::endian::native == std::endian::little) {
		w.write_raw(indices_, size_ * sizeof(uint16_t));
	} else {
		block_writer out(w, sizeof(uint16_t));
		for (uint64_t i = 0; i < size_; ++i) {
			out.begin_record(sizeof(uint16_t));
			out.write_u16(indices_[i]);
		}
		out.flush();
	}
}

void xr_ibuf::view(xr_ibuf& that, uint64_t first, uint64_t count)
{
	// Comparing count with what is left after first avoids first + count, which could wrap around
	// and pass.
	xr_check(first <= that.size_ && count <= that.size_ - first);
	// The view points into the storage of that, so it holds only while that storage exists, and
	// writes through it change the shared indices. A view of a view points straight at the
	// original storage.
	uint16_t* start = that.indices_ ? that.indices_ + first : nullptr;
	clear();
	indices_ = start;
	size_ = count;
	owner_ = false;
}

xr_swibuf::xr_swibuf(const xr_swibuf& that) : xr_flexbuf(that)
{
	owner_ = true;
	copy_array(records, that.records, size_);
}

xr_swibuf::xr_swibuf(xr_swibuf&& that) noexcept
	: xr_flexbuf(that), reserved(that.reserved), records(std::move(that.records))
{
	// The base was copied, so the source still has its old size; clearing it keeps the size from
	// outliving the records.
	that.clear();
}

xr_swibuf& xr_swibuf::operator=(const xr_swibuf& that)
{
	return *this = xr_swibuf(that);
}

xr_swibuf& xr_swibuf::operator=(xr_swibuf&& that) noexcept
{
	owner_ = that.owner_;
	size_ = that.size_;
	reserved = that.reserved;
	records = std::move(that.records);
	that.clear();
	return *this;
}

void xr_swibuf::clear()
{
	reserved = {};
	records.reset();
	size_ = 0;
	owner_ = true;
}

void xr_swibuf::create(uint32_t n)
{
	clear();
	allocate_records(n);
}

// Separate from create() because load() has already filled reserved by this point and create()
// would clear it.
void xr_swibuf::allocate_records(uint32_t n)
{
	records = allocate<swi_record>(n);
	size_ = n;
}

void xr_swibuf::load(xr_reader& r)
{
	clear();
	for (uint32_t& v : reserved)
		v = r.read_u32();
	const uint32_t n = r.read_u32();
	xr_check(n != 0);
	r.check_count(n, k_swi_record_bytes);
	allocate_records(n);
	for (uint32_t i = 0; i < n; ++i) {
		records[i].index_offset = r.read_u32();
		records[i].triangle_count = r.read_u16();
		records[i].spare = r.read_u16();
	}
}

void xr_swibuf::save(xr_writer& w) const
{
	for (uint32_t v : reserved)
		w.write_u32(v);
	w.write_u32(uint32_t(size_));
	for (uint64_t i = 0; i < size_; ++i) {
		w.write_u32(records[i].index_offset);
		w.write_u16(records[i].triangle_count);
		w.write_u16(records[i].spare);
	}
}

void save_ibuf(xr_writer& w, const xr_ibuf& ib)
{
	// The count is stored in 32 bits, while sizes are 64-bit in memory.
	assert(ib.size() <= UINT32_MAX);
	w.write_u32(uint32_t(ib.size()));
	ib.save(w);
}

// No count is written first, unlike save_ibuf(), because save() puts it after the reserved values
// itself.
void save_swibuf(xr_writer& w, const xr_swibuf& swi)
{
	swi.save(w);
}
