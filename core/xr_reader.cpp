/*
 * Looks up chunks in a reader's range, opens them as readers and reads text at the cursor. The
 * xr_reader look-ups start a fresh walk each time, while a sequence keeps one walk going and
 * remembers what it passed. An uncompressed chunk opens as a view of the parent's bytes, a
 * compressed one as a reader over newly unpacked bytes. Short reads, bad counts and read_cstr
 * failures are noted with the running step before the fatal report.
 */
#include "core/xr_reader.h"

#include <algorithm>
#include <utility>

#include "core/xr_lzhuf.h"

std::optional<xr_chunk> xr_reader::locate_chunk(uint32_t id) const
{
	xr_chunk_walk walk(*this);
	while (auto c = walk.next()) {
		if (c->id() == id)
			return c;
	}
	return std::nullopt;
}

std::optional<xr_reader> xr_reader::open_chunk(uint32_t id) const
{
	const auto c = locate_chunk(id);
	if (!c || c->size == 0)
		return std::nullopt;
	return open(*c);
}

xr_reader xr_reader::open(const xr_chunk& chunk) const
{
	if (chunk.compressed()) {
		// The temporary's range and keeper move into a plain xr_reader, so the unpacked bytes stay
		// put and alive.
		xr_reader unpacked = xr_temp_reader(lzhuf_decode(chunk.payload, chunk.size));
		// Unpacked bytes lie outside the parent's range; this address lets a fatal stop trace them
		// back to the file.
		unpacked.packed_at_ = chunk.payload;
		return unpacked;
	}
	xr_reader view(chunk.payload, chunk.size);
	view.keep_with(keeper_);
	return view;
}

uint32_t xr_reader::find_chunk(uint32_t id)
{
	const auto c = locate_chunk(id);
	// A missing chunk leaves the cursor alone; an empty one also returns 0 but moves it.
	if (!c)
		return 0;
	check_at(!c->compressed(), k_reader_compressed_header_site);
	cursor_ = c->payload;
	return c->size;
}

const xr_chunk* xr_chunk_sequence::first_of(uint32_t id) const
{
	if (id < k_table_ids)
		return id < table_.size() && table_[id].payload ? &table_[id] : nullptr;
	auto found = others_.find(id);
	return found == others_.end() ? nullptr : &found->second;
}

const xr_chunk* xr_chunk_sequence::remember(const xr_chunk& chunk)
{
	const uint32_t id = chunk.id();
	if (id >= k_table_ids) {
		const auto [at, added] = others_.try_emplace(id, chunk);
		return added ? &at->second : nullptr;
	}
	// Growth at least doubles, capped at k_table_ids: with 4 entries, id 4 gives 8 and id 100
	// gives 101.
	if (id >= table_.size())
		table_.resize(std::min<size_t>(k_table_ids, std::max<size_t>(size_t(id) + 1, table_.size() * 2)));
	if (table_[id].payload)
		return nullptr;
	table_[id] = chunk;
	return &table_[id];
}

std::optional<xr_chunk> xr_chunk_sequence::locate(uint32_t id)
{
	if (const xr_chunk* found = first_of(id))
		return *found;
	// A missing id runs the walk to its end; after that, answers come from the records alone.
	while (auto c = walk_.next()) {
		const xr_chunk* first = remember(*c);
		if (first && c->id() == id)
			return *first;
	}
	return std::nullopt;
}

std::optional<xr_reader> xr_chunk_sequence::open(uint32_t id)
{
	const auto c = locate(id);
	if (!c || c->size == 0)
		return std::nullopt;
	return r_.open(*c);
}

void xr_reader::fail_need(size_t n) const
{
	note_failed_read(*this, std::to_string(n) + (n == 1 ? " byte" : " bytes") + ", " + std::to_string(remaining()) +
		" left");
	report_fatal_at(k_assertion_failed, k_reader_short_site);
}

void xr_reader::fail_count(uint64_t count, size_t record_size) const
{
	note_failed_read(*this, std::to_string(count) + " records of " + std::to_string(record_size) + " bytes, " +
		std::to_string(remaining()) + " bytes left");
	report_fatal_at(k_assertion_failed, k_reader_count_site);
}

std::string_view xr_reader::read_cstr()
{
	if (cursor_ >= end_) [[unlikely]] {
		note_failed_read(*this, "a NUL-terminated string");
		report_fatal_at(k_assertion_failed, k_reader_text_at_end_site);
	}
	const void* nul = std::memchr(cursor_, 0, remaining());
	if (!nul) [[unlikely]] {
		note_failed_read(*this, "a NUL-terminated string");
		report_fatal_at(k_assertion_failed, k_reader_no_nul_site);
	}
	std::string_view text(reinterpret_cast<const char*>(cursor_), size_t(static_cast<const uint8_t*>(nul) - cursor_));
	// Steps over the NUL too: "ab" gives a view of 2 characters and moves the cursor by 3.
	cursor_ += text.size() + 1;
	return text;
}

void xr_reader::read_string(std::string& s)
{
	check_at(cursor_ < end_, k_reader_string_at_end_site);
	const void* nul = std::memchr(cursor_, 0, remaining());
	const uint8_t* stop = nul ? static_cast<const uint8_t*>(nul) : end_;
	s.assign(reinterpret_cast<const char*>(cursor_), size_t(stop - cursor_));
	cursor_ = nul ? stop + 1 : end_;
}

void xr_reader::read_line(std::string& s)
{
	check_at(cursor_ < end_, k_reader_line_at_end_site);
	const uint8_t* p = cursor_;
	while (p < end_ && *p != '\r' && *p != '\n')
		++p;
	s.assign(reinterpret_cast<const char*>(cursor_), size_t(p - cursor_));
	// Blank lines vanish with the run: "a\r\n\r\nb" gives "a" and leaves the cursor at b.
	while (p < end_ && (*p == '\r' || *p == '\n'))
		++p;
	cursor_ = p;
}

void note_failed_read(const xr_reader& r, std::string expected)
{
	if (xr_speaker* speaker = current_speaker())
		speaker->note_failed_read(&r, false, 0, std::move(expected));
}

void note_failed_record_read(size_t record_offset, std::string expected)
{
	// With no reader named, the position is worked out from the newest live one.
	if (xr_speaker* speaker = current_speaker())
		speaker->note_failed_read(nullptr, true, record_offset, std::move(expected));
}
