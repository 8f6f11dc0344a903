#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/xr_step_context.h"
#include "core/xr_writer.h"

// Writes straight to an open file; it owns the descriptor. Every failure is fatal.
// A writer of a whole file writes it under a temporary name in the same folder, and only commit
// renames it into place: dropped without commit (a failed write, a fatal report unwinding through
// it) it removes the temporary, so a file under its own name is always complete.
class xr_file_writer : public xr_writer {
public:
	// Writes the file at path itself as it goes (the log, whose lines must stay up to a fatal stop).
	xr_file_writer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
	// Writes temporary_path, which commit renames to path after the copies pending in
	// copies_before (those of the step that opened the file, or null) are put in place; flushed first
	// unless flush_on_commit is off.
	xr_file_writer(int fd, std::string temporary_path, std::string path, staged_copies* copies_before,
		bool flush_on_commit = true);
	~xr_file_writer() override;
	xr_file_writer(const xr_file_writer&) = delete;
	xr_file_writer& operator=(const xr_file_writer&) = delete;

	void write_raw(const void* data, size_t size) override;
	// The same write, reporting failure instead of stopping (the log drops its file on it).
	bool try_write(const void* data, size_t size);
	// For the log, which takes back lines the file had no room for: where writing stands, and a cut
	// back to it; false when the system refuses.
	bool try_tell(uint64_t& pos) const;
	bool try_cut(uint64_t size);
	// Positions from 2 GiB on are out of range.
	void seek(uint64_t pos) override;
	uint64_t tell() override;

	// Puts what was written on the disk, closes the file and puts it in place; false when it could
	// not be, after a line naming the file and the system's reason (the temporary is then removed and
	// nothing is left). Nothing may be written after it. when_closed, if given, is handed the path
	// of the closed file before it is put in place (to read it back whole, which an open file's
	// writer may not allow on every system).
	bool commit(const std::function<void(const std::string&)>& when_closed = {});

	// The whole of bytes into the file, then commit; false when there is no file (it could not be
	// opened) or the commit failed.
	static bool save_whole(std::unique_ptr<xr_file_writer> file, const xr_memory_writer& bytes);

private:
	// Closes and removes the temporary: the file is not to appear.
	void discard();
	// Names the file and the system's reason before the fatal report.
	[[noreturn]] void fail();
	bool failed_to(const char* what);

	// Writeback is started each time this much more has been written.
	static constexpr size_t k_writeback_piece = size_t(1) << 20;

	int fd_;
	std::string temporary_path_;
	std::string path_;
	staged_copies* copies_before_ = nullptr;
	// Off while the folder the file is written into goes on the disk as a whole before it is swapped in.
	bool flush_on_commit_ = true;
	size_t unstarted_bytes_ = 0;
};
