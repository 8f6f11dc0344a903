#include "core/xr_mmap_reader.h"

#include "core/xr_platform.h"

xr_mmap_reader::xr_mmap_reader(int fd, const uint8_t* data, size_t size) : fd_(fd), mapping_(data), mapping_size_(size)
{
	reset(data, size);
}

xr_mmap_reader::~xr_mmap_reader()
{
	xr_platform::unmap(mapping_, mapping_size_);
	xr_platform::close_file(fd_);
}
