#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// no_room: the disk or a quota is full; no_memory: the system refused memory or address space;
// in_use: another process holds the file (create_write_held); not_supported: the system has no such
// call (exchange_folders).
enum class io_error { none, not_found, already_exists, not_empty, no_room, no_memory, in_use, not_supported, other };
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

// Identifies a file or folder whatever path leads to it: the device and inode on POSIX systems, the
// volume serial number and file index on Windows.
struct file_identity {
	uint64_t volume = 0;
	uint64_t file = 0;
	bool operator==(const file_identity&) const = default;
};
// The folder at path (links followed) and every folder above where it really lies, nearest first, up
// to the root; found one name at a time, so a path of any length serves. False with the system's
// reason when a folder of the chain cannot be reached (not_found: nothing, or no folder, is there).
bool folder_chain(std::string_view path, std::vector<file_identity>& chain);

// Where the links a read meets may lead: a link that lies inside one of the folders must point
// inside one of them, or the open fails (no retry in another letter case) with the link, as the
// path reaches it, and the target it names. On POSIX systems the path is walked name by name and
// each link judged where it is met; on Windows the file's own place decides, and the first link
// (reparse point) of the path inside the folders is named with where it leads.
struct link_fence {
	std::vector<std::string> folders; // none: links are followed anywhere
	std::string link;
	std::string target;
};

// Readers do not lock, so others keep read access. Anything but a regular file is refused (its kind
// in refused, when given), without waiting for a writer at a pipe.
int open_read(std::string_view path, file_kind* refused = nullptr, link_fence* fence = nullptr);
// Creates or truncates; never through a link at the path.
int create_write(std::string_view path);
// The same, held by this process until the descriptor is closed (a lock the system holds: flock,
// LockFileEx), so that it dies with the process. Another process's hold fails the call with
// io_error::in_use and leaves the file as it was.
int create_write_held(std::string_view path);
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
// Shortens the file to size and writes on from there.
bool cut_file(int fd, uint64_t size);
// The whole file, read-only; null on failure.
const uint8_t* map_read_only(int fd, size_t size);
void unmap(const uint8_t* data, size_t size);
// Asks the system to back the whole huge pages inside [data, data + size) with huge pages when first
// touched, where it can; a hint, with no result.
void advise_huge_pages(void* data, size_t size);
// Gives the heap's free memory at its end back to the system, address space included, where the
// allocator keeps it otherwise.
void give_back_free_memory();
// The processors this process may run on (its affinity), at least 1.
unsigned usable_cores();

// Copies a regular file into a new file (create_new), flushed to disk unless the caller flushes it
// later with others (flush_files: its writeback started now), or with the whole folder it is in
// (with_folder: nothing started); a destination that exists fails the copy and is left as it was.
// A source that is not a regular file, or a link out of the fence, is refused as open_read refuses
// it. The copy gets the source's permission bits, with the owner's write permission, without set-id
// bits and with the creation mask applied; on Windows it is a plain file, as every file written.
enum class copy_flush { now, later, with_folder };
bool copy_file(std::string_view src, std::string_view dest, file_kind* refused = nullptr,
	copy_flush flush = copy_flush::now, link_fence* fence = nullptr);
// Puts the written files on the disk before the call returns, as flush_to_disk does for each, at
// the cost of one flush per file system where the system allows it.
bool flush_files(const std::vector<std::string>& paths);
// Puts a folder's entries (names created, renamed, removed in it) on the disk, where the system
// keeps them apart from the files'.
bool flush_folder(std::string_view path);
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

// A lock that the system holds for this process and drops when it ends, however it ends: the file
// at path (created when missing, never through a link), locked exclusively. The descriptor, or -1
// with held_elsewhere true when another process holds it (false: the system's reason is the last
// error).
int lock_file(std::string_view path, bool& held_elsewhere);
// What a lock file holds (at most a few bytes), read while another process holds it; empty when
// it cannot be read.
std::string read_lock_note(std::string_view path);
// Deletes the file while the lock is still held, then lets it go.
void unlock_and_delete(int fd, std::string_view path);

// Swaps two folders in one step; false with the last error "not supported" where the system has no
// such call (the caller then renames one after the other).
bool exchange_folders(std::string_view a, std::string_view b);
// Renames a folder to a name that nothing holds.
bool rename_folder(std::string_view src, std::string_view dest);

// map_read_only for an input file whose path a read past its shrunk end names: instead of dying of
// the system's signal, the program says "changed while it was read" (through the interrupt watch
// when one runs, see watch_interrupts).
const uint8_t* map_input(int fd, size_t size, std::string_view path);
void unmap_input(const uint8_t* data, size_t size);
// The path of the input found shrunk under its mapping, or empty.
std::string changed_input();

// Ctrl+C, a termination request and a closed console are handed to on_interrupt on a thread of
// their own (as is a read of a shrunk input), which cleans up and returns the exit status; the
// program then ends with it, whatever its other threads are doing. Called once, before any other
// thread starts.
void watch_interrupts(int (*on_interrupt)(int status));
// The program goes to its end: an interrupt from now on changes nothing (one being handled ends the
// process first).
void close_interrupts();

// A thread of the program's own whose stack goes back to the system as it is joined: the C library
// keeps its threads' stacks for later ones, address space that a step run alone after steps side by
// side would lack. The body must not throw; a thread that cannot be made throws std::system_error.
class worker_thread {
public:
	explicit worker_thread(std::function<void()> body);
	// Joins.
	~worker_thread();
	worker_thread(worker_thread&& other) noexcept;
	worker_thread& operator=(worker_thread&&) = delete;
	worker_thread(const worker_thread&) = delete;
	worker_thread& operator=(const worker_thread&) = delete;

	void join();
	bool joinable() const;

	struct state;

private:
	std::unique_ptr<state> state_;
};

uint64_t current_process_id();
// False only when the system says no such process runs: a process that cannot be asked counts as
// running, so a lock of a live run is never taken over.
bool process_running(uint64_t id);

} // namespace xr_platform
