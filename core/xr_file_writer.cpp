#include "core/xr_file_writer.h"

#include <string>
#include <utility>

#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_staged_copies.h"
#include "core/xr_unfinished_files.h"

xr_file_writer::xr_file_writer(int fd, std::string temporary_path, std::string path, staged_copies* copies_before,
	bool flush_on_commit)
	: fd_(fd), temporary_path_(std::move(temporary_path)), path_(std::move(path)), copies_before_(copies_before),
	  flush_on_commit_(flush_on_commit)
{
}

xr_file_writer::~xr_file_writer()
{
	discard();
}

void xr_file_writer::discard()
{
	xr_platform::close_file(std::exchange(fd_, -1));
	if (!temporary_path_.empty()) {
		xr_platform::delete_file(temporary_path_);
		unfinished_files::forget(std::exchange(temporary_path_, {}));
	}
}

namespace {

// The system refused the file (a full disk, a lost drive): no bug, and no damaged input.
[[noreturn]] void stop_saving(const std::string& path)
{
	const std::string name = path.substr(path.find_last_of("\\/") + 1);
	stop_for_system("can't save %s!", name.c_str());
}

} // namespace

void xr_file_writer::fail()
{
	failed_to("write");
	stop_saving(path_);
}

bool xr_file_writer::failed_to(const char* what)
{
	// Read before the clean-up, which may fail on its own; the temporary goes first, since the fatal
	// report may end the process at once, or a step beside others short of room gives up.
	const xr_platform::io_error error = xr_platform::last_error();
	const std::string reason = xr_platform::last_error_text();
	discard();
	give_up_if_short(error);
	log_msg("can't %s \"%s\": %s", what, xr_platform::native_path(path_).c_str(), reason.c_str());
	return false;
}

void xr_file_writer::write_raw(const void* data, size_t size)
{
	if (!try_write(data, size))
		fail();
}

bool xr_file_writer::try_write(const void* data, size_t size)
{
	if (!xr_platform::write_all(fd_, data, size))
		return false;
	// A file flushed at commit goes to the disk while the rest is built, so the flush waits only for
	// its tail; one flushed with its whole folder is left to that flush.
	unstarted_bytes_ += size;
	if (!temporary_path_.empty() && flush_on_commit_ && unstarted_bytes_ >= k_writeback_piece) {
		xr_platform::start_writeback(fd_);
		unstarted_bytes_ = 0;
	}
	return true;
}

bool xr_file_writer::try_tell(uint64_t& pos) const { return xr_platform::tell(fd_, pos); }

bool xr_file_writer::try_cut(uint64_t size) { return xr_platform::cut_file(fd_, size); }

void xr_file_writer::seek(uint64_t pos)
{
	constexpr uint64_t k_position_mask = 0x7fffffffu;
	// Past the format's reach is a bug of the caller; a seek the system refuses is not.
	if ((pos & k_position_mask) != pos)
		report_fatal(k_assertion_failed, xr_source_unit(__FILE__), __LINE__);
	if (!xr_platform::seek(fd_, pos))
		fail();
}

uint64_t xr_file_writer::tell()
{
	uint64_t pos = 0;
	if (!xr_platform::tell(fd_, pos))
		fail();
	return pos;
}

bool xr_file_writer::commit(const std::function<void(const std::string&)>& when_closed)
{
	// Renamed before its bytes are on the disk, a file could appear whole and be empty after a crash;
	// unless the folder it is in goes on the disk as a whole before it is put in place.
	if (!temporary_path_.empty() && flush_on_commit_ && !xr_platform::flush_to_disk(fd_))
		return failed_to("write");
	if (!xr_platform::close_checked(std::exchange(fd_, -1)))
		return failed_to("write");
	if (when_closed)
		when_closed(temporary_path_.empty() ? path_ : temporary_path_);
	if (temporary_path_.empty())
		return true;
	// The copies staged before the file go in place first, so they never lag behind it. Both appear
	// in the step's turn: now, or, for a step running beside others that has not had it yet, as it
	// comes (the step goes on meanwhile).
	const staged_copies copies = copies_before_ ? flush_copies(*copies_before_, flush_on_commit_) : staged_copies();
	if (before_turn()) {
		at_turn([copies, temporary = std::exchange(temporary_path_, {}), path = path_] {
			place_copies(copies);
			if (xr_platform::rename_file(temporary, path)) {
				unfinished_files::forget(temporary);
				return;
			}
			log_msg("can't put in place \"%s\": %s", xr_platform::native_path(path).c_str(),
				xr_platform::last_error_text().c_str());
			stop_saving(path);
		});
		return true;
	}
	place_copies(copies);
	if (!xr_platform::rename_file(temporary_path_, path_))
		return failed_to("put in place");
	unfinished_files::forget(std::exchange(temporary_path_, {}));
	return true;
}

bool xr_file_writer::save_whole(std::unique_ptr<xr_file_writer> file, const xr_memory_writer& bytes)
{
	if (!file)
		return false;
	file->write_raw(bytes.data(), bytes.size());
	return file->commit();
}
