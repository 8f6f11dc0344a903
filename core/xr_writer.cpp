/*
 * Builds chunks and text on top of write_raw, seek and tell, which each concrete writer supplies,
 * and implements the growth and seeking of the memory writer. Chunks nest through a stack of start
 * positions: opening pushes one, closing patches the size of the innermost. Every open_chunk
 * therefore needs its close_chunk, in reverse order.
 */
#include "core/xr_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/xr_log.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_open_chunk = {"xr_writer", 24};
constexpr fatal_site k_chunk_before_start = {"xr_writer", 27};
constexpr fatal_site k_chunk_too_large = {"xr_writer", 29};
constexpr fatal_site k_block_too_large = {"xr_writer", 38};
constexpr fatal_site k_line_cut = {"xr_writer", 58};
constexpr fatal_site k_reserve_beyond_memory = {"xr_writer", 73};
constexpr fatal_site k_seek_beyond_end = {"xr_writer", 90};

constexpr size_t k_format_buffer = 8192;
}

void xr_writer::open_chunk(uint32_t id)
{
	write_u32(id);
	// Placeholder for the size; the position pushed next is that of the first data byte after it.
	write_u32(0);
	open_chunks_.push_back(tell());
}

void xr_writer::close_chunk()
{
	check_at(!open_chunks_.empty(), k_no_open_chunk);
	uint64_t start = open_chunks_.back();
	uint64_t current = tell();
	check_at(current >= start, k_chunk_before_start);
	// A chunk's size field holds 32 bits.
	check_at(current - start <= UINT32_MAX, k_chunk_too_large);
	// The size field is the 4 bytes before the data: data from 8 to 20 gets 12 written at 4, then
	// writing resumes at 20.
	seek(start - 4);
	write_u32(uint32_t(current - start));
	seek(current);
	open_chunks_.pop_back();
}

void xr_writer::write_chunk(uint32_t id, const void* data, size_t size)
{
	check_at(size <= UINT32_MAX, k_block_too_large);
	write_u32(id);
	write_u32(uint32_t(size));
	write_raw(data, size);
}

void xr_writer::write_cstr(std::string_view text)
{
	write_raw(text.data(), text.size());
	write_u8(0);
}

void xr_writer::write_format(const char* format, ...)
{
	char buffer[k_format_buffer];
	va_list args;
	va_start(args, format);
	int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	// A cut line would silently corrupt the text file.
	check_at(n >= 0 && size_t(n) < sizeof(buffer), k_line_cut);
	if (n > 0)
		write_raw(buffer, size_t(n));
}

void xr_memory_writer::grow(size_t more)
{
	// Half as much again each time keeps the copies linear in the final size.
	const size_t capacity = size_t(limit_ - bytes_.get());
	// Counted from the current position: 1000 full bytes asked for 10 more grow by 500 to 1500,
	// and an empty writer starts with at least 256.
	reserve(std::max({more, capacity / 2, size_t(256)}));
}

void xr_memory_writer::reserve(size_t more)
{
	const size_t pos = size_t(put_ - bytes_.get());
	check_at(more <= SIZE_MAX - pos, k_reserve_beyond_memory);
	if (more <= size_t(limit_ - put_))
		return;
	const size_t capacity = pos + more;
	// Includes bytes past the current position after a seek back, so growing then loses none of
	// them.
	const size_t used = size();
	auto bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
	if (used)
		std::memcpy(bytes.get(), bytes_.get(), used);
	bytes_ = std::move(bytes);
	size_ = used;
	put_ = bytes_.get() + pos;
	limit_ = bytes_.get() + capacity;
}

void xr_memory_writer::seek(uint64_t pos)
{
	// The end is noted before put_ moves back, since size() could not find it afterwards.
	size_ = size();
	check_at(pos <= size_, k_seek_beyond_end);
	put_ = bytes_.get() + pos;
}
