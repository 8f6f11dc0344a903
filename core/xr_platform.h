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

enum class io_error { none, not_found, already_exists, not_empty, other };
// What made the last failing call of this layer fail.
io_error last_error();

struct file_attributes {
	bool folder = false;
	bool read_only = false;
	bool symlink = false;
};

// Backslashes become '/'; trailing separators are dropped so that a link is named, not its target.
std::string native_path(std::string_view path);

// Readers do not lock, so others keep read access. Folders are refused.
int open_read(std::string_view path);
// Creates or truncates.
int create_write(std::string_view path);
void close_file(int fd);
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

// Overwrites the destination; copying a file onto itself fails.
bool copy_file(std::string_view src, std::string_view dest);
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

} // namespace xr_platform
