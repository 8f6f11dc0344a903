#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "render/xr_flexbuf.h"

class xr_reader;
class xr_writer;

// u16 vertex indices, owned or a view into another index buffer.
class xr_ibuf : public xr_flexbuf {
public:
	xr_ibuf() = default;
	xr_ibuf(const xr_ibuf& that);
	xr_ibuf(xr_ibuf&& that) noexcept;
	xr_ibuf& operator=(xr_ibuf that) noexcept;

	friend void swap(xr_ibuf& a, xr_ibuf& b) noexcept;

	void clear();
	void create(uint32_t n);
	// n indices; n must be a non-zero multiple of 3.
	void load(xr_reader& r, uint32_t n);
	// The indices as one block; the caller writes the count.
	void save(xr_writer& w) const;
	// Becomes a view of count indices of that buffer from first on; that buffer must outlive it.
	void view(xr_ibuf& that, uint64_t first, uint64_t count);

	uint16_t* indices() { return indices_; }
	const uint16_t* indices() const { return indices_; }

private:
	std::unique_ptr<uint16_t[]> storage_;
	uint16_t* indices_ = nullptr;
};

struct swi_record {
	uint32_t index_offset = 0;
	uint16_t triangle_count = 0;
	uint16_t spare = 0;
	friend bool operator==(const swi_record&, const swi_record&) = default;
};

// Slide-window index records. A copy has its reserved values 0.
class xr_swibuf : public xr_flexbuf {
public:
	xr_swibuf() = default;
	xr_swibuf(const xr_swibuf& that);
	xr_swibuf(xr_swibuf&& that) noexcept;
	xr_swibuf& operator=(const xr_swibuf& that);
	xr_swibuf& operator=(xr_swibuf&& that) noexcept;

	void clear();
	void create(uint32_t n);
	// Reserved values, record count (non-zero) and records.
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	std::array<uint32_t, 4> reserved{};
	std::unique_ptr<swi_record[]> records;

private:
	void allocate_records(uint32_t n);
};

// An index buffer as the geometry file and a model's index chunk store it: u32 count, indices.
void save_ibuf(xr_writer& w, const xr_ibuf& ib);
