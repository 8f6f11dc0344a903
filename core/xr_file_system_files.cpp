#include "core/xr_file_system.h"

#include <vector>

#include "core/xr_file_system_detail.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_mmap_reader.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_step_context.h"
#include "core/xr_unfinished_files.h"

// Readers and writers of whole files, and the look at a file the merge needs when it is there.

namespace {

using file_system_detail::file_kind_name;
using file_system_detail::stop_on_link;
using xr_platform::io_error;

constexpr uint64_t k_max_file_size = uint64_t(1) << 32;

// Why open_read failed, or empty when nothing is at the path: the one case that is "missing".
std::string why_unopened(xr_platform::file_kind refused)
{
	if (refused != xr_platform::file_kind::regular)
		return std::string("it is ") + file_kind_name(refused) + ", not a file";
	if (xr_platform::last_error() == io_error::not_found)
		return {};
	return xr_platform::last_error_text();
}

std::string unreadable(const std::string& path, const std::string& reason)
{
	return "can't read \"" + xr_platform::native_path(path) + "\": " + reason;
}

} // namespace

std::unique_ptr<xr_reader> xr_file_system::open_reader(const std::string& path) const
{
	std::string error;
	std::unique_ptr<xr_reader> reader = try_open_reader(path, error);
	// The system refused the read (no permission, no file in its place): no bug in the data.
	if (!reader && !error.empty())
		stop_for_system("%s", error.c_str());
	return reader;
}

std::unique_ptr<xr_reader> xr_file_system::try_open_reader(const std::string& path, std::string& error) const
{
	error.clear();
	auto fail = [&](const std::string& reason) {
		error = unreadable(path, reason);
		return nullptr;
	};
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	xr_platform::link_fence fence{game_folders_, {}, {}};
	int fd = xr_platform::open_read(path, &refused, &fence);
	if (fd < 0) {
		if (!fence.link.empty())
			stop_on_link(path, fence);
		std::string reason = why_unopened(refused);
		return reason.empty() ? nullptr : fail(reason);
	}
	uint64_t size = 0;
	if (!xr_platform::file_size(fd, size)) {
		std::string reason = xr_platform::last_error_text();
		xr_platform::close_file(fd);
		return fail(reason);
	}
	if (size >= k_max_file_size) {
		xr_platform::close_file(fd);
		return fail("it holds " + std::to_string(size) + " bytes; files of 4 GiB or more are not read");
	}
	if (size < xr_platform::k_mapping_granularity) {
		std::vector<uint8_t> bytes(size);
		bool ok = xr_platform::read_exact(fd, bytes.data(), bytes.size());
		const xr_platform::io_error kind = xr_platform::last_error();
		std::string reason = ok ? std::string() : xr_platform::last_error_text();
		xr_platform::close_file(fd);
		if (!ok) {
			give_up_if_short(kind);
			return fail(reason);
		}
		return std::make_unique<xr_temp_reader>(std::move(bytes));
	}
	const uint8_t* data = xr_platform::map_input(fd, size_t(size), xr_platform::native_path(path));
	if (!data) {
		// No address space for the mapping: a step beside others may have it.
		const xr_platform::io_error kind = xr_platform::last_error();
		std::string reason = xr_platform::last_error_text();
		xr_platform::close_file(fd);
		give_up_if_short(kind);
		return fail("it cannot be mapped: " + reason);
	}
	return std::make_unique<xr_mmap_reader>(fd, data, size_t(size));
}

std::unique_ptr<xr_reader> xr_file_system::open_reader(std::string_view alias, std::string_view file_name) const
{
	const path_alias* found = find_alias(alias);
	return found ? open_reader(resolve_path(found->path, file_name)) : nullptr;
}

std::unique_ptr<xr_file_writer> xr_file_system::open_writer(const std::string& path, write_mode mode) const
{
	// A whole file is written under its temporary name beside other steps' work; it is put in place,
	// after the copies staged before it, in its step's turn (xr_file_writer::commit).
	if (mode == write_mode::in_place)
		take_turn();
	// A whole file's temporary is new: anything already at its name (a leftover, a planted link) is
	// refused, never written through.
	std::string target = mode == write_mode::whole ? temporary_path(path) : path;
	auto create = [&] {
		if (mode == write_mode::in_place)
			return xr_platform::create_write_held(target);
		int fd = -1;
		unfinished_files::make(target, step_context::current(), [&] { return (fd = xr_platform::create_new(target)) >= 0; });
		return fd;
	};
	int fd = create();
	if (fd < 0 && xr_platform::last_error() == io_error::not_found) {
		std::string folder;
		split_path(path, &folder, nullptr, nullptr);
		if (create_path(folder))
			fd = create();
	}
	// The caller of a file another process holds decides what to do.
	if (fd < 0 && mode == write_mode::in_place && xr_platform::last_error() == io_error::in_use)
		return nullptr;
	if (fd < 0) {
		give_up_if_short(xr_platform::last_error());
		log_msg("can't create \"%s\": %s", xr_platform::native_path(target).c_str(),
			xr_platform::last_error_text().c_str());
		return nullptr;
	}
	if (mode == write_mode::in_place)
		return std::make_unique<xr_file_writer>(fd, path);
	return std::make_unique<xr_file_writer>(fd, std::move(target), path, &pending_copies(), !flushes_deferred());
}

std::unique_ptr<xr_file_writer> xr_file_system::open_writer(std::string_view alias, std::string_view file_name,
	write_mode mode) const
{
	const path_alias* found = find_alias(alias);
	return found ? open_writer(resolve_path(found->path, file_name), mode) : nullptr;
}

bool xr_file_system::regular_file_present(std::string_view alias, std::string_view file_name) const
{
	const path_alias* found = find_alias(alias);
	if (!found)
		return false;
	const std::string path = resolve_path(found->path, file_name);
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	xr_platform::link_fence fence{game_folders_, {}, {}};
	int fd = xr_platform::open_read(path, &refused, &fence);
	if (fd >= 0) {
		xr_platform::close_file(fd);
		return true;
	}
	if (!fence.link.empty())
		stop_on_link(path, fence);
	std::string reason = why_unopened(refused);
	if (reason.empty())
		return false;
	stop_for_system("%s", unreadable(path, reason).c_str());
}
