#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/xr_types.h"
#include "world/xr_level_dm.h"

class xr_reader;
class xr_writer;

inline constexpr uint32_t k_details_chunk_header = 0;
inline constexpr uint32_t k_details_chunk_models = 1;
inline constexpr uint32_t k_details_chunk_slots = 2;
inline constexpr uint32_t k_details_version = 3;
inline constexpr uint32_t k_details_version_old = 2;
// A slot item with this model id is empty; ids below it name models, so a list holds at most 63.
inline constexpr uint32_t k_detail_empty_id = 63;
inline constexpr size_t k_detail_model_limit = 63;
// Cells are this many world units on a side.
inline constexpr float k_detail_cell_size = 2.0f;
// 4096 cells of 2 units on a side, 8 km: beyond any level. A larger header grid is damage, and a
// file without models would otherwise be written back as gigabytes of empty slots; a merged grid
// beyond it comes of levels (or a shift) far apart.
inline constexpr uint64_t k_detail_cell_limit = uint64_t(1) << 24;

// Base height code h: base height = h * 0.2 - 200, 12 bits. Out-of-range heights are held at the
// nearest end rather than wrapped around.
float detail_base_height(uint32_t code);
uint32_t detail_height_code(float base_height);

// One cell of the grid: base height, span, four model ids, and values carried through.
struct detail_slot {
	// Bits 0-11 base height code, 12-19 span code, 20-25 model id 0, 26-31 model id 1.
	uint32_t word0 = 0;
	// Bits 0-5 model id 2, 6-11 model id 3, 12-31 carried through.
	uint32_t word1 = 0;
	// One per model id, carried through.
	std::array<uint16_t, 4> values{};

	// The given base height code, span 0, every item empty, nothing carried.
	static detail_slot empty(uint32_t height_code);

	uint32_t height_code() const { return word0 & 0xfff; }
	void set_height_code(uint32_t code) { word0 = (word0 & ~0xfffu) | (code & 0xfff); }
	uint32_t span_code() const { return (word0 >> 12) & 0xff; }
	uint32_t model_id(unsigned k) const { return (k < 2 ? word0 >> (20 + 6 * k) : word1 >> (6 * (k - 2))) & 63; }
	void set_model_id(unsigned k, uint32_t id)
	{
		uint32_t& word = k < 2 ? word0 : word1;
		const unsigned bit = k < 2 ? 20 + 6 * k : 6 * (k - 2);
		word = (word & ~(63u << bit)) | (id & 63) << bit;
	}
	float base_height() const { return detail_base_height(height_code()); }
	float top() const { return base_height() + float(span_code()) * 0.1f + 0.05f; }
	friend bool operator==(const detail_slot&, const detail_slot&) = default;
};

// Where a slot lies, kept while slots move between grids. Record i describes slot i.
struct detail_slot_record {
	uint32_t cell_id = 0;
	uint32_t x_cell = 0;
	uint32_t z_cell = 0;
	// x cell * 2 + min.x, base height, z cell * 2 + min.z; the shift moves it.
	vec3f position;
};

// The cells along x and z of the grid that covers a box.
struct detail_grid_size {
	double x = 0;
	double z = 0;
};
detail_grid_size detail_grid_size_of(const bbox3f& box);

// level.details: detail models and a grid of 2 by 2 unit slots that places them. Versions 2 and 3
// are read (version 2 slots are converted), version 3 is written.
class xr_level_details {
public:
	xr_level_details() = default;
	xr_level_details(xr_level_details&&) = default;
	xr_level_details& operator=(xr_level_details&&) = default;
	virtual ~xr_level_details() = default;

	// A file of no models has no slots to read: the object then holds none.
	void load(xr_reader& r);
	// An object without slots writes an all-empty grid of its header's size.
	void save(xr_writer& w) const;

	uint64_t cell_count() const { return uint64_t(size_x) * size_z; }
	// The box from the header and the slots' heights, and one record per slot, as load makes them.
	void index_slots();
	// Moves the box and the slot records.
	void shift(const vec3f& offset);
	// Recomputes the header from the box and lays the slots out again where their records lie: the
	// first record of a cell keeps it, a cell without one gets an empty slot at the box's lowest
	// height. Every kept slot takes its base height from its record. The slots of `behind` count as
	// following this object's own (so where both fill a cell, this object's stays); it is left
	// without slots.
	void rebuild_grid(xr_level_details* behind = nullptr);

	uint32_t version = k_details_version;
	int32_t offset_x = 0;
	int32_t offset_z = 0;
	uint32_t size_x = 0;
	uint32_t size_z = 0;
	std::vector<std::unique_ptr<xr_level_dm>> models;
	// Row-major: cell i lies at x = i mod size_x, z = i div size_x.
	std::vector<detail_slot> slots;
	std::vector<detail_slot_record> records;
	// min.y and max.y are the lowest base height and the highest top; without slots they stay at
	// +max and -max.
	bbox3f box;
};
