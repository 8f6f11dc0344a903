#pragma once

#include <cstddef>
#include <cstdint>

#include "core/xr_reader.h"

// A reader over a whole file mapped read-only. Its keeper owns the descriptor and the mapping, so
// views kept from the file stay valid after the reader is gone.
class xr_mmap_reader : public xr_reader {
public:
	xr_mmap_reader(int fd, const uint8_t* data, size_t size);
};
