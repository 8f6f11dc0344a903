#pragma once

#include <cstdint>

// Common base of the buffers: an element count and whether the arrays are the buffer's own.
// Never deleted through it, so its destructor is not virtual.
class xr_flexbuf {
public:
	bool owner() const { return owner_; }
	uint64_t size() const { return size_; }

protected:
	xr_flexbuf() = default;
	xr_flexbuf(const xr_flexbuf&) = default;
	xr_flexbuf& operator=(const xr_flexbuf&) = default;
	~xr_flexbuf() = default;

	bool owner_ = true;
	uint64_t size_ = 0;
};
