#include "core/xr_file_writer.h"

#include "core/xr_log.h"
#include "core/xr_platform.h"

xr_file_writer::~xr_file_writer()
{
	xr_platform::close_file(fd_);
}

void xr_file_writer::write_raw(const void* data, size_t size)
{
	xr_check(try_write(data, size));
}

bool xr_file_writer::try_write(const void* data, size_t size)
{
	return xr_platform::write_all(fd_, data, size);
}

void xr_file_writer::seek(uint64_t pos)
{
	constexpr uint64_t k_position_mask = 0x7fffffffu;
	xr_check((pos & k_position_mask) == pos);
	xr_check(xr_platform::seek(fd_, pos));
}

uint64_t xr_file_writer::tell()
{
	uint64_t pos = 0;
	xr_check(xr_platform::tell(fd_, pos));
	return pos;
}
