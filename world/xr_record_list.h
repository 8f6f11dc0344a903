#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_lzhuf.h"
#include "core/xr_reader.h"
#include "core/xr_shift.h"
#include "core/xr_types.h"
#include "core/xr_writer.h"

// Where the list's own checks report, fixed: the reports have always named these lines.
inline constexpr fatal_site k_record_list_count_site = {"xr_record_list", 134};
inline constexpr fatal_site k_record_list_ids_site = {"xr_record_list", 150};

inline void translate(fmatrix& m, const vec3f& by)
{
	m.m[12] += by.x;
	m.m[13] += by.y;
	m.m[14] += by.z;
}

// What the array-file layout reports: chunk 0 missing or empty, a version other than 0, a records
// chunk missing, empty or not a whole number of records.
struct array_file_checks {
	fatal_site no_version;
	fatal_site bad_version;
	fatal_site bad_records;
};

// A level file that is an ordered list of placed records: load them, shift them, append a child's,
// save. A record describes only itself:
//   void load(xr_reader&, format...) and void save(xr_writer&, format...) const, mirrored;
//   void shift(const vec3f&), which moves its position or translation;
//   static constexpr size_t min_bytes, the fewest bytes it takes, for layouts that store a count;
//   static constexpr size_t bytes, its fixed size, for the array-file layout.
// The format arguments are whatever the file's version changes in a record's layout.
template <class Record> class xr_record_list {
public:
	xr_record_list() = default;
	xr_record_list(const xr_record_list&) = default;
	xr_record_list(xr_record_list&&) = default;
	xr_record_list& operator=(const xr_record_list&) = default;
	xr_record_list& operator=(xr_record_list&&) = default;
	virtual ~xr_record_list() = default;

	// A zero shift leaves every bit in place.
	void shift(const vec3f& by)
	{
		if (is_zero_shift(by))
			return;
		for (Record& record : records)
			record.shift(by);
	}

	// The child's records follow this list's, in order; the child is left empty.
	void append(xr_record_list& child)
	{
		if (records.empty()) {
			records.swap(child.records);
			return;
		}
		records.insert(records.end(), std::make_move_iterator(child.records.begin()),
			std::make_move_iterator(child.records.end()));
		child.records.clear();
	}

	// count records back to back; the count is checked against the bytes left first.
	template <class... Format> void load_records(xr_reader& r, uint64_t count, const Format&... format)
	{
		r.check_count(count, Record::min_bytes);
		records.clear();
		records.resize(size_t(count));
		for (Record& record : records)
			record.load(r, format...);
	}
	template <class... Format> void save_records(xr_writer& w, const Format&... format) const
	{
		for (const Record& record : records)
			record.save(w, format...);
	}

	// A u32 count, then the records.
	template <class... Format> void load_counted(xr_reader& r, const Format&... format)
	{
		const uint32_t count = r.read_u32();
		load_records(r, count, format...);
	}
	template <class... Format> void save_counted(xr_writer& w, const Format&... format) const
	{
		check_at(records.size() <= UINT32_MAX, k_record_list_count_site);
		w.write_u32(uint32_t(records.size()));
		save_records(w, format...);
	}

	// One record per chunk, numbered from first_id up to the first missing number.
	template <class... Format> void load_numbered(const xr_reader& r, uint32_t first_id, const Format&... format)
	{
		// Every chunk is passed (and checked) before the first record loads.
		std::vector<xr_chunk> chunks;
		xr_chunk_sequence numbered(r);
		for (uint32_t id = first_id; id <= k_chunk_id_mask; ++id) {
			const auto c = numbered.locate(id);
			if (!c)
				break;
			chunks.push_back(*c);
		}
		records.clear();
		records.resize(chunks.size());
		for (size_t i = 0; i < chunks.size(); ++i) {
			xr_reader chunk = r.open(chunks[i]);
			records[i].load(chunk, format...);
		}
	}
	template <class... Format> void save_numbered(xr_writer& w, uint32_t first_id, const Format&... format) const
	{
		check_at(records.size() <= k_chunk_id_mask - first_id, k_record_list_ids_site);
		uint32_t id = first_id;
		for (const Record& record : records) {
			w.open_chunk(id++);
			record.save(w, format...);
			w.close_chunk();
		}
	}

	// Numbered records after an optional version chunk: a chunk 0 of exactly four bytes holds the
	// version, which must be `expected`, and the records follow from chunk 1; any other chunk 0 is
	// the first record of a file without a version (version 0). Records learn whether the file has
	// a version.
	uint32_t load_versioned(const xr_reader& r, uint32_t expected, const fatal_site& bad_version)
	{
		uint32_t version = 0;
		if (const auto first = r.locate_chunk(0)) {
			xr_reader chunk = r.open(*first);
			if (chunk.size() == 4) {
				version = chunk.read_u32();
				check_at(version == expected, bad_version);
			}
		}
		load_numbered(r, version ? 1 : 0, version != 0);
		return version;
	}
	void save_versioned(xr_writer& w, uint32_t version) const
	{
		if (version) {
			w.open_chunk(0);
			w.write_u32(version);
			w.close_chunk();
		}
		save_numbered(w, version ? 1 : 0, version != 0);
	}

	// Chunk 0 holds the version (0) in its first four bytes, chunk 1 the fixed-size records.
	void load_array_file(const xr_reader& r, const array_file_checks& checks)
	{
		const auto head = r.locate_chunk(0);
		if (!head || head->size == 0)
			report_fatal_at(k_unexpected_code_path, checks.no_version);
		check_at(r.open(*head).read_u32() == 0, checks.bad_version);
		const auto body_chunk = r.locate_chunk(1);
		check_at(body_chunk && body_chunk->size != 0, checks.bad_records);
		xr_reader body = r.open(*body_chunk);
		check_at(body.size() != 0 && body.size() % Record::bytes == 0, checks.bad_records);
		load_records(body, body.size() / Record::bytes);
	}
	void save_array_file(xr_writer& w) const
	{
		w.open_chunk(0);
		w.write_u32(0);
		w.close_chunk();
		w.open_chunk(1);
		save_records(w);
		w.close_chunk();
	}

	std::vector<Record> records;
};
