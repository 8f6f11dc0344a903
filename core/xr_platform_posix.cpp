#include "core/xr_platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xr_platform {

namespace {

// Textures are copied through this much memory at a time.
constexpr size_t k_copy_block = 1024 * 1024;

// Clean-up after a failure must not replace the errno that explains it.
void close_keeping_errno(int fd)
{
	int saved = errno;
	::close(fd);
	errno = saved;
}

bool describe(const struct stat& st, file_attributes& attributes)
{
	attributes.folder = S_ISDIR(st.st_mode);
	attributes.symlink = S_ISLNK(st.st_mode);
	attributes.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
	return true;
}

} // namespace

io_error last_error()
{
	switch (errno) {
	case 0:
		return io_error::none;
	case ENOENT:
	case ENOTDIR: // a file stands where a folder of the path should be, so nothing is there
		return io_error::not_found;
	case EEXIST:
		return io_error::already_exists;
	case ENOTEMPTY:
		return io_error::not_empty;
	default:
		return io_error::other;
	}
}

std::string native_path(std::string_view path)
{
	std::string native(path);
	for (char& c : native) {
		if (c == '\\')
			c = '/';
	}
	while (native.size() > 1 && native.back() == '/')
		native.pop_back();
	return native;
}

int open_read(std::string_view path)
{
	int fd;
	do
		fd = ::open(native_path(path).c_str(), O_RDONLY | O_CLOEXEC);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return -1;
	struct stat st;
	if (::fstat(fd, &st) != 0) {
		close_keeping_errno(fd);
		return -1;
	}
	if (S_ISDIR(st.st_mode)) {
		::close(fd);
		errno = EISDIR;
		return -1;
	}
	return fd;
}

int create_write(std::string_view path)
{
	int fd;
	do
		fd = ::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	while (fd < 0 && errno == EINTR);
	return fd;
}

void close_file(int fd)
{
	if (fd >= 0)
		::close(fd);
}

bool file_size(int fd, uint64_t& size)
{
	struct stat st;
	if (::fstat(fd, &st) != 0 || st.st_size < 0)
		return false;
	size = uint64_t(st.st_size);
	return true;
}

bool read_exact(int fd, void* dest, size_t size)
{
	auto* p = static_cast<uint8_t*>(dest);
	while (size > 0) {
		ssize_t n = ::read(fd, p, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		p += n;
		size -= size_t(n);
	}
	return true;
}

bool write_all(int fd, const void* data, size_t size)
{
	// The system may take less than asked (it caps one call below 2 GiB), so keep going.
	auto* p = static_cast<const uint8_t*>(data);
	while (size > 0) {
		ssize_t n = ::write(fd, p, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		p += n;
		size -= size_t(n);
	}
	return true;
}

bool seek(int fd, uint64_t pos)
{
	if (pos > uint64_t(INT64_MAX))
		return false;
	return ::lseek(fd, off_t(pos), SEEK_SET) == off_t(pos);
}

bool tell(int fd, uint64_t& pos)
{
	off_t at = ::lseek(fd, 0, SEEK_CUR);
	if (at < 0)
		return false;
	pos = uint64_t(at);
	return true;
}

const uint8_t* map_read_only(int fd, size_t size)
{
	void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
	return data == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(data);
}

void unmap(const uint8_t* data, size_t size)
{
	if (data)
		::munmap(const_cast<uint8_t*>(data), size);
}

bool copy_file(std::string_view src, std::string_view dest)
{
	int in = open_read(src);
	if (in < 0)
		return false;
	struct stat in_st;
	if (::fstat(in, &in_st) != 0) {
		close_keeping_errno(in);
		return false;
	}
	// Truncating the destination would destroy a source that is the same file.
	std::string out_path = native_path(dest);
	struct stat out_st;
	if (::stat(out_path.c_str(), &out_st) == 0 && out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) {
		::close(in);
		errno = EINVAL;
		return false;
	}
	int out = create_write(dest);
	if (out < 0) {
		close_keeping_errno(in);
		return false;
	}

	size_t block = in_st.st_size > 0 && uint64_t(in_st.st_size) < k_copy_block ? size_t(in_st.st_size) : k_copy_block;
	std::vector<uint8_t> buffer(block);
	bool ok = true;
	for (;;) {
		ssize_t n = ::read(in, buffer.data(), buffer.size());
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 || (n > 0 && !write_all(out, buffer.data(), size_t(n)))) {
			ok = false;
			break;
		}
		if (n == 0)
			break;
	}
	close_keeping_errno(in);
	if (::close(out) != 0)
		ok = false;
	if (!ok) {
		// A half-written copy must not pass for the real file.
		int saved = errno;
		::unlink(out_path.c_str());
		errno = saved;
	}
	return ok;
}

bool delete_file(std::string_view path)
{
	return ::unlink(native_path(path).c_str()) == 0;
}

bool rename_file(std::string_view src, std::string_view dest)
{
	return ::rename(native_path(src).c_str(), native_path(dest).c_str()) == 0;
}

bool create_folder(std::string_view path)
{
	return ::mkdir(native_path(path).c_str(), 0777) == 0;
}

bool remove_folder(std::string_view path)
{
	if (::rmdir(native_path(path).c_str()) == 0)
		return true;
	// Some systems say "exists" for a folder that still has entries.
	if (errno == EEXIST)
		errno = ENOTEMPTY;
	return false;
}

bool get_attributes(std::string_view path, file_attributes& attributes)
{
	struct stat st;
	return ::stat(native_path(path).c_str(), &st) == 0 && describe(st, attributes);
}

bool get_link_attributes(std::string_view path, file_attributes& attributes)
{
	struct stat st;
	return ::lstat(native_path(path).c_str(), &st) == 0 && describe(st, attributes);
}

bool set_read_only(std::string_view path, bool read_only)
{
	std::string native = native_path(path);
	struct stat st;
	if (::lstat(native.c_str(), &st) != 0)
		return false;
	if (S_ISLNK(st.st_mode)) {
		errno = EPERM;
		return false;
	}
	constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
	mode_t mode = st.st_mode & 07777;
	if (((mode & write_bits) == 0) == read_only)
		return true;
	mode_t wanted = read_only ? mode & ~write_bits : mode | S_IWUSR;
	return ::chmod(native.c_str(), wanted) == 0;
}

bool is_symlink(std::string_view path)
{
	file_attributes attributes;
	return get_link_attributes(path, attributes) && attributes.symlink;
}

bool list_folder(std::string_view path, std::vector<std::string>& names)
{
	DIR* dir = ::opendir(native_path(path).c_str());
	if (!dir)
		return false;
	bool ok = true;
	for (;;) {
		errno = 0;
		const dirent* entry = ::readdir(dir);
		if (!entry) {
			ok = errno == 0;
			break;
		}
		std::string_view name = entry->d_name;
		if (name != "." && name != "..")
			names.emplace_back(name);
	}
	int saved = errno;
	::closedir(dir);
	errno = saved;
	return ok;
}

} // namespace xr_platform
