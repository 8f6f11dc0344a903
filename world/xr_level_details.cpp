/*
 * Loads, saves, shifts and regrids a level's detail objects: a list of models and a grid of slots
 * that name them. Beside the slots runs a parallel list of records holding each slot's cell and
 * world position, which index_slots derives after a load. A shift moves only the box and the
 * records, so slots and header values describe the old place until rebuild_grid lays the records
 * out again, optionally together with those of a second object. Slots and records must stay equal
 * in number and order throughout, because one index serves both.
 */
#include "world/xr_level_details.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_shift.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_header = {"xr_level_details", 72};
constexpr fatal_site k_bad_version = {"xr_level_details", 75};
constexpr fatal_site k_no_models = {"xr_level_details", 86};
constexpr fatal_site k_model_count_mismatch = {"xr_level_details", 96};
constexpr fatal_site k_old_slots_not_whole = {"xr_level_details", 96};
constexpr fatal_site k_slots_not_whole = {"xr_level_details", 100};
constexpr fatal_site k_slot_count_not_grid = {"xr_level_details", 129};
constexpr fatal_site k_grid_value_out_of_range = {"xr_level_details", 142};
constexpr fatal_site k_grid_too_large = {"xr_level_details", 196};
constexpr fatal_site k_saved_slots_not_grid = {"xr_level_details", 207};
constexpr fatal_site k_indexed_slots_not_grid = {"xr_level_details", 234};
constexpr fatal_site k_records_not_slots = {"xr_level_details", 275};
constexpr fatal_site k_appended_records_not_slots = {"xr_level_details", 278};
constexpr fatal_site k_too_many_records = {"xr_level_details", 279};

// Two 32-bit words and four 16-bit values.
constexpr size_t k_slot_bytes = 16;
// Two floats, four pairs of a byte and a 16-bit value, and two bytes that are skipped: 8 + 12 + 2.
constexpr size_t k_old_slot_bytes = 22;
constexpr uint32_t k_max_height_code = 0xfff;
constexpr uint32_t k_max_span_code = 0xff;
// Bits 12-31 of word 1 in a converted version 2 slot.
constexpr uint32_t k_old_slot_word1 = 0x77000;
// Marks an unfilled cell; rebuild_grid insists on fewer records than this, so no index can equal
// it.
constexpr uint32_t k_no_record = UINT32_MAX;

// A floored or ceiled code held to [0, max]; NaN gives 0.
uint32_t held_code(double v, uint32_t max)
{
	if (!(v > 0))
		return 0;
	// Compared before the cast, because converting a double too large for uint32_t is undefined.
	return v >= double(max) ? max : uint32_t(v);
}

uint32_t id_bits(uint32_t id)
{
	// Each id has six bits in a slot word; a higher bit would spill into the neighbouring field.
	return id & 63;
}

detail_slot decode_slot(const uint8_t* p)
{
	detail_slot s;
	s.word0 = load_u32_le(p);
	s.word1 = load_u32_le(p + 4);
	for (unsigned k = 0; k < 4; ++k)
		s.values[k] = load_u16_le(p + 8 + 2 * k);
	return s;
}

void encode_slot(const detail_slot& s, uint8_t* p)
{
	store_u32_le(p, s.word0);
	store_u32_le(p + 4, s.word1);
	for (unsigned k = 0; k < 4; ++k)
		store_u16_le(p + 8 + 2 * k, s.values[k]);
}

// Turns an old slot into the present two-word form while reading, so the rest of the code knows
// one layout only.
detail_slot read_old_slot(xr_reader& r)
{
	const float lowest = r.read_f32();
	const float highest = r.read_f32();
	uint32_t ids[4];
	detail_slot s;
	for (unsigned k = 0; k < 4; ++k) {
		// Ids and values alternate in the record, so both must be read in the same pass.
		ids[k] = id_bits(r.read_u8());
		s.values[k] = r.read_u16();
	}
	r.skip(2);
	uint32_t h = 0, span = 0;
	// A slot without a positive height keeps code 0 for both base and span.
	if (highest > lowest) {
		// The base is rounded down in steps of 0.2 and the span up in steps of 0.1, measured from
		// that rounded base so that it still covers highest. From -10.1 to -9.05 gives code 949, a
		// base of -10.2, and a span of ceil(11.5) = 12.
		h = held_code(std::floor((lowest + 200.0f) * 5.0f), k_max_height_code);
		span = held_code(std::ceil((highest - detail_base_height(h)) * 10.0f), k_max_span_code);
	}
	// Bits 0-11 hold the base, 12-19 the span, 20-25 and 26-31 the first two ids; the other two
	// ids fill bits 0-11 of word 1.
	s.word0 = h | span << 12 | ids[0] << 20 | ids[1] << 26;
	s.word1 = k_old_slot_word1 | ids[2] | ids[3] << 6;
	return s;
}

// Sub-chunks 0, 1, 2, ... until a number is missing; their number must be the header's.
void load_models(xr_reader& r, uint32_t model_count, std::vector<std::unique_ptr<xr_level_dm>>& models)
{
	auto list = r.open_chunk(k_details_chunk_models);
	if (!list)
		report_fatal_at(k_assertion_failed, k_no_models);
	xr_chunk_sequence numbered(*list);
	for (uint32_t id = 0; auto m = numbered.open(id); ++id) {
		models.push_back(std::make_unique<xr_level_dm>());
		models.back()->load(*m);
	}
	if (models.size() != model_count) {
		log_msg("level.details: the header names %u models, the model chunk holds %zu", model_count, models.size());
		report_fatal_at(k_assertion_failed, k_model_count_mismatch);
	}
}

// Needs the version and grid size already read into d, since they fix the record size and the
// expected count.
void load_slots(xr_reader& r, const xr_level_details& d, std::vector<detail_slot>& slots)
{
	const bool old = d.version == k_details_version_old;
	const size_t slot_bytes = old ? k_old_slot_bytes : k_slot_bytes;
	auto chunk = r.open_chunk(k_details_chunk_slots);
	if (!chunk || chunk->size() % slot_bytes != 0)
		report_fatal_at(k_assertion_failed, old ? k_old_slots_not_whole : k_slots_not_whole);
	const uint64_t count = chunk->size() / slot_bytes;
	if (count != d.cell_count()) {
		log_msg("level.details: %" PRIu64 " slots for a grid of %u by %u cells", count, d.size_x, d.size_z);
		report_fatal_at(k_assertion_failed, k_slot_count_not_grid);
	}
	slots.resize(count);
	if (old) {
		for (detail_slot& s : slots)
			s = read_old_slot(*chunk);
		return;
	}
	const uint8_t* p = chunk->read_span(size_t(count) * slot_bytes);
	for (detail_slot& s : slots) {
		s = decode_slot(p);
		p += slot_bytes;
	}
}

bool has_heights(const bbox3f& box)
{
	// False for a box made by index_slots without slots, whose lowest is FLT_MAX and highest
	// -FLT_MAX.
	return box.min.y <= box.max.y;
}

// The base height of a cell that no slot fills: the lowest of the level, or code 0 without any.
float empty_height(const bbox3f& box)
{
	return has_heights(box) ? box.min.y : detail_base_height(0);
}

// A header value of the rebuilt grid; a box too large for the header is fatal.
double checked_grid_value(double v, double lo, double hi, const char* what)
{
	// Phrased as being inside the range, so NaN fails it as well.
	if (v >= lo && v <= hi)
		return v;
	log_msg("level.details: the merged grid's %s of %g is out of range", what, v);
	report_fatal_at(k_assertion_failed, k_grid_value_out_of_range);
}

// Picks the nearest grid point, two units apart: distances from 3 up to just under 5 give cell 2.
// There must be at least one cell, or the last-cell index would wrap.
uint32_t cell_of(float distance, uint32_t cells)
{
	const float v = std::floor(distance * 0.5f + 0.5f);
	if (!(v > 0))
		return 0;
	// Rounding can put a record on the far edge; it belongs to the last cell.
	return v >= float(cells) ? cells - 1 : uint32_t(v);
}

} // namespace

// Widths are rounded to whole cells of two units, so 5.0 gives 3 and 4.9 gives 2. The result stays
// in double so that the caller can check its range before converting.
detail_grid_size detail_grid_size_of(const bbox3f& box)
{
	return {std::floor((double(box.max.x) - box.min.x) * 0.5 + 0.5), std::floor((double(box.max.z) - box.min.z) * 0.5 + 0.5)};
}

float detail_base_height(uint32_t code)
{
	return float(code) * 0.2f - 200.0f;
}

// The inverse of detail_base_height. Adding one half rounds to the nearest code, so float error
// does not lower it: code 950 gives -10, and (190 / 0.2) + 0.5 floors back to 950.
uint32_t detail_height_code(float base_height)
{
	return held_code(std::floor((base_height + 200.0f) / 0.2f + 0.5f), k_max_height_code);
}

detail_slot detail_slot::empty(uint32_t height_code)
{
	detail_slot s;
	s.word0 = (height_code & k_max_height_code) | k_detail_empty_id << 20 | k_detail_empty_id << 26;
	s.word1 = k_detail_empty_id | k_detail_empty_id << 6;
	return s;
}

void xr_level_details::load(xr_reader& r)
{
	models.clear();
	slots.clear();
	auto header = r.open_chunk(k_details_chunk_header);
	if (!header)
		report_fatal_at(k_unexpected_code_path, k_no_header);
	version = header->read_u32();
	if (version != k_details_version && version != k_details_version_old)
		report_fatal_at(k_assertion_failed, k_bad_version);
	const uint32_t model_count = header->read_u32();
	offset_x = header->read_s32();
	offset_z = header->read_s32();
	size_x = header->read_u32();
	size_z = header->read_u32();
	// Checked before slots are allocated, as the grid size comes straight from the file.
	if (cell_count() > k_detail_cell_limit) {
		log_msg("level.details: a grid of %u by %u cells is too large", size_x, size_z);
		report_fatal_at(k_assertion_failed, k_grid_too_large);
	}
	// With no models the slot chunk is not opened and slots stays empty, a state that save and
	// index_slots both accept.
	if (model_count != 0) {
		load_models(r, model_count, models);
		load_slots(r, *this, slots);
	}
	index_slots();
}

void xr_level_details::save(xr_writer& w) const
{
	check_at(slots.empty() || slots.size() == cell_count(), k_saved_slots_not_grid);
	w.open_chunk(k_details_chunk_models);
	for (size_t id = 0; id < models.size(); ++id) {
		w.open_chunk(uint32_t(id));
		models[id]->save(w);
		w.close_chunk();
	}
	w.close_chunk();
	w.open_chunk(k_details_chunk_slots);
	// A grid without slots is still written at full size, with the same empty slot in every cell.
	// The write after this block then has a count of zero and adds no records.
	if (slots.empty()) {
		const detail_slot empty = detail_slot::empty(detail_height_code(empty_height(box)));
		write_records(w, size_t(cell_count()), k_slot_bytes, [&empty](size_t, uint8_t* out) { encode_slot(empty, out); });
	}
	write_records(w, slots.size(), k_slot_bytes, [this](size_t i, uint8_t* out) { encode_slot(slots[i], out); });
	w.close_chunk();
	w.open_chunk(k_details_chunk_header);
	// The current version is written even for a map loaded from the old one, since its slots were
	// converted while loading.
	w.write_u32(k_details_version);
	w.write_u32(uint32_t(models.size()));
	w.write_s32(offset_x);
	w.write_s32(offset_z);
	w.write_u32(size_x);
	w.write_u32(size_z);
	w.close_chunk();
}

void xr_level_details::index_slots()
{
	check_at(slots.empty() || slots.size() == cell_count(), k_indexed_slots_not_grid);
	// The offsets count the cells from the grid's first cell to the world origin, hence the minus
	// sign.
	box.min.x = -k_detail_cell_size * float(offset_x);
	box.min.z = -k_detail_cell_size * float(offset_z);
	box.max.x = box.min.x + k_detail_cell_size * float(size_x);
	box.max.z = box.min.z + k_detail_cell_size * float(size_z);
	// Heights are never NaN, so plain comparisons give what fmin and fmax would, without a call each.
	float lowest = FLT_MAX;
	float highest = -FLT_MAX;
	for (const detail_slot& s : slots) {
		const float base = s.base_height();
		const float top = s.top();
		lowest = base < lowest ? base : lowest;
		highest = top > highest ? top : highest;
	}
	// Without slots these remain FLT_MAX and -FLT_MAX, which has_heights reads as no heights.
	box.min.y = lowest;
	box.max.y = highest;
	records.resize(slots.size());
	if (slots.empty())
		return;
	// Ids run along x first, then z, the same z * size_x + x that rebuild_grid computes.
	uint32_t id = 0;
	for (uint32_t z = 0; z < size_z; ++z) {
		for (uint32_t x = 0; x < size_x; ++x, ++id) {
			const vec3f position{float(x) * k_detail_cell_size + box.min.x, slots[id].base_height(),
				float(z) * k_detail_cell_size + box.min.z};
			records[id] = {id, x, z, position};
		}
	}
}

void xr_level_details::shift(const vec3f& offset)
{
	if (is_zero_shift(offset))
		return;
	// The offsets and the slots' height codes are left as they were, so a save that should show
	// the move needs rebuild_grid first.
	box.min += offset;
	box.max += offset;
	for (detail_slot_record& record : records)
		record.position += offset;
}

// The box must already cover the records of both objects: it is not merged here, and a record
// outside it would be pushed into an edge cell.
void xr_level_details::rebuild_grid(xr_level_details* behind)
{
	check_at(records.size() == slots.size(), k_records_not_slots);
	const size_t own = records.size();
	const size_t appended = behind ? behind->records.size() : 0;
	check_at(!behind || behind->slots.size() == appended, k_appended_records_not_slots);
	check_at(own + appended < k_no_record, k_too_many_records);
	// Undoes the box computation in index_slots: a box starting at x -20 gives floor(0.5 + 10) =
	// 10. The range check has to precede the conversion to int32_t.
	offset_x = int32_t(checked_grid_value(std::floor(0.5 - double(box.min.x) * 0.5), INT32_MIN, INT32_MAX, "x offset"));
	offset_z = int32_t(checked_grid_value(std::floor(0.5 - double(box.min.z) * 0.5), INT32_MIN, INT32_MAX, "z offset"));
	const detail_grid_size size = detail_grid_size_of(box);
	size_x = uint32_t(checked_grid_value(size.x, 0, UINT32_MAX, "x size"));
	size_z = uint32_t(checked_grid_value(size.z, 0, UINT32_MAX, "z size"));
	const uint64_t cells = cell_count();
	// Keeps the 32-bit cell ids computed below from wrapping.
	checked_grid_value(double(cells), 0, UINT32_MAX, "cell count");

	// Record n is own record n or, from own on, the appended one n - own. The first record of a
	// cell keeps it, so this object's slots stay where both fill a cell.
	std::vector<uint32_t> owner(cells, k_no_record);
	// Updates each record's cell as it goes, even when the cell is already taken; such a record
	// loses its place and is absent from the new grid.
	auto place = [&](std::vector<detail_slot_record>& list, size_t first) {
		for (size_t i = 0; i < list.size(); ++i) {
			detail_slot_record& record = list[i];
			record.x_cell = cell_of(record.position.x - box.min.x, size_x);
			record.z_cell = cell_of(record.position.z - box.min.z, size_z);
			record.cell_id = record.z_cell * size_x + record.x_cell;
			uint32_t& cell_owner = owner[record.cell_id];
			if (cell_owner == k_no_record)
				cell_owner = uint32_t(first + i);
		}
	};
	// An empty grid has no owner entries to index and no last cell to fall back on.
	if (cells != 0) {
		place(records, 0);
		if (behind)
			place(behind->records, own);
	}

	const float low = empty_height(box);
	const detail_slot empty = detail_slot::empty(detail_height_code(low));
	std::vector<detail_slot> grid;
	std::vector<detail_slot_record> placed;
	grid.reserve(cells);
	placed.reserve(cells);
	uint32_t id = 0;
	for (uint32_t z = 0; z < size_z; ++z) {
		for (uint32_t x = 0; x < size_x; ++x, ++id) {
			const uint32_t from = owner[id];
			if (from == k_no_record) {
				grid.push_back(empty);
				placed.push_back({id, x, z,
					{float(x) * k_detail_cell_size + box.min.x, low, float(z) * k_detail_cell_size + box.min.z}});
				continue;
			}
			// With 100 own records, owner 105 means entry 5 of behind.
			const bool own_slot = from < own;
			const detail_slot_record& record = own_slot ? records[from] : behind->records[from - own];
			grid.push_back(own_slot ? slots[from] : behind->slots[from - own]);
			// The record's height may have been shifted since the slot was read, so the code is
			// worked out again from it.
			grid.back().set_height_code(detail_height_code(record.position.y));
			placed.push_back(record);
		}
	}
	// The old lists are replaced only now because the loop above still reads from them.
	slots = std::move(grid);
	records = std::move(placed);
	// Only behind's slots and records are emptied; its models are left for the caller.
	if (behind) {
		behind->slots.clear();
		behind->records.clear();
	}
}
