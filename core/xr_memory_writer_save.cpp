#include "core/xr_file_system.h"
#include "core/xr_writer.h"

// Storing a finished buffer is the one place the writer meets the file system.
bool xr_memory_writer::save_to(const char* alias, std::string_view file_name)
{
	auto w = xr_file_system::instance().open_writer(alias, file_name);
	if (!w)
		return false;
	w->write_raw(buffer_.data(), buffer_.size());
	return true;
}

bool xr_memory_writer::save_to_path(std::string_view path)
{
	auto w = xr_file_system::instance().open_writer(std::string(path));
	if (!w)
		return false;
	w->write_raw(buffer_.data(), buffer_.size());
	return true;
}
