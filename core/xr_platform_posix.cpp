#include "core/xr_platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/xr_log.h"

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

// Every entry but "." and ".."; closes the folder.
bool read_folder(DIR* dir, std::vector<std::string>& names)
{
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

// Level folders made on a system that ignores letter case may hold "Level.Geom" where the tool asks
// for "level.geom". ASCII letters are folded only: the game's file names are ASCII.
bool same_ignoring_case(std::string_view a, std::string_view b)
{
	auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
	return a.size() == b.size() &&
		std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// The entries of folders looked through for another letter case, so that a folder where many names
// miss (a level's textures without companions) is read once per run instead of once per name. A
// listing serves only while the folder keeps the identity and times it had when read, and only when
// it was read clearly after the folder last changed: a change within the same tick of the folder's
// clock (2 s on some file systems) would leave its times as they were, so a folder being written
// (the output, by this run or another) is read again for each name, as it would be without this.
class folder_listings {
public:
	// The entries of folder (a path ending in '/', or empty for the current folder) matching name
	// ignoring case; false when the folder cannot be read.
	bool matching(const std::string& folder, std::string_view name, std::vector<std::string>& found)
	{
		const char* native = folder.empty() ? "." : folder.c_str();
		struct stat st;
		if (::stat(native, &st) != 0)
			return false;
		std::unique_lock lock(mutex_);
		auto at = listings_.find(folder);
		if (at == listings_.end() || !at->second.describes(st)) {
			lock.unlock();
			listing fresh;
			if (!fresh.read(native, st))
				return false;
			if (!fresh.settled(native)) {
				collect(fresh.names, name, found);
				return true;
			}
			lock.lock();
			at = listings_.insert_or_assign(folder, std::move(fresh)).first;
		}
		collect(at->second.names, name, found);
		return true;
	}

private:
	// Changes this close to the reading may share the folder's time with an earlier change.
	static constexpr time_t k_settled_seconds = 3;

	struct listing {
		dev_t device = 0;
		ino_t inode = 0;
		struct timespec modified = {}, changed = {};
		std::vector<std::string> names;

		bool read(const char* native, const struct stat& st)
		{
			DIR* dir = ::opendir(native);
			if (!dir || !read_folder(dir, names))
				return false;
			device = st.st_dev;
			inode = st.st_ino;
			modified = st.st_mtim;
			changed = st.st_ctim;
			return true;
		}
		bool describes(const struct stat& st) const
		{
			auto same = [](const struct timespec& a, const struct timespec& b) {
				return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
			};
			return st.st_dev == device && st.st_ino == inode && same(st.st_mtim, modified) &&
				same(st.st_ctim, changed);
		}
		// Unchanged while it was read, and read clearly after the folder's last change.
		bool settled(const char* native) const
		{
			struct stat after;
			struct timespec now;
			if (::stat(native, &after) != 0 || !describes(after) || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
				return false;
			return now.tv_sec - std::max(modified.tv_sec, changed.tv_sec) > k_settled_seconds;
		}
	};

	static void collect(const std::vector<std::string>& names, std::string_view name, std::vector<std::string>& found)
	{
		for (const std::string& entry : names) {
			if (same_ignoring_case(entry, name))
				found.push_back(entry);
		}
	}

	std::mutex mutex_;
	std::unordered_map<std::string, listing> listings_;
};

// Made at first use: code running before the program's globals are made (a forked benchmark) looks
// up paths too.
folder_listings& listings_of_run()
{
	static folder_listings listings;
	return listings;
}

// Which components of a path may be matched ignoring case: every one for what is read or tested,
// the folders alone for what is created, renamed or deleted, whose own name stays as given.
enum class matched_part { whole_path, folders };

// Two entries that differ only in case leave no way to tell which one is meant.
[[noreturn]] void stop_on_ambiguous(const std::string& wanted, const std::string& first, const std::string& second)
{
	stop_run("ambiguous path \"%s\": both \"%s\" and \"%s\" match it ignoring letter case", wanted.c_str(),
		first.c_str(), second.c_str());
}

// The native path with each component that does not exist as written replaced by the one entry of
// its folder that matches it ignoring case (the exact entry always wins). At the first component
// that matches nothing the rest is kept as written, so the caller's call fails as it would have.
std::string match_letter_case(const std::string& native, matched_part part)
{
	// Mostly the folders are right as written, and one look at them saves a walk along the path.
	size_t slash = native.rfind('/');
	std::string parent = slash == std::string::npos ? std::string(".") : native.substr(0, std::max<size_t>(slash, 1));
	struct stat st;
	bool folders_exist = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
	if (folders_exist && part == matched_part::folders)
		return native;
	size_t start = folders_exist && slash != std::string::npos ? slash + 1 : native.starts_with('/') ? 1 : 0;
	// What is matched so far, ending in '/' unless empty.
	std::string matched = native.substr(0, start);
	for (;;) {
		size_t end = native.find('/', start);
		bool last = end == std::string::npos;
		std::string_view component = std::string_view(native).substr(start, last ? std::string_view::npos : end - start);
		std::string exact = matched;
		exact += component;
		bool keep = component.empty() || component == "." || component == ".." ||
			(last && part == matched_part::folders) || ::lstat(exact.c_str(), &st) == 0 || errno != ENOENT;
		if (!keep) {
			std::vector<std::string> found;
			if (!listings_of_run().matching(matched, component, found) || found.empty())
				return native;
			if (found.size() > 1) {
				std::sort(found.begin(), found.end());
				stop_on_ambiguous(exact, matched + found[0], matched + found[1]);
			}
			exact = matched;
			exact += found.front();
		}
		if (last)
			return exact;
		matched = std::move(exact);
		matched += '/';
		start = end + 1;
	}
}

// Runs call(native path) as written; only when that finds nothing, once more on the path matched
// ignoring case, so a correctly named path costs nothing extra.
template <class Call> bool on_path(std::string_view path, matched_part part, Call call)
{
	std::string native = native_path(path);
	if (call(native.c_str()))
		return true;
	if (errno != ENOENT)
		return false;
	std::string matched = match_letter_case(native, part);
	if (matched == native) {
		errno = ENOENT;
		return false;
	}
	return call(matched.c_str());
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

std::string last_error_text()
{
	return std::strerror(errno);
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

namespace {

file_kind kind_of(const struct stat& st)
{
	if (S_ISREG(st.st_mode))
		return file_kind::regular;
	if (S_ISDIR(st.st_mode))
		return file_kind::folder;
	if (S_ISFIFO(st.st_mode))
		return file_kind::pipe;
	if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
		return file_kind::device;
	return file_kind::other;
}

// Opened without blocking, so a named pipe with no writer is seen and refused instead of waited on;
// a regular file then reads as usual.
int open_read_described(std::string_view path, struct stat& st, file_kind* refused)
{
	int fd = -1;
	on_path(path, matched_part::whole_path, [&](const char* native) {
		do
			fd = ::open(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
		while (fd < 0 && errno == EINTR);
		return fd >= 0;
	});
	if (fd < 0)
		return -1;
	if (::fstat(fd, &st) != 0) {
		close_keeping_errno(fd);
		return -1;
	}
	file_kind kind = kind_of(st);
	if (kind != file_kind::regular) {
		::close(fd);
		if (refused)
			*refused = kind;
		errno = kind == file_kind::folder ? EISDIR : EINVAL;
		return -1;
	}
	int flags = ::fcntl(fd, F_GETFL);
	if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
		close_keeping_errno(fd);
		return -1;
	}
	return fd;
}

// Creates the file, never through a link; extra_flags: O_TRUNC to write an existing file from its
// start, O_EXCL to create a new one only.
int open_for_writing(std::string_view path, int extra_flags)
{
	int fd = -1;
	on_path(path, matched_part::folders, [&](const char* native) {
		do
			fd = ::open(native, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | extra_flags, 0666);
		while (fd < 0 && errno == EINTR);
		return fd >= 0;
	});
	return fd;
}

} // namespace

int open_read(std::string_view path, file_kind* refused)
{
	struct stat st;
	return open_read_described(path, st, refused);
}

int create_write(std::string_view path) { return open_for_writing(path, O_TRUNC); }

int create_new(std::string_view path) { return open_for_writing(path, O_EXCL); }

void close_file(int fd)
{
	if (fd >= 0)
		::close(fd);
}

bool close_checked(int fd)
{
	// After an interrupted close the descriptor is gone on this system; closing again could hit
	// another file's.
	return fd >= 0 && (::close(fd) == 0 || errno == EINTR);
}

bool flush_to_disk(int fd)
{
	int result;
	do
		result = ::fsync(fd);
	while (result != 0 && errno == EINTR);
	return result == 0;
}

void start_writeback(int fd)
{
#ifdef SYNC_FILE_RANGE_WRITE
	// The whole file: pages already on their way are passed over.
	::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
	(void)fd;
#endif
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

// Hundreds of MB in one call go into the page cache markedly slower than the same bytes in pieces.
constexpr size_t k_write_piece = size_t(1) << 20;

bool write_all(int fd, const void* data, size_t size)
{
	// The system may take less than asked (it caps one call below 2 GiB), so keep going.
	auto* p = static_cast<const uint8_t*>(data);
	while (size > 0) {
		ssize_t n = ::write(fd, p, std::min(size, k_write_piece));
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
	void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
	return data == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(data);
}

void unmap(const uint8_t* data, size_t size)
{
	if (data)
		::munmap(const_cast<uint8_t*>(data), size);
}

void advise_huge_pages(void* data, size_t size)
{
#ifdef MADV_HUGEPAGE
	constexpr uintptr_t k_huge_page = uintptr_t(2) << 20;
	const uintptr_t start = (uintptr_t(data) + k_huge_page - 1) & ~(k_huge_page - 1);
	const uintptr_t end = (uintptr_t(data) + size) & ~(k_huge_page - 1);
	if (end > start)
		::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
	(void)data;
	(void)size;
#endif
}

bool copy_file(std::string_view src, std::string_view dest, file_kind* refused, copy_flush flush)
{
	struct stat in_st;
	int in = open_read_described(src, in_st, refused);
	if (in < 0)
		return false;
	int out = create_new(dest);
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
	if (ok && flush == copy_flush::later)
		start_writeback(out);
	ok = ok && (flush == copy_flush::later || flush_to_disk(out));
	close_keeping_errno(in);
	if (!close_checked(out))
		ok = false;
	if (!ok) {
		// A half-written copy must not pass for the real file.
		int saved = errno;
		delete_file(dest);
		errno = saved;
	}
	return ok;
}

bool flush_files(const std::vector<std::string>& paths)
{
	// A flush per file, several at once: the journal commits of flushes that overlap are shared,
	// and unlike a flush of the whole file system none waits for other files being written
	// meanwhile (the merge's other steps, other programs).
	constexpr size_t k_flushing_threads = 32;
	std::atomic<size_t> next = 0;
	std::atomic<bool> failed = false;
	std::atomic<int> first_error = 0;
	auto flush_some = [&] {
		for (size_t i; !failed && (i = next++) < paths.size();) {
			int fd = -1;
			on_path(paths[i], matched_part::folders, [&](const char* native) {
				fd = ::open(native, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
				return fd >= 0;
			});
			if (fd >= 0 && flush_to_disk(fd) && close_checked(fd))
				continue;
			int expected = 0;
			first_error.compare_exchange_strong(expected, errno);
			if (fd >= 0)
				::close(fd);
			failed = true;
		}
	};
	std::vector<std::thread> helpers;
	try {
		for (size_t n = 1; n < std::min(k_flushing_threads, paths.size()); ++n)
			helpers.emplace_back(flush_some);
	} catch (const std::system_error&) {
		// No more threads (an address-space limit): those made, and this one, do the rest.
	}
	flush_some();
	for (std::thread& helper : helpers)
		helper.join();
	if (failed)
		errno = first_error;
	return !failed;
}

bool same_file(std::string_view a, std::string_view b)
{
	// The second is a destination: it is written under its name as given. Mostly it does not exist
	// yet, so it is looked at first.
	struct stat sa, sb;
	return on_path(b, matched_part::folders, [&](const char* native) { return ::stat(native, &sb) == 0; }) &&
		on_path(a, matched_part::whole_path, [&](const char* native) { return ::stat(native, &sa) == 0; }) &&
		sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool delete_file(std::string_view path)
{
	return on_path(path, matched_part::folders, [](const char* native) { return ::unlink(native) == 0; });
}

bool rename_file(std::string_view src, std::string_view dest)
{
	std::string native_dest = native_path(dest);
	if (::rename(native_path(src).c_str(), native_dest.c_str()) == 0)
		return true;
	if (errno != ENOENT)
		return false;
	std::string matched_src = match_letter_case(native_path(src), matched_part::folders);
	std::string matched_dest = match_letter_case(native_dest, matched_part::folders);
	return ::rename(matched_src.c_str(), matched_dest.c_str()) == 0;
}

bool create_folder(std::string_view path)
{
	return on_path(path, matched_part::folders, [](const char* native) { return ::mkdir(native, 0777) == 0; });
}

bool remove_folder(std::string_view path)
{
	if (on_path(path, matched_part::folders, [](const char* native) { return ::rmdir(native) == 0; }))
		return true;
	// Some systems say "exists" for a folder that still has entries.
	if (errno == EEXIST)
		errno = ENOTEMPTY;
	return false;
}

bool get_attributes(std::string_view path, file_attributes& attributes)
{
	struct stat st;
	return on_path(path, matched_part::whole_path, [&](const char* native) { return ::stat(native, &st) == 0; }) &&
		describe(st, attributes);
}

bool get_link_attributes(std::string_view path, file_attributes& attributes)
{
	struct stat st;
	return on_path(path, matched_part::folders, [&](const char* native) { return ::lstat(native, &st) == 0; }) &&
		describe(st, attributes);
}

bool set_read_only(std::string_view path, bool read_only)
{
	std::string native;
	struct stat st;
	bool found = on_path(path, matched_part::folders, [&](const char* matched) {
		native = matched;
		return ::lstat(matched, &st) == 0;
	});
	if (!found)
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
	DIR* dir = nullptr;
	if (!on_path(path, matched_part::whole_path, [&](const char* native) { return (dir = ::opendir(native)) != nullptr; }))
		return false;
	return read_folder(dir, names);
}

bool real_path(std::string_view path, std::string& real)
{
	return on_path(path, matched_part::whole_path, [&](const char* native) {
		char* resolved = ::realpath(native, nullptr);
		if (!resolved)
			return false;
		real = resolved;
		std::free(resolved);
		return true;
	});
}

namespace {

// Prepared before it is needed: the handler may do nothing that allocates.
char g_removed_on_abort[4096];

void remove_at_abort(int)
{
	if (g_removed_on_abort[0])
		::unlink(g_removed_on_abort);
}

} // namespace

void remove_on_abort(std::string_view path)
{
	std::string native = path.empty() ? std::string() : match_letter_case(native_path(path), matched_part::folders);
	if (native.size() >= sizeof(g_removed_on_abort))
		native.clear();
	std::memcpy(g_removed_on_abort, native.c_str(), native.size() + 1);
	std::signal(SIGABRT, native.empty() ? SIG_DFL : remove_at_abort);
}

uint64_t current_process_id() { return uint64_t(::getpid()); }

bool process_running(uint64_t id)
{
	if (id == 0 || id > uint64_t(INT32_MAX))
		return false;
	return ::kill(pid_t(id), 0) == 0 || errno != ESRCH;
}

} // namespace xr_platform
