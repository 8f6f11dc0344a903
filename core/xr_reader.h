#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_types.h"

inline constexpr uint32_t k_chunk_compressed = 0x80000000u;
inline constexpr uint32_t k_chunk_id_mask = 0x7fffffffu;

// Where the reader's checks report, fixed: the reports have always named these lines.
inline constexpr fatal_site k_reader_count_site = {"xr_reader", 111};
inline constexpr fatal_site k_reader_seek_site = {"xr_reader", 133};
inline constexpr fatal_site k_reader_short_site = {"xr_reader", 151};
inline constexpr fatal_site k_reader_compressed_header_site = {"xr_reader", 72};
inline constexpr fatal_site k_reader_text_at_end_site = {"xr_reader", 121};
inline constexpr fatal_site k_reader_no_nul_site = {"xr_reader", 123};
inline constexpr fatal_site k_reader_string_at_end_site = {"xr_reader", 131};
inline constexpr fatal_site k_reader_line_at_end_site = {"xr_reader", 140};

// One stored chunk: its header, and its payload inside the reader it was found in.
struct xr_chunk {
	uint32_t stored_id = 0;
	uint32_t size = 0;
	const uint8_t* payload = nullptr;

	uint32_t id() const { return stored_id & k_chunk_id_mask; }
	bool compressed() const { return (stored_id & k_chunk_compressed) != 0; }
};

// A bounds-checked cursor over a byte range. Every read first asks whether enough bytes are left;
// a short range is the fatal "assertion failed", never a read past the end. Readers are values:
// a chunk's reader is a view of its payload (or owns the unpacked bytes of a compressed one).
class xr_reader {
public:
	xr_reader() { link(); }
	xr_reader(const uint8_t* data, size_t size)
	{
		link();
		reset(data, size);
	}
	// xr_temp_reader and xr_mmap_reader are handed out as xr_reader pointers by the file system.
	virtual ~xr_reader() { unlink(); }
	xr_reader(const xr_reader&) = delete;
	xr_reader& operator=(const xr_reader&) = delete;
	// A moved reader takes the range and its keeper and joins the list of live readers as the newest.
	xr_reader(xr_reader&& other) noexcept
		: data_(other.data_), cursor_(other.cursor_), end_(other.end_), keeper_(std::move(other.keeper_)),
		  packed_at_(other.packed_at_)
	{
		link();
	}
	xr_reader& operator=(xr_reader&& other) noexcept
	{
		data_ = other.data_;
		cursor_ = other.cursor_;
		end_ = other.end_;
		keeper_ = std::move(other.keeper_);
		packed_at_ = other.packed_at_;
		return *this;
	}

	// Chunks are found by one walk (xr_chunk_walk, in stored order); these look-ups run it from the
	// start of the range, and the first chunk with the id (compression bit ignored) wins.

	// The chunk with the id, also when it is empty.
	std::optional<xr_chunk> locate_chunk(uint32_t id) const;
	// A reader over the chunk with the id; none when it is missing or empty.
	std::optional<xr_reader> open_chunk(uint32_t id) const;
	// A reader over a chunk found in this reader: a view sharing its keeper, or the unpacked bytes.
	xr_reader open(const xr_chunk& chunk) const;
	// The size of the chunk with the id (0 when missing) with the cursor at its payload; a
	// compressed chunk is fatal, for headers that are read in place, never unpacked.
	uint32_t find_chunk(uint32_t id);

	uint8_t read_u8() { return read_le<uint8_t>(); }
	uint16_t read_u16() { return read_le<uint16_t>(); }
	uint32_t read_u32() { return read_le<uint32_t>(); }
	uint64_t read_u64() { return read_le<uint64_t>(); }
	int16_t read_s16() { return int16_t(read_le<uint16_t>()); }
	int32_t read_s32() { return int32_t(read_le<uint32_t>()); }
	float read_f32() { return std::bit_cast<float>(read_le<uint32_t>()); }
	vec3f read_vec3f()
	{
		vec3f v;
		v.x = read_f32();
		v.y = read_f32();
		v.z = read_f32();
		return v;
	}
	bbox3f read_bbox3f()
	{
		bbox3f b;
		b.min = read_vec3f();
		b.max = read_vec3f();
		return b;
	}
	sphere3f read_sphere3f()
	{
		sphere3f s;
		s.center = read_vec3f();
		s.radius = read_f32();
		return s;
	}
	fmatrix read_fmatrix()
	{
		fmatrix m;
		for (float& f : m.m)
			f = read_f32();
		return m;
	}
	void read_raw(void* dest, size_t n)
	{
		need(n);
		if (n)
			std::memcpy(dest, cursor_, n);
		cursor_ += n;
	}
	void skip(size_t n)
	{
		need(n);
		cursor_ += n;
	}
	// A view of the next n bytes; the cursor moves past them.
	const uint8_t* read_span(size_t n)
	{
		need(n);
		const uint8_t* p = cursor_;
		cursor_ += n;
		return p;
	}
	// Fatal unless count records of record_size bytes fit in what is left (overflow-safe);
	// call before allocating for a count read from the file.
	void check_count(uint64_t count, size_t record_size) const
	{
		if (record_size != 0 && count > remaining() / record_size) [[unlikely]]
			fail_count(count, record_size);
	}

	// NUL-terminated text as a view; fatal at the end or when no NUL comes before it.
	std::string_view read_cstr();
	// NUL-terminated text; without a NUL the text runs to the end of the range.
	void read_string(std::string& s);
	std::string read_string()
	{
		std::string s;
		read_string(s);
		return s;
	}
	// Text up to CR or LF, then the whole run of CR and LF after it.
	void read_line(std::string& s);

	bool at_end() const { return cursor_ >= end_; }
	size_t size() const { return size_t(end_ - data_); }
	size_t tell() const { return size_t(cursor_ - data_); }
	size_t remaining() const { return size_t(end_ - cursor_); }
	void seek(size_t pos)
	{
		check_at(pos <= size(), k_reader_seek_site);
		cursor_ = data_ + pos;
	}
	const uint8_t* data() const { return data_; }
	const uint8_t* pointer() const { return cursor_; }
	// Owns the memory the bytes live in, so that a loader may keep views of them instead of copies;
	// null when the bytes belong to the caller. Chunks share their reader's.
	const std::shared_ptr<const void>& keeper() const { return keeper_; }

	// The readers alive in a step, newest first, so that a stop while a file loads can tell where
	// reading stopped; older() leads to the reader made before this one.
	const xr_reader* older() const { return older_; }
	// Where the packed bytes of a decompressed chunk lie in its parent's range; null otherwise.
	const uint8_t* packed_at() const { return packed_at_; }

protected:
	void reset(const uint8_t* data, size_t size)
	{
		data_ = cursor_ = data;
		end_ = data + size;
	}
	void keep_with(std::shared_ptr<const void> keeper) { keeper_ = std::move(keeper); }

private:
	void need(size_t n) const
	{
		if (remaining() < n) [[unlikely]]
			fail_need(n);
	}
	// Each notes what the read expected, for the line that names the file, then stops at the
	// reader's fixed site.
	[[noreturn]] void fail_need(size_t n) const;
	[[noreturn]] void fail_count(uint64_t count, size_t record_size) const;
	// The live readers of a step form a list, newest first, so a stop can tell where in the file
	// reading was; a reader made outside a step joins none. Every reader leaves its list as it dies
	// (unlink), which the compiler cannot see here.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
	void link()
	{
		xr_speaker* speaker = current_speaker();
		if (!speaker)
			return;
		chain_ = &speaker->live_readers();
		older_ = chain_->newest;
		if (older_)
			older_->newer_ = this;
		chain_->newest = this;
	}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
	void unlink()
	{
		if (!chain_)
			return;
		if (newer_)
			newer_->older_ = older_;
		else
			chain_->newest = older_;
		if (older_)
			older_->newer_ = newer_;
	}
	template <class T> T read_le()
	{
		need(sizeof(T));
		T v = 0;
		for (size_t i = 0; i < sizeof(T); ++i)
			v |= T(T(cursor_[i]) << (8 * i));
		cursor_ += sizeof(T);
		return v;
	}

	const uint8_t* data_ = nullptr;
	const uint8_t* cursor_ = nullptr;
	const uint8_t* end_ = nullptr;
	std::shared_ptr<const void> keeper_;
	const uint8_t* packed_at_ = nullptr;
	xr_reader* older_ = nullptr;
	xr_reader* newer_ = nullptr;
	// The list of the step that made it: steps run side by side, each with readers of its own.
	xr_reader_chain* chain_ = nullptr;
};

// A reader's own failed check, kept by the running step for the line a fatal stop prints first:
// what it needed at its cursor ("4 bytes", "a NUL-terminated string"). Outside a step nothing is kept.
void note_failed_read(const xr_reader& r, std::string expected);
// The same for a record copied out of the newest open reader (a spawn packet): where in the record.
void note_failed_record_read(size_t record_offset, std::string expected);

// The one chunk walk: the chunks of a reader in stored order, each header and payload checked
// against the range as it is passed. The reader's own cursor does not move.
class xr_chunk_walk {
public:
	explicit xr_chunk_walk(const xr_reader& r) : rest_(r.data(), r.size()) {}
	// The next chunk; none at the end of the range.
	std::optional<xr_chunk> next()
	{
		if (rest_.at_end())
			return std::nullopt;
		xr_chunk c;
		c.stored_id = rest_.read_u32();
		c.size = rest_.read_u32();
		c.payload = rest_.read_span(c.size);
		return c;
	}

private:
	xr_reader rest_;
};

// Numbered lists: locate(0), locate(1), ... of one reader in a single walk. Each look-up goes on
// from where the last one stopped and remembers the first chunk of every id it passes, so a list
// of n chunks costs n steps, not n * n, with the same result and the same checks as a look-up
// from the start.
class xr_chunk_sequence {
public:
	explicit xr_chunk_sequence(const xr_reader& r) : r_(r), walk_(r) {}
	// As r.locate_chunk(id).
	std::optional<xr_chunk> locate(uint32_t id);
	// As r.open_chunk(id): none when the chunk is missing or empty.
	std::optional<xr_reader> open(uint32_t id);

private:
	// Numbered lists count from 0: their ids index a table, any others go to a hash map.
	static constexpr uint32_t k_table_ids = 1u << 20;

	const xr_chunk* first_of(uint32_t id) const;
	// Records the chunk unless one with its id came before: the record when it is the first, else null.
	const xr_chunk* remember(const xr_chunk& chunk);

	const xr_reader& r_;
	xr_chunk_walk walk_;
	// A null payload marks an id not passed yet: a passed chunk's payload lies inside the reader.
	std::vector<xr_chunk> table_;
	std::unordered_map<uint32_t, xr_chunk> others_;
};

// A reader that owns its bytes: whole small files and decompressed chunks.
class xr_temp_reader : public xr_reader {
public:
	explicit xr_temp_reader(std::vector<uint8_t> bytes)
	{
		auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
		reset(owned->data(), owned->size());
		keep_with(std::move(owned));
	}
};
