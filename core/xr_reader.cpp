#include "core/xr_reader.h"

#include <algorithm>

#include "core/xr_lzhuf.h"
#include "core/xr_reading_file.h"

bool xr_reader::scan(uint32_t id, uint32_t& stored_id, uint32_t& size)
{
	cursor_ = data_;
	while (cursor_ < end_) {
		stored_id = read_u32();
		size = read_u32();
		if ((stored_id & k_chunk_id_mask) == id)
			return true;
		skip(size);
	}
	return false;
}

const xr_chunk_sequence::chunk_ref* xr_chunk_sequence::first_of(uint32_t id) const
{
	if (id < k_table_ids)
		return id < table_.size() && table_[id].payload ? &table_[id] : nullptr;
	auto found = others_.find(id);
	return found == others_.end() ? nullptr : &found->second;
}

const xr_chunk_sequence::chunk_ref* xr_chunk_sequence::remember(uint32_t id, const chunk_ref& chunk)
{
	if (id >= k_table_ids) {
		const auto [at, added] = others_.try_emplace(id, chunk);
		return added ? &at->second : nullptr;
	}
	if (id >= table_.size())
		table_.resize(std::min<size_t>(k_table_ids, std::max<size_t>(size_t(id) + 1, table_.size() * 2)));
	if (table_[id].payload)
		return nullptr;
	table_[id] = chunk;
	return &table_[id];
}

std::unique_ptr<xr_reader> xr_chunk_sequence::open(uint32_t id)
{
	const chunk_ref* found = first_of(id);
	if (!found) {
		r_.cursor_ = scanned_;
		while (r_.cursor_ < r_.end_) {
			uint32_t stored_id, size;
			// Passing a chunk checks its size as the look-up that stops on it would.
			const uint8_t* payload = r_.pass_chunk(stored_id, size);
			const uint32_t passed = stored_id & k_chunk_id_mask;
			const chunk_ref* first = remember(passed, {stored_id, size, payload});
			if (first && passed == id) {
				found = first;
				break;
			}
		}
		scanned_ = r_.cursor_;
		if (!found)
			return nullptr;
	}
	if (found->size == 0)
		return nullptr;
	return r_.make_chunk_reader(found->stored_id, found->payload, found->size);
}

uint32_t xr_reader::find_chunk(uint32_t id)
{
	uint32_t stored_id, size;
	if (!scan(id, stored_id, size))
		return 0;
	xr_check((stored_id & k_chunk_compressed) == 0);
	return size;
}

std::unique_ptr<xr_reader> xr_reader::open_chunk(uint32_t id)
{
	uint32_t stored_id, size;
	if (!scan(id, stored_id, size) || size == 0)
		return nullptr;
	need(size);
	return make_chunk_reader(stored_id, cursor_, size);
}

uint32_t xr_reader::read_chunk(uint32_t id, void* dest, size_t dest_size)
{
	uint32_t stored_id, size;
	if (!scan(id, stored_id, size) || size == 0)
		return 0;
	xr_check(size <= dest_size);
	read_raw(dest, size);
	return size;
}

bool xr_reader::open_next_chunk(std::unique_ptr<xr_reader>& chunk, uint32_t& id)
{
	if (!chunk)
		next_ = data_;
	chunk.reset();
	if (next_ >= end_)
		return false;
	cursor_ = next_;
	uint32_t size;
	const uint8_t* payload = pass_chunk(id, size);
	next_ = cursor_;
	chunk = make_chunk_reader(id, payload, size);
	return true;
}

std::unique_ptr<xr_reader> xr_reader::make_chunk_reader(uint32_t stored_id, const uint8_t* payload, uint32_t size)
{
	if (stored_id & k_chunk_compressed) {
		auto unpacked = std::make_unique<xr_temp_reader>(lzhuf_decode(payload, size));
		unpacked->packed_at_ = payload;
		return unpacked;
	}
	auto chunk = std::make_unique<xr_reader>(payload, size);
	chunk->keep_with(keeper_);
	return chunk;
}

void xr_reader::fail_need(size_t n, unsigned line) const
{
	note_failed_read(*this, std::to_string(n) + (n == 1 ? " byte" : " bytes") + ", " + std::to_string(remaining()) +
		" left");
	report_fatal(k_assertion_failed, "xr_reader", line);
}

void xr_reader::fail_count(uint64_t count, size_t record_size, unsigned line) const
{
	note_failed_read(*this, std::to_string(count) + " records of " + std::to_string(record_size) + " bytes, " +
		std::to_string(remaining()) + " bytes left");
	report_fatal(k_assertion_failed, "xr_reader", line);
}

std::string_view xr_reader::read_cstr()
{
	const void* nul = cursor_ < end_ ? std::memchr(cursor_, 0, remaining()) : nullptr;
	if (!nul) [[unlikely]] {
		note_failed_read(*this, "a NUL-terminated string");
		xr_fatal(k_assertion_failed);
	}
	std::string_view text(reinterpret_cast<const char*>(cursor_), size_t(static_cast<const uint8_t*>(nul) - cursor_));
	cursor_ += text.size() + 1;
	return text;
}

void xr_reader::read_string(std::string& s)
{
	xr_check(cursor_ < end_);
	const void* nul = std::memchr(cursor_, 0, remaining());
	const uint8_t* stop = nul ? static_cast<const uint8_t*>(nul) : end_;
	s.assign(reinterpret_cast<const char*>(cursor_), size_t(stop - cursor_));
	cursor_ = nul ? stop + 1 : end_;
}

void xr_reader::read_line(std::string& s)
{
	xr_check(cursor_ < end_);
	const uint8_t* p = cursor_;
	while (p < end_ && *p != '\r' && *p != '\n')
		++p;
	s.assign(reinterpret_cast<const char*>(cursor_), size_t(p - cursor_));
	while (p < end_ && (*p == '\r' || *p == '\n'))
		++p;
	cursor_ = p;
}
