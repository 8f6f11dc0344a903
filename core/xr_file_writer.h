#pragma once

#include <cstddef>
#include <cstdint>

#include "core/xr_writer.h"

// Writes straight to an open file; it owns the descriptor. Every failure is fatal.
class xr_file_writer : public xr_writer {
public:
	explicit xr_file_writer(int fd) : fd_(fd) {}
	~xr_file_writer() override;
	xr_file_writer(const xr_file_writer&) = delete;
	xr_file_writer& operator=(const xr_file_writer&) = delete;

	void write_raw(const void* data, size_t size) override;
	// The same write, reporting failure instead of stopping (the log drops its file on it).
	bool try_write(const void* data, size_t size);
	// Positions from 2 GiB on are out of range.
	void seek(uint64_t pos) override;
	uint64_t tell() override;

private:
	int fd_;
};
