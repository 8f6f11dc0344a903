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
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
#include <dirent.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#endif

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
	case ENOSYS:
		return io_error::not_supported;
	case ENOSPC:
	case EDQUOT:
		return io_error::no_room;
	case ENOMEM:
		return io_error::no_memory;
	case EWOULDBLOCK:
		return io_error::in_use;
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

file_identity identity_of(const struct stat& st) { return {uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

// Folders are held for lookups only: search permission serves, read permission is not needed.
#if defined(O_PATH)
constexpr int k_folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int k_folder_flags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// As many links as the system itself follows in one path.
constexpr int k_link_limit = 40;

// A descriptor that closes itself, keeping errno.
class held_fd {
public:
	explicit held_fd(int fd = -1) : fd_(fd) {}
	held_fd(held_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
	held_fd& operator=(held_fd&& other) noexcept
	{
		reset(std::exchange(other.fd_, -1));
		return *this;
	}
	~held_fd() { reset(); }
	int get() const { return fd_; }
	int release() { return std::exchange(fd_, -1); }
	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			close_keeping_errno(fd_);
		fd_ = fd;
	}

private:
	int fd_;
};

bool identify_fd(int fd, file_identity& id)
{
	struct stat st;
	if (::fstat(fd, &st) != 0)
		return false;
	id = identity_of(st);
	return true;
}

int open_at(int folder, const char* name, int flags)
{
	int fd;
	do
		fd = ::openat(folder, name, flags);
	while (fd < 0 && errno == EINTR);
	return fd;
}

// Walks a path one name at a time, each looked up in the folder held before it, so no call sees a
// path longer than one name and paths of any length are walked. Every link on the way is followed
// by the walk itself; a link that lies inside one of the fence's folders must lead inside one of
// them, or the walk stops there, naming it.
class path_walker {
public:
	explicit path_walker(link_fence* fence) : fence_(fence) {}

	// The file at the path's last name, opened with flags (never through a link of its own, which
	// the walk follows); -1 with errno on failure, EACCES for a refused link.
	int open_file(const std::string& native, int flags)
	{
		// A path without a link has nothing to judge: one call opens it. A link on it, or any
		// failure, and it is walked, which judges the links and fails for its own reason.
		const int fd = open_without_links(native, flags | O_NOFOLLOW);
		if (fd >= 0)
			return fd;
		load_fence();
		place at;
		if (!start(native, at))
			return -1;
		return walk(at, native, flags);
	}

	// The folder at the path, links followed.
	int open_folder(const std::string& native)
	{
		load_fence();
		place at;
		if (!start(native, at) || walk(at, native, -1) < 0)
			return -1;
		return at.fd.release();
	}

private:
	// Where the walk stands: a folder held for lookups, whether it lies in a fenced folder, and the
	// path that led there, for messages.
	struct place {
		held_fd fd;
		bool inside = false;
		std::string shown;
		// Whether the folder the file was found in lies in a fenced one.
		bool file_inside = false;
	};

	void load_fence()
	{
		if (!fence_ || std::exchange(fence_loaded_, true))
			return;
		for (const std::string& folder : fence_->folders) {
			struct stat st;
			// A folder that is not there holds nothing to guard.
			if (!folder.empty() && ::stat(native_path(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
				fenced_.push_back(identity_of(st));
		}
	}

	// The file, or -1 (errno set) where a name on the path is a link, on any other failure, and
	// where the system has no such call.
	static int open_without_links(const std::string& path, int flags)
	{
#if defined(__linux__) && defined(SYS_openat2)
		open_how how{};
		how.flags = uint64_t(unsigned(flags));
		how.resolve = RESOLVE_NO_SYMLINKS;
		long fd;
		do
			fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
		while (fd < 0 && errno == EINTR);
		return int(fd);
#else
		(void)path;
		(void)flags;
		return -1;
#endif
	}

	bool is_fenced(int fd) const
	{
		file_identity id;
		return identify_fd(fd, id) && std::find(fenced_.begin(), fenced_.end(), id) != fenced_.end();
	}

	// Whether a folder lies in a fenced one, by climbing from it to the root.
	bool lies_in_fence(int fd) const
	{
		if (fenced_.empty())
			return false;
		held_fd at(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
		file_identity here, above;
		while (at.get() >= 0 && identify_fd(at.get(), here)) {
			if (std::find(fenced_.begin(), fenced_.end(), here) != fenced_.end())
				return true;
			held_fd parent(open_at(at.get(), "..", k_folder_flags));
			if (parent.get() < 0 || !identify_fd(parent.get(), above) || above == here)
				return false;
			at = std::move(parent);
		}
		return false;
	}

	// The root for an absolute path, else the current folder.
	bool start(const std::string& path, place& at) const
	{
		const bool absolute = path.starts_with('/');
		at.fd.reset(open_at(AT_FDCWD, absolute ? "/" : ".", k_folder_flags));
		if (at.fd.get() < 0)
			return false;
		at.inside = lies_in_fence(at.fd.get());
		at.shown = absolute ? "/" : "";
		return true;
	}

	static std::string joined(const std::string& shown, std::string_view name)
	{
		std::string path = shown;
		if (!path.empty() && path.back() != '/')
			path += '/';
		path += name;
		return path;
	}

	// Follows path from at. With file_flags -1 every name is a folder and at ends at the last one;
	// otherwise the last name is opened as a file with those flags and its descriptor returned.
	int walk(place& at, std::string_view path, int file_flags)
	{
		size_t start = 0;
		while (start < path.size() && path[start] == '/')
			++start;
		if (start == path.size())
			return file_flags < 0 ? 0 : open_at(at.fd.get(), ".", file_flags);
		while (start < path.size()) {
			size_t end = path.find('/', start);
			if (end == std::string_view::npos)
				end = path.size();
			size_t next = end;
			while (next < path.size() && path[next] == '/')
				++next;
			const bool last = next == path.size();
			const std::string name(path.substr(start, end - start));
			start = next;
			int result = step(at, name, last ? file_flags : -1);
			if (result < 0 || last)
				return result;
		}
		return 0;
	}

	// One name from at: a folder at moves to (file_flags -1), or the file opened.
	int step(place& at, const std::string& name, int file_flags)
	{
		if (file_flags >= 0)
			at.file_inside = at.inside;
		if (name == "." || name == "..") {
			// A folder opened as a file is refused for its kind by the caller.
			if (file_flags >= 0)
				return open_at(at.fd.get(), name.c_str(), file_flags);
			if (name == ".")
				return 0;
			held_fd parent(open_at(at.fd.get(), "..", k_folder_flags));
			if (parent.get() < 0)
				return -1;
			// Climbing out of a fenced folder may leave the fence; from outside it, it never enters.
			const bool inside = at.inside && lies_in_fence(parent.get());
			at.fd = std::move(parent);
			at.inside = inside;
			at.shown = joined(at.shown, name);
			return 0;
		}
		struct stat st;
		if (::fstatat(at.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
			return -1;
		if (S_ISLNK(st.st_mode))
			return follow(at, name, file_flags);
		if (file_flags >= 0)
			return open_at(at.fd.get(), name.c_str(), file_flags | O_NOFOLLOW);
		held_fd folder(open_at(at.fd.get(), name.c_str(), k_folder_flags | O_NOFOLLOW));
		if (folder.get() < 0)
			return -1;
		const bool inside = at.inside || is_fenced(folder.get());
		at.fd = std::move(folder);
		at.inside = inside;
		at.shown = joined(at.shown, name);
		return 0;
	}

	int follow(place& at, const std::string& name, int file_flags)
	{
		if (++links_ > k_link_limit) {
			errno = ELOOP;
			return -1;
		}
		std::string target(256, '\0');
		for (;;) {
			ssize_t n = ::readlinkat(at.fd.get(), name.c_str(), target.data(), target.size());
			if (n < 0)
				return -1;
			if (size_t(n) < target.size()) {
				target.resize(size_t(n));
				break;
			}
			target.resize(target.size() * 2);
		}
		const std::string link = joined(at.shown, name);
		// The target is walked from the link's folder, or from the root.
		place there;
		if (target.starts_with('/')) {
			if (!start(target, there))
				return -1;
		} else {
			there.fd.reset(::fcntl(at.fd.get(), F_DUPFD_CLOEXEC, 0));
			if (there.fd.get() < 0)
				return -1;
			there.inside = at.inside;
			there.shown = at.shown;
		}
		const int result = walk(there, target, file_flags);
		if (result < 0)
			return -1;
		const bool leads_inside = file_flags >= 0 ? there.file_inside : there.inside;
		if (at.inside && !leads_inside) {
			if (file_flags >= 0)
				close_keeping_errno(result);
			if (fence_) {
				fence_->link = link;
				fence_->target = target;
			}
			errno = EACCES;
			return -1;
		}
		if (file_flags >= 0) {
			at.file_inside = leads_inside;
		} else {
			at.fd = std::move(there.fd);
			at.inside = there.inside;
			at.shown = link;
		}
		return result;
	}

	link_fence* fence_;
	bool fence_loaded_ = false;
	std::vector<file_identity> fenced_;
	int links_ = 0;
};

// Opened without blocking, so a named pipe with no writer is seen and refused instead of waited on;
// a regular file then reads as usual.
int open_read_described(std::string_view path, struct stat& st, file_kind* refused, link_fence* fence)
{
	constexpr int k_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
	const bool fenced = fence && !fence->folders.empty();
	int fd = -1;
	on_path(path, matched_part::whole_path, [&](const char* native) {
		if (fenced) {
			// The links the walk follows are the ones it judges: nothing changes between look and open.
			fd = path_walker(fence).open_file(native, k_flags);
			return fd >= 0;
		}
		do
			fd = ::open(native, k_flags);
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
// start, O_EXCL to create a new one only. A new file gets mode less the creation mask.
int open_for_writing(std::string_view path, int extra_flags, mode_t mode = 0666)
{
	int fd = -1;
	on_path(path, matched_part::folders, [&](const char* native) {
		do
			fd = ::open(native, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | extra_flags, mode);
		while (fd < 0 && errno == EINTR);
		return fd >= 0;
	});
	return fd;
}

} // namespace

int open_read(std::string_view path, file_kind* refused, link_fence* fence)
{
	struct stat st;
	return open_read_described(path, st, refused, fence);
}

int create_write(std::string_view path) { return open_for_writing(path, O_TRUNC); }

int create_new(std::string_view path) { return open_for_writing(path, O_EXCL); }

int create_write_held(std::string_view path)
{
	// Emptied only once held: the holder's lines are not cut.
	int fd = open_for_writing(path, 0);
	if (fd < 0)
		return -1;
	int result;
	do
		result = ::flock(fd, LOCK_EX | LOCK_NB);
	while (result != 0 && errno == EINTR);
	// A device (a test's full disk) has nothing to empty.
	struct stat st;
	if (result != 0 || ::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)) {
		close_keeping_errno(fd);
		return -1;
	}
	return fd;
}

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

bool cut_file(int fd, uint64_t size)
{
	if (size > uint64_t(INT64_MAX))
		return false;
	int result;
	do
		result = ::ftruncate(fd, off_t(size));
	while (result != 0 && errno == EINTR);
	return result == 0 && seek(fd, size);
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

} // namespace xr_platform

// jemalloc's control call, where the program links it in (see core/xr_large_blocks.cpp).
extern "C" int mallctl(const char* name, void* old_value, size_t* old_size, void* new_value, size_t new_size)
	__attribute__((weak));

namespace xr_platform {

unsigned usable_cores()
{
#ifdef __linux__
	cpu_set_t set;
	CPU_ZERO(&set);
	if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
		return unsigned(CPU_COUNT(&set));
#endif
	return std::max(1u, std::thread::hardware_concurrency());
}

void give_back_free_memory()
{
	// Every arena ("arena.4096": all of them) unmaps its free pages, address space and all.
	if (mallctl) {
		mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
		return;
	}
#ifdef __GLIBC__
	malloc_trim(0);
#endif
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

bool copy_file(std::string_view src, std::string_view dest, file_kind* refused, copy_flush flush, link_fence* fence)
{
	struct stat in_st;
	int in = open_read_described(src, in_st, refused, fence);
	if (in < 0)
		return false;
	// Who may read the source may read the copy, no one else; set-id bits mean nothing for a texture
	// the run owns, and the owner keeps write permission, so a later merge can replace the copy.
	int out = open_for_writing(dest, O_EXCL, (in_st.st_mode & 0777) | S_IWUSR);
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
	ok = ok && (flush != copy_flush::now || flush_to_disk(out));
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
	std::vector<worker_thread> helpers;
	try {
		helpers.reserve(k_flushing_threads);
		for (size_t n = 1; n < std::min(k_flushing_threads, paths.size()); ++n)
			helpers.emplace_back(flush_some);
	} catch (const std::exception&) {
		// No more threads (an address-space limit): those made, and this one, do the rest.
	}
	flush_some();
	for (worker_thread& helper : helpers)
		helper.join();
	if (failed)
		errno = first_error;
	return !failed;
}

bool flush_folder(std::string_view path)
{
	// A folder opens for reading like a file, and its flush writes its entries. The folder itself
	// may be named in another letter case than written, as any folder of a path.
	int fd = -1;
	on_path(path, matched_part::whole_path, [&](const char* native) {
		fd = ::open(native, O_RDONLY | O_CLOEXEC | O_DIRECTORY);
		return fd >= 0;
	});
	if (fd < 0)
		return false;
	const bool flushed = flush_to_disk(fd);
	return close_checked(fd) && flushed;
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

bool folder_chain(std::string_view path, std::vector<file_identity>& chain)
{
	chain.clear();
	held_fd at;
	on_path(path, matched_part::whole_path, [&](const char* native) {
		at.reset(path_walker(nullptr).open_folder(native));
		return at.get() >= 0;
	});
	file_identity here, above;
	if (at.get() < 0 || !identify_fd(at.get(), here))
		return false;
	chain.push_back(here);
	for (;;) {
		held_fd parent(open_at(at.get(), "..", k_folder_flags));
		if (parent.get() < 0 || !identify_fd(parent.get(), above))
			return false;
		// The root is its own parent.
		if (above == here)
			return true;
		chain.push_back(above);
		here = above;
		at = std::move(parent);
	}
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

struct worker_thread::state {
	std::function<void()> body;
	pthread_t thread{};
	void* stack = nullptr;
	size_t stack_size = 0;
	bool running = false;
};

namespace {

void* run_worker(void* running) noexcept
{
	static_cast<worker_thread::state*>(running)->body();
	return nullptr;
}

// As large as the stacks the system gives its threads by default.
size_t worker_stack_size()
{
	pthread_attr_t attributes;
	size_t size = 0;
	if (pthread_attr_init(&attributes) == 0) {
		pthread_attr_getstacksize(&attributes, &size);
		pthread_attr_destroy(&attributes);
	}
	constexpr size_t k_least = size_t(1) << 20;
	return std::max(size, k_least);
}

} // namespace

worker_thread::worker_thread(std::function<void()> body) : state_(std::make_unique<state>())
{
	state_->body = std::move(body);
	const size_t size = worker_stack_size();
	void* stack = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
	if (stack == MAP_FAILED)
		throw std::system_error(errno, std::generic_category(), "no stack for a thread");
	// A page that stops an overflow at the stack's end instead of letting it write below.
	const size_t page = size_t(::sysconf(_SC_PAGESIZE));
	pthread_attr_t attributes;
	int error = ::mprotect(stack, page, PROT_NONE) == 0 ? pthread_attr_init(&attributes) : errno;
	if (error == 0) {
		error = pthread_attr_setstack(&attributes, stack, size);
		if (error == 0)
			error = pthread_create(&state_->thread, &attributes, run_worker, state_.get());
		pthread_attr_destroy(&attributes);
	}
	if (error != 0) {
		::munmap(stack, size);
		throw std::system_error(error, std::generic_category(), "no thread");
	}
	state_->stack = stack;
	state_->stack_size = size;
	state_->running = true;
}

worker_thread::~worker_thread() { join(); }

worker_thread::worker_thread(worker_thread&& other) noexcept = default;

bool worker_thread::joinable() const { return state_ && state_->running; }

void worker_thread::join()
{
	if (!joinable())
		return;
	pthread_join(state_->thread, nullptr);
	::munmap(state_->stack, state_->stack_size);
	state_->running = false;
}

uint64_t current_process_id() { return uint64_t(::getpid()); }

bool process_running(uint64_t id)
{
	if (id == 0 || id > uint64_t(INT32_MAX))
		return false;
	return ::kill(pid_t(id), 0) == 0 || errno != ESRCH;
}

int lock_file(std::string_view path, bool& held_elsewhere)
{
	held_elsewhere = false;
	// A run that deletes the lock as it ends may do so between our open and our lock: the file we
	// locked is then no longer the one at the path, and the lock is taken again.
	for (int attempt = 0; attempt < 8; ++attempt) {
		int fd = -1;
		on_path(path, matched_part::folders, [&](const char* native) {
			fd = ::open(native, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
			return fd >= 0;
		});
		if (fd < 0)
			return -1;
		if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
			held_elsewhere = errno == EWOULDBLOCK;
			close_keeping_errno(fd);
			return -1;
		}
		struct stat locked, named;
		const std::string native = match_letter_case(native_path(path), matched_part::folders);
		if (::fstat(fd, &locked) == 0 && ::lstat(native.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
			locked.st_ino == named.st_ino)
			return fd;
		::close(fd);
	}
	errno = EAGAIN;
	return -1;
}

std::string read_lock_note(std::string_view path)
{
	std::string note(64, '\0');
	int fd = -1;
	on_path(path, matched_part::folders, [&](const char* native) {
		fd = ::open(native, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
		return fd >= 0;
	});
	if (fd < 0)
		return {};
	const ssize_t n = ::read(fd, note.data(), note.size());
	::close(fd);
	note.resize(n > 0 ? size_t(n) : 0);
	return note;
}

void unlock_and_delete(int fd, std::string_view path)
{
	// Deleted while still held, so no other run can take a lock on a file about to vanish.
	on_path(path, matched_part::folders, [](const char* native) { return ::unlink(native) == 0; });
	::close(fd);
}

namespace {

// One rename with flags; false with ENOSYS where the system or the file system has no such call.
bool rename_with(std::string_view a, std::string_view b, [[maybe_unused]] unsigned flags)
{
	const std::string native_a = match_letter_case(native_path(a), matched_part::folders);
	const std::string native_b = match_letter_case(native_path(b), matched_part::folders);
#if defined(RENAME_EXCHANGE)
	if (::renameat2(AT_FDCWD, native_a.c_str(), AT_FDCWD, native_b.c_str(), flags) == 0)
		return true;
	if (errno == ENOSYS || errno == EINVAL || errno == ENOTSUP)
		errno = ENOSYS;
#else
	errno = ENOSYS;
#endif
	return false;
}

} // namespace

bool exchange_folders(std::string_view a, std::string_view b)
{
#if defined(RENAME_EXCHANGE)
	return rename_with(a, b, RENAME_EXCHANGE);
#else
	return rename_with(a, b, 0);
#endif
}

bool rename_folder(std::string_view src, std::string_view dest)
{
#if defined(RENAME_NOREPLACE)
	if (rename_with(src, dest, RENAME_NOREPLACE))
		return true;
	if (errno != ENOSYS)
		return false;
#endif
	// Without the flag an empty folder at dest would be replaced; the caller holds the lock and
	// has just seen dest missing.
	return ::rename(match_letter_case(native_path(src), matched_part::folders).c_str(),
			   match_letter_case(native_path(dest), matched_part::folders).c_str()) == 0;
}

namespace {

// The mapped inputs, for the message of a read that meets a file shrunk under its mapping. Slots
// are taken and given back without a lock; the signal handler only reads them.
struct mapped_input {
	std::atomic<uintptr_t> start{0};
	std::atomic<size_t> size{0};
	char path[1024] = {};
};
constexpr size_t k_mapped_slots = 128;
mapped_input g_mapped[k_mapped_slots];
std::atomic<int> g_changed_slot{-1};
int (*g_on_interrupt)(int status) = nullptr;
std::mutex g_interrupt_mutex;
bool g_interrupts_closed = false;
pthread_t g_interrupt_thread;
std::atomic<bool> g_interrupt_thread_running{false};

void write_error_text(const char* text) { [[maybe_unused]] ssize_t n = ::write(2, text, std::strlen(text)); }

// A read of a mapping past the end of a file that shrank: the faulting thread never goes on. The
// interrupt thread says which file and cleans up; without one, the message is all there is.
void on_bus_error(int, siginfo_t* info, void*)
{
	const uintptr_t address = uintptr_t(info->si_addr);
	int found = -1;
	for (size_t i = 0; i < k_mapped_slots && found < 0; ++i) {
		const uintptr_t start = g_mapped[i].start.load();
		if (start && address >= start && address - start < g_mapped[i].size.load())
			found = int(i);
	}
	if (found < 0 && !g_interrupt_thread_running.load()) {
		::signal(SIGBUS, SIG_DFL);
		return;
	}
	int expected = -1;
	if (!g_changed_slot.compare_exchange_strong(expected, found < 0 ? int(k_mapped_slots) : found)) {
		for (;;)
			::pause();
	}
	if (g_interrupt_thread_running.load()) {
		::pthread_kill(g_interrupt_thread, SIGTERM);
		for (;;)
			::pause();
	}
	write_error_text("\"");
	write_error_text(found < 0 ? "an input" : g_mapped[found].path);
	write_error_text("\" changed while it was read: it is shorter than when it was opened\n");
	::_exit(k_exit_system_refused);
}

} // namespace

const uint8_t* map_input(int fd, size_t size, std::string_view path)
{
	const uint8_t* data = map_read_only(fd, size);
	if (!data)
		return nullptr;
	static std::once_flag installed;
	std::call_once(installed, [] {
		struct sigaction action {};
		action.sa_sigaction = on_bus_error;
		action.sa_flags = SA_SIGINFO;
		sigemptyset(&action.sa_mask);
		::sigaction(SIGBUS, &action, nullptr);
	});
	for (mapped_input& slot : g_mapped) {
		uintptr_t expected = 0;
		if (slot.start.load() != 0)
			continue;
		// Marked taken with an address that matches nothing until the path is in place.
		if (!slot.start.compare_exchange_strong(expected, 1))
			continue;
		const size_t length = std::min(path.size(), sizeof(slot.path) - 1);
		std::memcpy(slot.path, path.data(), length);
		slot.path[length] = 0;
		slot.size.store(size);
		slot.start.store(uintptr_t(data));
		break;
	}
	return data;
}

void unmap_input(const uint8_t* data, size_t size)
{
	for (mapped_input& slot : g_mapped) {
		if (slot.start.load() == uintptr_t(data)) {
			slot.size.store(0);
			slot.start.store(0);
			break;
		}
	}
	unmap(data, size);
}

std::string changed_input()
{
	const int slot = g_changed_slot.load();
	if (slot < 0)
		return {};
	return slot < int(k_mapped_slots) ? std::string(g_mapped[slot].path) : std::string("an input");
}

void watch_interrupts(int (*on_interrupt)(int status))
{
	g_on_interrupt = on_interrupt;
	sigset_t watched;
	sigemptyset(&watched);
	sigaddset(&watched, SIGINT);
	sigaddset(&watched, SIGTERM);
	sigaddset(&watched, SIGHUP);
	// Blocked before any other thread starts, so every thread leaves them to the watcher.
	::pthread_sigmask(SIG_BLOCK, &watched, nullptr);
	std::thread watcher([watched] {
		int received = 0;
		while (::sigwait(&watched, &received) != 0) {
		}
		// Held until the process ends: the program may not go on to its end meanwhile.
		g_interrupt_mutex.lock();
		if (g_interrupts_closed) {
			g_interrupt_mutex.unlock();
			return;
		}
		::_exit(g_on_interrupt(128 + received));
	});
	g_interrupt_thread = watcher.native_handle();
	g_interrupt_thread_running.store(true);
	watcher.detach();
}

void close_interrupts()
{
	// An interrupt being handled ends the process before this returns.
	const std::lock_guard<std::mutex> lock(g_interrupt_mutex);
	g_interrupts_closed = true;
}

} // namespace xr_platform
