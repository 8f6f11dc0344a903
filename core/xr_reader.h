#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_types.h"

inline constexpr uint32_t k_chunk_compressed = 0x80000000u;
inline constexpr uint32_t k_chunk_id_mask = 0x7fffffffu;

// A bounds-checked cursor over a byte range. Every read first asks whether enough bytes are left;
// a short range is the fatal "assertion failed", never a read past the end.
class xr_reader {
public:
	xr_reader() { link(); }
	xr_reader(const uint8_t* data, size_t size)
	{
		link();
		reset(data, size);
	}
	virtual ~xr_reader() { unlink(); }
	xr_reader(const xr_reader&) = delete;
	xr_reader& operator=(const xr_reader&) = delete;

	// Chunk look-ups restart from the start of the range; the first chunk with the id wins.
	uint32_t find_chunk(uint32_t id);
	std::unique_ptr<xr_reader> open_chunk(uint32_t id);
	uint32_t read_chunk(uint32_t id, void* dest, size_t dest_size);
	// Iterates the chunks in stored order: pass an empty pointer to start, the previous chunk to go on.
	// Reports the id as stored (compression bit included); a chunk of size 0 gives an empty reader.
	bool open_next_chunk(std::unique_ptr<xr_reader>& chunk, uint32_t& id);
	// visit(stored id) for every chunk in stored order, each checked as open_next_chunk checks it,
	// without a reader per chunk.
	template <class Visit> void visit_chunk_ids(Visit visit)
	{
		cursor_ = data_;
		while (cursor_ < end_) {
			uint32_t id, size;
			const uint8_t* payload = pass_chunk(id, size);
			// Opening a compressed chunk decodes it, which is a check of its own.
			if (id & k_chunk_compressed)
				make_chunk_reader(id, payload, size);
			visit(id);
		}
	}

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
			fail_count(count, record_size, __LINE__);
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
		xr_check(pos <= size());
		cursor_ = data_ + pos;
	}
	const uint8_t* data() const { return data_; }
	const uint8_t* pointer() const { return cursor_; }
	// Owns the memory the bytes live in, so that a loader may keep views of them instead of copies;
	// null when the bytes belong to the caller. Chunks share their reader's.
	const std::shared_ptr<const void>& keeper() const { return keeper_; }

	// The readers alive, newest first, so that a stop while a file loads can tell where reading
	// stopped; older() leads to the reader made before this one.
	static const xr_reader* newest() { return newest_; }
	const xr_reader* older() const { return older_; }
	// Where the packed bytes of a decompressed chunk lie in its parent's range; null otherwise.
	const uint8_t* packed_at() const { return packed_at_; }

protected:
	void reset(const uint8_t* data, size_t size)
	{
		data_ = cursor_ = next_ = data;
		end_ = data + size;
	}
	void keep_with(std::shared_ptr<const void> keeper) { keeper_ = std::move(keeper); }

private:
	void need(size_t n) const
	{
		if (remaining() < n) [[unlikely]]
			fail_need(n, __LINE__);
	}
	[[noreturn]] void fail_need(size_t n, unsigned line) const;
	[[noreturn]] void fail_count(uint64_t count, size_t record_size, unsigned line) const;
	void link()
	{
		older_ = newest_;
		if (newest_)
			newest_->newer_ = this;
		newest_ = this;
	}
	void unlink()
	{
		if (newer_)
			newer_->older_ = older_;
		else
			newest_ = older_;
		if (older_)
			older_->newer_ = newer_;
	}
	// Reads the chunk header at the cursor and moves past its payload, whose start it returns.
	const uint8_t* pass_chunk(uint32_t& stored_id, uint32_t& size)
	{
		stored_id = read_u32();
		size = read_u32();
		return read_span(size);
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
	// Finds the first chunk with the id; leaves the cursor at its payload and returns its stored
	// id and size. False when none matches.
	bool scan(uint32_t id, uint32_t& stored_id, uint32_t& size);
	std::unique_ptr<xr_reader> make_chunk_reader(uint32_t stored_id, const uint8_t* payload, uint32_t size);
	friend class xr_chunk_sequence;

	const uint8_t* data_ = nullptr;
	const uint8_t* cursor_ = nullptr;
	const uint8_t* end_ = nullptr;
	const uint8_t* next_ = nullptr;
	std::shared_ptr<const void> keeper_;
	const uint8_t* packed_at_ = nullptr;
	xr_reader* older_ = nullptr;
	xr_reader* newer_ = nullptr;
	// The program reads on one thread.
	static inline xr_reader* newest_ = nullptr;
};

// open_chunk(0), open_chunk(1), ... of one reader in a single pass over its chunks: each look-up
// goes on from where the last one stopped and remembers the first chunk of every id it passes, so
// a list of n chunks costs n steps, not n * n, with the same result and the same checks.
class xr_chunk_sequence {
public:
	explicit xr_chunk_sequence(xr_reader& r) : r_(r), scanned_(r.data_) {}
	// As r.open_chunk(id): the first chunk with the id, none when it is missing or empty.
	std::unique_ptr<xr_reader> open(uint32_t id);

private:
	struct chunk_ref {
		uint32_t stored_id = 0;
		uint32_t size = 0;
		// Null until a chunk with the id has been passed: a passed chunk's payload lies inside the reader.
		const uint8_t* payload = nullptr;
	};
	// Numbered lists count from 0: their ids index a table, any others go to a hash map.
	static constexpr uint32_t k_table_ids = 1u << 20;

	const chunk_ref* first_of(uint32_t id) const;
	// Records the chunk unless one with its id came before: the record when it is the first, else null.
	const chunk_ref* remember(uint32_t id, const chunk_ref& chunk);

	xr_reader& r_;
	const uint8_t* scanned_;
	std::vector<chunk_ref> table_;
	std::unordered_map<uint32_t, chunk_ref> others_;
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
