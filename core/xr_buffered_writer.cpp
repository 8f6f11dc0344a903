/*
 * Gathers writes in a window and passes them to the file in runs, seeking there only when its
 * position differs from the window's start. A seek within the used bytes just moves put_; any
 * other empties the window first.
 */
#include "core/xr_buffered_writer.h"

#include <cstring>
#include <utility>

#include "core/xr_file_writer.h"
#include "core/xr_log.h"

xr_buffered_writer::xr_buffered_writer(std::unique_ptr<xr_file_writer> file, size_t window)
	: file_(std::move(file)), window_(std::make_unique_for_overwrite<uint8_t[]>(window)), window_capacity_(window)
{
	put_ = window_.get();
	limit_ = put_ + window_capacity_;
}

// Defaulted here because unique_ptr needs the complete xr_file_writer to delete it; without
// finish, bytes still in the window are dropped.
xr_buffered_writer::~xr_buffered_writer() = default;

void xr_buffered_writer::write_window()
{
	// Nothing is written after finish.
	xr_check(file_ != nullptr);
	// Taken before put_ is reset. After a seek back from 10 to 4, all 10 bytes go out but the next
	// window starts at 4.
	const uint64_t position = tell();
	const size_t used = window_used();
	if (used) {
		if (file_position_ != window_start_)
			file_->seek(window_start_);
		file_->write_raw(window_.get(), used);
		file_position_ = window_start_ + used;
		size_ = std::max(size_, file_position_);
	}
	window_start_ = position;
	window_used_ = 0;
	put_ = window_.get();
}

bool xr_buffered_writer::make_room(size_t n)
{
	if (n > window_capacity_)
		return false;
	write_window();
	return true;
}

void xr_buffered_writer::write_raw(const void* data, size_t size)
{
	if (size <= size_t(limit_ - put_)) {
		if (size)
			std::memcpy(put_, data, size);
		put_ += size;
		return;
	}
	write_window();
	if (size <= window_capacity_) {
		std::memcpy(put_, data, size);
		put_ += size;
		return;
	}
	// Larger than the window: straight from where it lies.
	if (file_position_ != window_start_)
		file_->seek(window_start_);
	file_->write_raw(data, size);
	window_start_ += size;
	file_position_ = window_start_;
	size_ = std::max(size_, file_position_);
}

void xr_buffered_writer::seek(uint64_t pos)
{
	xr_check(pos <= size());
	const size_t used = window_used();
	if (pos >= window_start_ && pos - window_start_ <= used) {
		// Keeps the bytes past the new position counted, so write_window still writes them.
		window_used_ = used;
		put_ = window_.get() + (pos - window_start_);
		return;
	}
	write_window();
	window_start_ = pos;
}

std::unique_ptr<xr_file_writer> xr_buffered_writer::finish()
{
	write_window();
	window_.reset();
	// Leaves no room, so a later non-empty write reaches the check in write_window.
	put_ = limit_ = nullptr;
	return std::move(file_);
}
