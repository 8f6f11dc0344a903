#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The few file and folder calls the file system needs. Paths come in with backslashes and are
// translated here, at the system call; file handles are plain descriptors (-1: none).
// Where the system tells letter cases apart, a path that does not exist as written is matched
// ignoring ASCII case, one entry per component (the exact one wins; two others stop the program):
// the whole path for reading, copying from, describing and listing; only the folders for creating,
// renaming, deleting and describing a link, whose own name stays as given.
namespace xr_platform {

// Files at least this large are mapped; smaller ones are cheaper to read into a buffer.
inline constexpr size_t k_mapping_granularity = 64 * 1024;
// Path buffers hold this many characters, terminator included.
inline constexpr size_t k_max_path = 260;
// The longest name of one folder entry the systems take.
inline constexpr size_t k_max_name = 255;

enum class io_error { none, not_found, already_exists, not_empty, other };
// What made the last failing call of this layer fail.
io_error last_error();
// The system's own words for it ("No space left on device"), for messages that say why.
std::string last_error_text();

// What stands at a path that is read: only regular files are; anything else is refused before a
// byte is read (a named pipe would block the reader forever).
enum class file_kind { regular, folder, pipe, device, other };

struct file_attributes {
	bool folder = false;
	bool read_only = false;
	bool symlink = false;
};

// Backslashes become '/'; trailing separators are dropped so that a link is named, not its target.
std::string native_path(std::string_view path);

// Readers do not lock, so others keep read access. Anything but a regular file is refused (its kind
// in refused, when given), without waiting for a writer at a pipe.
int open_read(std::string_view path, file_kind* refused = nullptr);
// Creates or truncates; never through a link at the path.
int create_write(std::string_view path);
// Creates a file that does not exist yet: whatever stands at the path (a file, a link) fails it.
int create_new(std::string_view path);
void close_file(int fd);
// Closes and says whether everything written reached the file.
bool close_checked(int fd);
// Asks the system to put what was written on the disk before the call returns.
bool flush_to_disk(int fd);
// Asks the system to start putting what was written on the disk without waiting for it, so that a
// later flush_to_disk waits only for what came after; a hint, with no result.
void start_writeback(int fd);
bool file_size(int fd, uint64_t& size);
// False unless all size bytes arrive.
bool read_exact(int fd, void* dest, size_t size);
// False unless all size bytes are written.
bool write_all(int fd, const void* data, size_t size);
bool seek(int fd, uint64_t pos);
bool tell(int fd, uint64_t& pos);
// The whole file, read-only; null on failure.
const uint8_t* map_read_only(int fd, size_t size);
void unmap(const uint8_t* data, size_t size);
// Asks the system to back the whole huge pages inside [data, data + size) with huge pages when first
// touched, where it can; a hint, with no result.
void advise_huge_pages(void* data, size_t size);

// Copies a regular file into a new file (create_new), flushed to disk unless the caller flushes it
// later with others (flush_files); a destination that exists fails the copy and is left as it was.
// A source that is not a regular file is refused as open_read refuses it.
enum class copy_flush { now, later };
bool copy_file(std::string_view src, std::string_view dest, file_kind* refused = nullptr,
	copy_flush flush = copy_flush::now);
// Puts the written files on the disk before the call returns, as flush_to_disk does for each, at
// the cost of one flush per file system where the system allows it.
bool flush_files(const std::vector<std::string>& paths);
// True when both paths name one existing file, links followed (b by its own name: a destination).
bool same_file(std::string_view a, std::string_view b);
// Removes a file or a link, never what a link points to.
bool delete_file(std::string_view path);
// Moves a file within one folder, replacing the destination in one step.
bool rename_file(std::string_view src, std::string_view dest);
bool create_folder(std::string_view path);
bool remove_folder(std::string_view path);

// Describes what a link points to.
bool get_attributes(std::string_view path, file_attributes& attributes);
// Describes a link itself.
bool get_link_attributes(std::string_view path, file_attributes& attributes);
// Read-only means no write permission for anyone; clearing it gives the owner write permission.
// Links are refused, so their targets are never touched.
bool set_read_only(std::string_view path, bool read_only);
bool is_symlink(std::string_view path);
// Every entry but "." and ".."; false when the folder cannot be read to its end.
bool list_folder(std::string_view path, std::vector<std::string>& names);
// The path of an existing file or folder with every link, "." and ".." resolved, in the system's
// own form ('/' on POSIX systems, '\\' on Windows).
bool real_path(std::string_view path, std::string& real);

// The file at path is removed should the process abort (a fatal report), so what marks a run in
// progress does not outlive it; an empty path forgets it.
void remove_on_abort(std::string_view path);

uint64_t current_process_id();
// False only when the system says no such process runs: a process that cannot be asked counts as
// running, so a lock of a live run is never taken over.
bool process_running(uint64_t id);

} // namespace xr_platform
