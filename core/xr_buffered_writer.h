#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/xr_writer.h"

class xr_file_writer;

// Writes a whole file as it is built, through a window of a few bytes held in memory: the values
// fill the window in place, a full window goes to the file, a large block goes straight from where
// it lies, and a seek outside the window (a chunk's size patched in) writes the window first. The
// file holds exactly what xr_memory_writer would, without the file's size ever held in memory.
class xr_buffered_writer : public xr_writer {
public:
	static constexpr size_t k_default_window = size_t(1) << 20;

	explicit xr_buffered_writer(std::unique_ptr<xr_file_writer> file, size_t window = k_default_window);
	~xr_buffered_writer() override;
	xr_buffered_writer(const xr_buffered_writer&) = delete;
	xr_buffered_writer& operator=(const xr_buffered_writer&) = delete;

	void write_raw(const void* data, size_t size) override;
	void seek(uint64_t pos) override;
	uint64_t tell() override { return window_start_ + uint64_t(put_ - window_.get()); }
	// The furthest any write went.
	uint64_t size() const { return std::max(size_, window_start_ + window_used()); }

	// Writes what the window holds and hands on the file, to be committed; the writer is empty after.
	std::unique_ptr<xr_file_writer> finish();

private:
	bool make_room(size_t n) override;
	size_t window_used() const { return std::max(window_used_, size_t(put_ - window_.get())); }
	// Writes the window to the file and opens an empty one at the current position.
	void write_window();

	std::unique_ptr<xr_file_writer> file_;
	std::unique_ptr<uint8_t[]> window_;
	size_t window_capacity_;
	// Where the window's first byte goes in the file, and how far into it writes went before the
	// last seek back.
	uint64_t window_start_ = 0;
	size_t window_used_ = 0;
	// The furthest write that has gone to the file, and where the file's own position stands.
	uint64_t size_ = 0;
	uint64_t file_position_ = 0;
};
