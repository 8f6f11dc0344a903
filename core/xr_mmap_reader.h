#pragma once

#include <cstddef>
#include <cstdint>

#include "core/xr_reader.h"

// A reader over a whole file mapped read-only; it owns the descriptor and the mapping.
class xr_mmap_reader : public xr_reader {
public:
	xr_mmap_reader(int fd, const uint8_t* data, size_t size);
	~xr_mmap_reader() override;

private:
	int fd_;
	const uint8_t* mapping_;
	size_t mapping_size_;
};
