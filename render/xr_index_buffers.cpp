/*
 * Holds index data and slide-window records and moves them between memory and the file. An xr_ibuf
 * either owns its array or points into another buffer's, while an xr_swibuf has its records in an
 * array of its own. Loading checks the count against the reader before allocating, then fills the
 * array; saving writes the same layout back.
 */
#include "render/xr_index_buffers.h"

#include <algorithm>
#include <bit>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_vertex_packing.h"

namespace {

constexpr size_t k_swi_record_bytes = 8;

} // namespace

// Copying a view gives an owner: the base copies the size, and the indices seen through the view
// go into fresh storage.
xr_ibuf::xr_ibuf(const xr_ibuf& that) : xr_flexbuf(that)
{
	owner_ = true;
	if (that.indices_) {
		storage_ = allocate<uint16_t>(size_);
		std::copy(that.indices_, that.indices_ + size_, storage_.get());
		indices_ = storage_.get();
	}
}

xr_ibuf::xr_ibuf(xr_ibuf&& that) noexcept
{
	swap(*this, that);
}

// The by-value parameter has already been copied or moved, so swapping suffices, and the old
// contents go when it is destroyed.
xr_ibuf& xr_ibuf::operator=(xr_ibuf that) noexcept
{
	swap(*this, that);
	return *this;
}

// Swapping the storage pointers does not relocate the arrays, so each indices_ still points at the
// right one, whether owned or viewed.
void swap(xr_ibuf& a, xr_ibuf& b) noexcept
{
	using std::swap;
	swap(a.owner_, b.owner_);
	swap(a.size_, b.size_);
	swap(a.storage_, b.storage_);
	swap(a.indices_, b.indices_);
}

void xr_ibuf::clear()
{
	storage_.reset();
	indices_ = nullptr;
	size_ = 0;
	owner_ = true;
}

void xr_ibuf::create(uint32_t n)
{
	clear();
	storage_ = allocate<uint16_t>(n);
	indices_ = storage_.get();
	size_ = n;
}

void xr_ibuf::load(xr_reader& r, uint32_t n)
{
	check_at(n != 0 && n % 3 == 0, geom_buf_site(1003));
	r.check_count(n, sizeof(uint16_t));
	create(n);
	if constexpr (std::endian::native == std::endian::little) {
		r.read_raw(indices_, size_t(n) * sizeof(uint16_t));
	} else {
		for (uint32_t i = 0; i < n; ++i)
			indices_[i] = r.read_u16();
	}
}

void xr_ibuf::save(xr_writer& w) const
{
	if (size_ == 0)
		return;
	if constexpr (std::endian::native == std::endian::little) {
		w.write_raw(indices_, size_ * sizeof(uint16_t));
	} else {
		block_writer out(w, sizeof(uint16_t));
		for (uint64_t i = 0; i < size_; ++i) {
			out.begin_record(sizeof(uint16_t));
			out.write_u16(indices_[i]);
		}
		out.flush();
	}
}

void xr_ibuf::view(xr_ibuf& that, uint64_t first, uint64_t count)
{
	// Subtracting rather than adding first and count avoids wraparound: with size 12, first 9 and
	// count 3 pass, count 4 fails.
	check_at(first <= that.size_ && count <= that.size_ - first, geom_buf_site(1032));
	// Taken before clear, which resets this buffer's own pointer and storage.
	uint16_t* start = that.indices_ ? that.indices_ + first : nullptr;
	clear();
	indices_ = start;
	size_ = count;
	owner_ = false;
}

xr_swibuf::xr_swibuf(const xr_swibuf& that) : xr_flexbuf(that)
{
	owner_ = true;
	copy_array(records, that.records, size_);
}

xr_swibuf::xr_swibuf(xr_swibuf&& that) noexcept
	: xr_flexbuf(that), reserved(that.reserved), records(std::move(that.records))
{
	// The base is copied, not moved, so the source must be cleared or it would keep a size without
	// records.
	that.clear();
}

xr_swibuf& xr_swibuf::operator=(const xr_swibuf& that)
{
	// The copy is complete before this buffer changes, so a failed allocation leaves it intact.
	return *this = xr_swibuf(that);
}

xr_swibuf& xr_swibuf::operator=(xr_swibuf&& that) noexcept
{
	owner_ = that.owner_;
	size_ = that.size_;
	reserved = that.reserved;
	records = std::move(that.records);
	that.clear();
	return *this;
}

void xr_swibuf::clear()
{
	reserved = {};
	records.reset();
	size_ = 0;
	owner_ = true;
}

void xr_swibuf::create(uint32_t n)
{
	clear();
	allocate_records(n);
}

void xr_swibuf::allocate_records(uint32_t n)
{
	records = allocate<swi_record>(n);
	size_ = n;
}

void xr_swibuf::load(xr_reader& r)
{
	clear();
	for (uint32_t& v : reserved)
		v = r.read_u32();
	const uint32_t n = r.read_u32();
	check_at(n != 0, geom_buf_site(1093));
	r.check_count(n, k_swi_record_bytes);
	// Not create, whose clear would zero the reserved values just read.
	allocate_records(n);
	for (uint32_t i = 0; i < n; ++i) {
		records[i].index_offset = r.read_u32();
		records[i].triangle_count = r.read_u16();
		records[i].spare = r.read_u16();
	}
}

void xr_swibuf::save(xr_writer& w) const
{
	for (uint32_t v : reserved)
		w.write_u32(v);
	w.write_u32(uint32_t(size_));
	for (uint64_t i = 0; i < size_; ++i) {
		w.write_u32(records[i].index_offset);
		w.write_u16(records[i].triangle_count);
		w.write_u16(records[i].spare);
	}
}

void save_ibuf(xr_writer& w, const xr_ibuf& ib)
{
	assert(ib.size() <= UINT32_MAX);
	w.write_u32(uint32_t(ib.size()));
	ib.save(w);
}
