#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/xr_types.h"

class xr_reader;
class xr_writer;

struct uv2f {
	float u = 0, v = 0;
	friend bool operator==(const uv2f&, const uv2f&) = default;
};

struct color4f {
	float x = 0, y = 0, z = 0, w = 0;
	friend bool operator==(const color4f&, const color4f&) = default;
};

struct finfluence {
	uint32_t bone = 0;
	float weight = 0;
	friend bool operator==(const finfluence&, const finfluence&) = default;
};

struct vertex_influences {
	std::array<finfluence, 4> pairs{};
	uint32_t count = 0;
};

// Declaration types and usages, as stored in a vertex element.
inline constexpr uint8_t k_decl_float2 = 1;
inline constexpr uint8_t k_decl_float3 = 2;
inline constexpr uint8_t k_decl_color = 4;
inline constexpr uint8_t k_decl_short2 = 6;
inline constexpr uint8_t k_decl_short4 = 7;
inline constexpr uint8_t k_decl_end = 17;

inline constexpr uint8_t k_usage_position = 0;
inline constexpr uint8_t k_usage_normal = 3;
inline constexpr uint8_t k_usage_texcoord = 5;
inline constexpr uint8_t k_usage_tangent = 6;
inline constexpr uint8_t k_usage_binormal = 7;
inline constexpr uint8_t k_usage_color = 10;

// Bits of xr_vbuf::signature().
inline constexpr uint32_t k_vf_points = 0x01;
inline constexpr uint32_t k_vf_normals = 0x02;
inline constexpr uint32_t k_vf_texcoords = 0x04;
inline constexpr uint32_t k_vf_texcoords2 = 0x08;
inline constexpr uint32_t k_vf_influences = 0x10;
inline constexpr uint32_t k_vf_colors = 0x20;

// Embedded model vertex formats.
inline constexpr uint32_t k_ogf_vertex_normal = 0x112;
inline constexpr uint32_t k_ogf_vertex_1link = 1;
inline constexpr uint32_t k_ogf_vertex_1link_alt = 0x12071980;
inline constexpr uint32_t k_ogf_vertex_2link = 2;
inline constexpr uint32_t k_ogf_vertex_2link_alt = 0x240e3300;
inline constexpr uint32_t k_ogf_vertex_3link = 3;
inline constexpr uint32_t k_ogf_vertex_4link = 4;

// One 8-byte element of a stored vertex declaration; only type and usage are interpreted.
struct vertex_element {
	uint16_t stream = 0;
	uint16_t offset = 0;
	uint8_t type = 0;
	uint8_t method = 0;
	uint8_t usage = 0;
	uint8_t usage_index = 0;
	friend bool operator==(const vertex_element&, const vertex_element&) = default;
};

// Terminator included.
using vertex_declaration = std::vector<vertex_element>;

// The packing of first-set texture coordinates and of their fractions, as loading and saving apply it.
// Stored shorts count steps of 1/1024; a fraction byte counts 1/255 of a step.
float unpack_tc(int16_t raw);
// The value times 1024, truncated toward zero.
int16_t pack_tc(float v);
float unpack_tc_fraction(uint8_t b);
uint8_t pack_tc_fraction(float f);
// Loading: adds the fraction to the stored coordinate tc in 32-bit float. True when taking the
// fraction away again would not give the stored value back, so it has to be kept for saving.
bool add_tc_fraction(uv2f& tc, const uv2f& fraction);
// Saving: the coordinate to store for tc. Where a kept value plus the fraction still gives tc, the
// kept value; otherwise (no kept value, or tc changed since loading) tc less the fraction.
uv2f stored_tc(const uv2f& tc, const uv2f& fraction, const uv2f* kept);

// A vertex whose first-set coordinate needs its stored value kept for saving.
struct tc_kept_value {
	uint32_t vertex = 0;
	uv2f stored;
	friend bool operator==(const tc_kept_value&, const tc_kept_value&) = default;
};

// Elements up to and including the first of type k_decl_end.
void read_declaration(xr_reader& r, vertex_declaration& declaration);
void write_declaration(xr_writer& w, const vertex_declaration& declaration);

// Common base of the buffers: an element count and whether the arrays are the buffer's own.
class xr_flexbuf {
public:
	virtual ~xr_flexbuf() = default;

	bool owner() const { return owner_; }
	uint64_t size() const { return size_; }

protected:
	xr_flexbuf() = default;
	xr_flexbuf(const xr_flexbuf&) = default;
	xr_flexbuf& operator=(const xr_flexbuf&) = default;

	bool owner_ = true;
	uint64_t size_ = 0;
};

// Vertex data as one array per attribute, size() entries each; an absent attribute is null. Or, for a
// buffer carried through with at most its positions moved, the vertex bytes as stored (is_stored()):
// the arrays are then all null and saving writes the bytes back. Stored bytes read from a file stay
// a view of it while the file's memory allows (xr_reader::keeper), so they are copied only once,
// into the merged file.
class xr_vbuf : public xr_flexbuf {
public:
	xr_vbuf() = default;
	xr_vbuf(const xr_vbuf& that);
	xr_vbuf(xr_vbuf&& that) noexcept;
	xr_vbuf& operator=(xr_vbuf that) noexcept;
	~xr_vbuf() override = default;

	friend void swap(xr_vbuf& a, xr_vbuf& b) noexcept;

	void clear();
	// Allocates the arrays the declaration (terminator included) calls for, n entries each, and
	// keeps the declaration; a declaration this format does not take is fatal.
	void create(const vertex_declaration& decl, uint32_t n);
	// The n vertices that follow the declaration and count in a geometry file.
	void load(xr_reader& r, uint32_t n, const vertex_declaration& decl);
	// As load, with the same checks, but the vertex bytes are kept as they are instead of decoded:
	// a view when the reader has a keeper, a copy otherwise.
	void load_stored(xr_reader& r, uint32_t n, const vertex_declaration& decl);
	// Turns the stored form into the arrays; nothing to do for a decoded buffer.
	void decode();
	// The vertex data in declaration order; the caller writes the declaration and the count.
	void save(xr_writer& w) const;
	// Adds shift to every position but those of the vertices in keep (null: none kept). In the stored
	// form each position is patched with the same float addition, so the bytes are those that
	// decoding, adding and saving would give; a view is patched as it is saved or decoded.
	void shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep);
	bool is_stored() const { return stored_form_; }
	// Embedded model vertices: a fixed record per format code.
	void load_ogf(xr_reader& r, uint32_t format, uint32_t n);

	uint32_t signature() const;

	vertex_declaration declaration;
	std::unique_ptr<vec3f[]> points;
	std::unique_ptr<vec3f[]> normals;
	// The fourth byte of each packed normal.
	std::unique_ptr<uint8_t[]> normal_w;
	// Full-precision coordinates: the sub-step part in tc_fraction is already added.
	std::unique_ptr<uv2f[]> texcoords;
	std::unique_ptr<uv2f[]> texcoords2;
	std::unique_ptr<vec3f[]> tangents;
	std::unique_ptr<vec3f[]> binormals;
	std::unique_ptr<vertex_influences[]> influences;
	std::unique_ptr<color4f[]> colors;
	// From the fourth bytes of the tangent (u) and binormal (v).
	std::unique_ptr<uv2f[]> tc_fraction;
	// By ascending vertex: the few stored coordinates that adding and taking away the fraction would
	// not give back (the sum rounded), so that saving an unchanged coordinate restores its bytes.
	std::vector<tc_kept_value> tc_kept;

private:
	// size() records of stride bytes at bytes(); the float3 position (if declared) position bytes in.
	struct stored_vertices {
		// The buffer's own copy; while it is empty the bytes are a view of memory that keeper holds.
		std::vector<uint8_t> own;
		const uint8_t* view = nullptr;
		std::shared_ptr<const void> keeper;
		size_t stride = 0;
		size_t position = 0;
		bool has_position = false;
		// A shift of a view, applied to the copy that saving or decoding makes; keep as in shift_points.
		bool shift_pending = false;
		vec3f shift;
		std::unordered_set<uint32_t> keep;

		const uint8_t* bytes() const { return own.empty() ? view : own.data(); }
	};

	// The stored bytes as the buffer's own, with any pending shift applied.
	uint8_t* own_stored_bytes();
	void save_stored(xr_writer& w) const;

	bool stored_form_ = false;
	stored_vertices stored_;
};

// u16 vertex indices, owned or a view into another index buffer.
class xr_ibuf : public xr_flexbuf {
public:
	xr_ibuf() = default;
	xr_ibuf(const xr_ibuf& that);
	xr_ibuf(xr_ibuf&& that) noexcept;
	xr_ibuf& operator=(xr_ibuf that) noexcept;
	~xr_ibuf() override = default;

	friend void swap(xr_ibuf& a, xr_ibuf& b) noexcept;

	void clear();
	void create(uint32_t n);
	// n indices; n must be a non-zero multiple of 3.
	void load(xr_reader& r, uint32_t n);
	// The indices as one block; the caller writes the count.
	void save(xr_writer& w) const;
	// Becomes a view of count indices of that buffer from first on; that buffer must outlive it.
	void view(xr_ibuf& that, uint64_t first, uint64_t count);

	uint16_t* indices() { return indices_; }
	const uint16_t* indices() const { return indices_; }

private:
	std::unique_ptr<uint16_t[]> storage_;
	uint16_t* indices_ = nullptr;
};

struct swi_record {
	uint32_t index_offset = 0;
	uint16_t triangle_count = 0;
	uint16_t spare = 0;
	friend bool operator==(const swi_record&, const swi_record&) = default;
};

// Slide-window index records. A copy has its reserved values 0.
class xr_swibuf : public xr_flexbuf {
public:
	xr_swibuf() = default;
	xr_swibuf(const xr_swibuf& that);
	xr_swibuf(xr_swibuf&& that) noexcept;
	xr_swibuf& operator=(const xr_swibuf& that);
	xr_swibuf& operator=(xr_swibuf&& that) noexcept;
	~xr_swibuf() override = default;

	void clear();
	void create(uint32_t n);
	// Reserved values, record count (non-zero) and records.
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	std::array<uint32_t, 4> reserved{};
	std::unique_ptr<swi_record[]> records;

private:
	void allocate_records(uint32_t n);
};

// An index buffer as the geometry file and a model's index chunk store it: u32 count, indices.
void save_ibuf(xr_writer& w, const xr_ibuf& ib);
void save_swibuf(xr_writer& w, const xr_swibuf& swi);
