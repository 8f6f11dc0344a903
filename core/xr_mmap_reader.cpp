/*
 * Wraps a mapped file as a reader whose keeper unmaps the data and then closes the descriptor.
 */
#include "core/xr_mmap_reader.h"

#include <memory>

#include "core/xr_platform.h"

xr_mmap_reader::xr_mmap_reader(int fd, const uint8_t* data, size_t size)
{
	reset(data, size);
	keep_with(std::shared_ptr<const uint8_t>(data, [fd, size](const uint8_t* mapping) {
		xr_platform::unmap_input(mapping, size);
		xr_platform::close_file(fd);
	}));
}
