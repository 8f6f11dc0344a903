#include "core/xr_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// Handles travel through the interface as C runtime descriptors (_open_osfhandle): -1 stays "none",
// _close releases the handle, and every call below works on the handle behind the descriptor.
namespace xr_platform {

namespace {

// One ReadFile or WriteFile call moves at most this much (the count is 32 bits wide).
constexpr DWORD k_io_block = DWORD(1) << 30;
// Textures are copied through this much memory at a time.
constexpr uint64_t k_copy_block = 1024 * 1024;
// Attributes SetFileAttributesW accepts; the others describe the file and cannot be set.
constexpr DWORD k_settable_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL |
	FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
	FILE_ATTRIBUTE_TEMPORARY;

// Clean-up after a failure must not replace the error code that explains it.
class error_keeper {
public:
	error_keeper() : saved_(GetLastError()) {}
	~error_keeper() { SetLastError(saved_); }
	error_keeper(const error_keeper&) = delete;
	error_keeper& operator=(const error_keeper&) = delete;

private:
	DWORD saved_;
};

bool fail(DWORD error)
{
	SetLastError(error);
	return false;
}

// Paths arrive as UTF-8; a name that is not valid UTF-8 was written in the ANSI code page.
std::wstring wide_text(std::string_view text)
{
	if (text.empty() || text.size() > size_t(INT_MAX))
		return {};
	UINT code_page = CP_UTF8;
	DWORD flags = MB_ERR_INVALID_CHARS;
	int n = MultiByteToWideChar(code_page, flags, text.data(), int(text.size()), nullptr, 0);
	if (n == 0) {
		code_page = CP_ACP;
		flags = 0;
		n = MultiByteToWideChar(code_page, flags, text.data(), int(text.size()), nullptr, 0);
	}
	std::wstring wide(size_t(n), L'\0');
	if (n > 0)
		MultiByteToWideChar(code_page, flags, text.data(), int(text.size()), wide.data(), n);
	return wide;
}

std::wstring wide_path(std::string_view path)
{
	return wide_text(native_path(path));
}

std::string utf8_text(const wchar_t* text)
{
	int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
	if (n <= 1)
		return {};
	std::string narrow(size_t(n), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), n, nullptr, nullptr);
	narrow.pop_back();
	return narrow;
}

HANDLE handle_of(int fd)
{
	intptr_t handle = fd < 0 ? -1 : _get_osfhandle(fd);
	return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

int descriptor_of(HANDLE handle, int flags)
{
	if (handle == INVALID_HANDLE_VALUE)
		return -1;
	int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
	if (fd < 0) {
		CloseHandle(handle);
		SetLastError(ERROR_TOO_MANY_OPEN_FILES);
	}
	return fd;
}

// Opens what a path names for its attributes only, following links; no access, so nothing is locked.
HANDLE open_for_information(const std::wstring& path)
{
	return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
		OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool file_information(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info)
{
	HANDLE handle = open_for_information(path);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	bool ok = GetFileInformationByHandle(handle, &info) != 0;
	error_keeper keep;
	CloseHandle(handle);
	return ok;
}

void describe(DWORD attributes, file_attributes& result)
{
	result.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
	result.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
	// Every reparse point (symbolic link, junction, mount point) is treated as a link.
	result.symlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool change_attributes(const std::wstring& path, DWORD attributes, bool read_only)
{
	DWORD wanted = attributes & k_settable_attributes & ~DWORD(FILE_ATTRIBUTE_NORMAL);
	wanted = read_only ? wanted | FILE_ATTRIBUTE_READONLY : wanted & ~DWORD(FILE_ATTRIBUTE_READONLY);
	return SetFileAttributesW(path.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL) != 0;
}

// One file whatever names lead to it: the volume and the file's index on it.
bool same_wide_file(const std::wstring& a, const std::wstring& b)
{
	BY_HANDLE_FILE_INFORMATION first, second;
	if (!file_information(a, first) || !file_information(b, second))
		return false;
	return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
		first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// The path the system reaches a handle's file by, links resolved, with its long-path prefix.
std::wstring final_path_of(HANDLE handle)
{
	// Room for the longest path the system has: some systems fail a short buffer instead of
	// saying how much room the name needs.
	constexpr DWORD k_longest_path = 32768;
	std::wstring name(k_longest_path, L'\0');
	const DWORD n = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
	if (n == 0 || n >= name.size())
		return {};
	name.resize(n);
	return name;
}

constexpr std::wstring_view k_long_prefix = L"\\\\?\\";

std::wstring without_long_prefix(std::wstring name)
{
	if (std::wstring_view(name).starts_with(k_long_prefix))
		name.erase(0, k_long_prefix.size());
	return name;
}

std::wstring final_path_at(const std::wstring& path)
{
	HANDLE handle = open_for_information(path);
	if (handle == INVALID_HANDLE_VALUE)
		return {};
	std::wstring name = final_path_of(handle);
	error_keeper keep;
	CloseHandle(handle);
	return name;
}

std::wstring full_path_of(const std::wstring& path)
{
	DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
	if (n == 0)
		return {};
	std::wstring full(n, L'\0');
	n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
	full.resize(n);
	return full;
}

// Both final or both full paths, compared as the system does: without letter case.
bool lies_within(const std::wstring& inner, const std::wstring& outer)
{
	if (outer.empty() || inner.size() < outer.size() ||
		CompareStringOrdinal(inner.c_str(), int(outer.size()), outer.c_str(), int(outer.size()), TRUE) != CSTR_EQUAL)
		return false;
	return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

// A file read through a link (reparse point) that lies in a fenced folder must really lie in one;
// the first such link of the path is named with where it leads.
bool passes_fence(HANDLE handle, const std::wstring& path, link_fence& fence)
{
	const std::wstring written = full_path_of(path);
	std::vector<std::wstring> fenced;
	for (const std::string& folder : fence.folders)
		fenced.push_back(wide_path(folder.empty() ? std::string_view(".") : std::string_view(folder)));
	std::wstring link;
	for (size_t cut = written.find(L'\\'); link.empty(); cut = written.find(L'\\', cut + 1)) {
		const std::wstring prefix = written.substr(0, cut);
		const DWORD attributes = GetFileAttributesW(prefix.c_str());
		const bool in_fence = std::any_of(fenced.begin(), fenced.end(), [&](const std::wstring& folder) {
			const std::wstring full = full_path_of(folder);
			return lies_within(prefix, full) && prefix.size() > full.size();
		});
		if (in_fence && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
			link = prefix;
		if (cut == std::wstring::npos)
			break;
	}
	if (link.empty())
		return true;
	// Where the file really lies decides; a place that cannot be told is taken for outside.
	const std::wstring really = final_path_of(handle);
	const bool inside = !really.empty() && std::any_of(fenced.begin(), fenced.end(),
		[&](const std::wstring& folder) { return lies_within(really, final_path_at(folder)); });
	if (inside)
		return true;
	fence.link = utf8_text(link.c_str());
	fence.target = utf8_text(without_long_prefix(final_path_at(link)).c_str());
	return false;
}

bool identify(const std::wstring& path, file_identity& id)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (!file_information(path, info))
		return false;
	id = {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
	return true;
}

} // namespace

io_error last_error()
{
	switch (GetLastError()) {
	case ERROR_SUCCESS:
		return io_error::none;
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND: // also when a file stands where a folder of the path should be
	case ERROR_INVALID_DRIVE:
	case ERROR_BAD_NETPATH:
	case ERROR_BAD_NET_NAME:
		return io_error::not_found;
	case ERROR_ALREADY_EXISTS:
	case ERROR_FILE_EXISTS:
		return io_error::already_exists;
	case ERROR_DIR_NOT_EMPTY:
		return io_error::not_empty;
	case ERROR_NOT_SUPPORTED:
		return io_error::not_supported;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return io_error::no_room;
	case ERROR_NOT_ENOUGH_MEMORY:
	case ERROR_OUTOFMEMORY:
	case ERROR_COMMITMENT_LIMIT:
		return io_error::no_memory;
	case ERROR_LOCK_VIOLATION:
	case ERROR_SHARING_VIOLATION:
		return io_error::in_use;
	default:
		return io_error::other;
	}
}

std::string native_path(std::string_view path)
{
	std::string native(path);
	std::replace(native.begin(), native.end(), '/', '\\');
	// A drive root keeps its separator: "C:" alone names the drive's current folder.
	while (native.size() > 1 && native.back() == '\\' && !(native.size() == 3 && native[1] == ':'))
		native.pop_back();
	return native;
}

std::string last_error_text()
{
	const DWORD error = GetLastError();
	wchar_t* text = nullptr;
	DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
		nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
	std::string words = n && text ? utf8_text(text) : std::string();
	if (text)
		LocalFree(text);
	// The system's sentences end in a full stop and a line end; a message goes on after them.
	while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
		words.pop_back();
	if (words.empty())
		words = "system error " + std::to_string(error);
	SetLastError(error);
	return words;
}

int open_read(std::string_view path, file_kind* refused, link_fence* fence)
{
	std::wstring wide = wide_path(path);
	HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
		FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
	if (handle == INVALID_HANDLE_VALUE) {
		// A folder cannot be opened as a file; it is told apart from a file without permission.
		if (GetLastError() == ERROR_ACCESS_DENIED) {
			DWORD attributes = GetFileAttributesW(wide.c_str());
			if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && refused)
				*refused = file_kind::folder;
			SetLastError(ERROR_ACCESS_DENIED);
		}
		return -1;
	}
	// Pipes and devices are refused before anything waits on them.
	const DWORD type = GetFileType(handle);
	BY_HANDLE_FILE_INFORMATION info;
	bool described = type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0;
	file_kind kind = type == FILE_TYPE_PIPE ? file_kind::pipe
		: type == FILE_TYPE_CHAR			? file_kind::device
		: type != FILE_TYPE_DISK			? file_kind::other
		: described && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? file_kind::folder
											: file_kind::regular;
	if (kind != file_kind::regular || !described) {
		if (refused && kind != file_kind::regular)
			*refused = kind;
		if (kind != file_kind::regular)
			SetLastError(ERROR_ACCESS_DENIED);
		error_keeper keep;
		CloseHandle(handle);
		return -1;
	}
	if (fence && !fence->folders.empty() && !passes_fence(handle, wide, *fence)) {
		CloseHandle(handle);
		SetLastError(ERROR_ACCESS_DENIED);
		return -1;
	}
	return descriptor_of(handle, _O_RDONLY);
}

namespace {

// Never written through a link: what it points to is not the file to write.
bool is_link_to_refuse(const std::wstring& wide)
{
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
		return false;
	SetLastError(ERROR_CANT_ACCESS_FILE);
	return true;
}

} // namespace

int create_write(std::string_view path)
{
	std::wstring wide = wide_path(path);
	if (is_link_to_refuse(wide))
		return -1;
	HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
		FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	return descriptor_of(handle, _O_WRONLY);
}

int create_write_held(std::string_view path)
{
	std::wstring wide = wide_path(path);
	if (is_link_to_refuse(wide))
		return -1;
	// Opened as it is and emptied only once held: the holder's lines are not cut. Others may read.
	HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
		FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return -1;
	OVERLAPPED whole{};
	if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) ||
		!SetEndOfFile(handle)) {
		error_keeper keep;
		CloseHandle(handle);
		return -1;
	}
	return descriptor_of(handle, _O_WRONLY);
}

int create_new(std::string_view path)
{
	// Deletable while open: a stop deletes the temporaries other steps are still writing.
	HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
		CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	return descriptor_of(handle, _O_WRONLY);
}

void close_file(int fd)
{
	if (fd >= 0)
		_close(fd);
}

bool close_checked(int fd)
{
	if (fd < 0)
		return fail(ERROR_INVALID_HANDLE);
	// The runtime's close closes the handle; its failure is the handle's.
	return _close(fd) == 0 || fail(ERROR_WRITE_FAULT);
}

bool flush_to_disk(int fd)
{
	return FlushFileBuffers(handle_of(fd)) != 0;
}

// The system writes back on its own soon enough; there is no call that only starts it.
void start_writeback(int) {}

bool file_size(int fd, uint64_t& size)
{
	LARGE_INTEGER length;
	if (!GetFileSizeEx(handle_of(fd), &length) || length.QuadPart < 0)
		return false;
	size = uint64_t(length.QuadPart);
	return true;
}

bool read_exact(int fd, void* dest, size_t size)
{
	HANDLE handle = handle_of(fd);
	auto* p = static_cast<uint8_t*>(dest);
	while (size > 0) {
		DWORD got = 0;
		if (!ReadFile(handle, p, DWORD(std::min<size_t>(size, k_io_block)), &got, nullptr))
			return false;
		if (got == 0)
			return fail(ERROR_HANDLE_EOF);
		p += got;
		size -= got;
	}
	return true;
}

bool write_all(int fd, const void* data, size_t size)
{
	HANDLE handle = handle_of(fd);
	auto* p = static_cast<const uint8_t*>(data);
	while (size > 0) {
		DWORD put = 0;
		if (!WriteFile(handle, p, DWORD(std::min<size_t>(size, k_io_block)), &put, nullptr))
			return false;
		if (put == 0)
			return fail(ERROR_WRITE_FAULT);
		p += put;
		size -= put;
	}
	return true;
}

bool seek(int fd, uint64_t pos)
{
	if (pos > uint64_t(INT64_MAX))
		return fail(ERROR_NEGATIVE_SEEK);
	LARGE_INTEGER to;
	to.QuadPart = LONGLONG(pos);
	return SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN) != 0;
}

bool cut_file(int fd, uint64_t size)
{
	return seek(fd, size) && SetEndOfFile(handle_of(fd)) != 0;
}

bool tell(int fd, uint64_t& pos)
{
	LARGE_INTEGER zero, at;
	zero.QuadPart = 0;
	if (!SetFilePointerEx(handle_of(fd), zero, &at, FILE_CURRENT))
		return false;
	pos = uint64_t(at.QuadPart);
	return true;
}

const uint8_t* map_read_only(int fd, size_t size)
{
	HANDLE mapping = CreateFileMappingW(handle_of(fd), nullptr, PAGE_READONLY, 0, 0, nullptr);
	if (!mapping)
		return nullptr;
	void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
	// The view keeps the mapping alive; its handle is not needed any more.
	error_keeper keep;
	CloseHandle(mapping);
	return static_cast<const uint8_t*>(view);
}

void unmap(const uint8_t* data, size_t)
{
	if (data)
		UnmapViewOfFile(data);
}

// Large pages there need a privilege users do not have.
void advise_huge_pages(void*, size_t) {}

void give_back_free_memory() { HeapCompact(GetProcessHeap(), 0); }

unsigned usable_cores()
{
	DWORD_PTR process = 0, system = 0;
	if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
		unsigned n = 0;
		for (; process; process &= process - 1)
			++n;
		return n;
	}
	return std::max(1u, std::thread::hardware_concurrency());
}

bool copy_file(std::string_view src, std::string_view dest, file_kind* refused, copy_flush flush, link_fence* fence)
{
	int in = open_read(src, refused, fence);
	if (in < 0)
		return false;
	int out = create_new(dest);
	if (out < 0) {
		error_keeper keep;
		_close(in);
		return false;
	}
	uint64_t size = 0;
	bool ok = file_size(in, size);
	std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(std::max<uint64_t>(size, 1), k_copy_block)));
	while (ok && size > 0) {
		const size_t n = size_t(std::min<uint64_t>(size, buffer.size()));
		ok = read_exact(in, buffer.data(), n) && write_all(out, buffer.data(), n);
		size -= n;
	}
	ok = ok && (flush != copy_flush::now || flush_to_disk(out));
	{
		error_keeper keep;
		_close(in);
	}
	ok = close_checked(out) && ok;
	if (!ok) {
		// A half-written copy must not pass for the real file.
		error_keeper keep;
		DeleteFileW(wide_path(dest).c_str());
	}
	return ok;
}

bool flush_files(const std::vector<std::string>& paths)
{
	// The system flushes a file through a handle that may write to it; one per file.
	for (const std::string& path : paths) {
		HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
			nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
		if (handle == INVALID_HANDLE_VALUE)
			return false;
		const bool ok = FlushFileBuffers(handle) != 0;
		error_keeper keep;
		CloseHandle(handle);
		if (!ok)
			return false;
	}
	return true;
}

bool flush_folder(std::string_view)
{
	// NTFS journals the names in a folder with the files' own metadata.
	return true;
}

bool same_file(std::string_view a, std::string_view b)
{
	return same_wide_file(wide_path(a), wide_path(b));
}

bool delete_file(std::string_view path)
{
	std::wstring wide = wide_path(path);
	DWORD attributes = GetFileAttributesW(wide.c_str());
	// A link to a folder is itself a folder entry; removing it leaves the target alone.
	if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
		(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
		return RemoveDirectoryW(wide.c_str()) != 0;
	return DeleteFileW(wide.c_str()) != 0;
}

bool rename_file(std::string_view src, std::string_view dest)
{
	return MoveFileExW(wide_path(src).c_str(), wide_path(dest).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool create_folder(std::string_view path)
{
	return CreateDirectoryW(wide_path(path).c_str(), nullptr) != 0;
}

bool remove_folder(std::string_view path)
{
	std::wstring wide = wide_path(path);
	if (RemoveDirectoryW(wide.c_str()))
		return true;
	if (GetLastError() != ERROR_ACCESS_DENIED)
		return false;
	// The system keeps a read-only folder even when it is empty; POSIX systems remove it.
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
		(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
		return fail(ERROR_ACCESS_DENIED);
	return change_attributes(wide, attributes, false) && RemoveDirectoryW(wide.c_str()) != 0;
}

bool get_attributes(std::string_view path, file_attributes& attributes)
{
	std::wstring wide = wide_path(path);
	DWORD found = GetFileAttributesW(wide.c_str());
	if (found == INVALID_FILE_ATTRIBUTES)
		return false;
	if (found & FILE_ATTRIBUTE_REPARSE_POINT) {
		// The attributes of the link itself; the target's come from opening through it.
		BY_HANDLE_FILE_INFORMATION info;
		if (!file_information(wide, info))
			return false;
		found = info.dwFileAttributes;
	}
	describe(found, attributes);
	attributes.symlink = false;
	return true;
}

bool get_link_attributes(std::string_view path, file_attributes& attributes)
{
	DWORD found = GetFileAttributesW(wide_path(path).c_str());
	if (found == INVALID_FILE_ATTRIBUTES)
		return false;
	describe(found, attributes);
	return true;
}

bool set_read_only(std::string_view path, bool read_only)
{
	std::wstring wide = wide_path(path);
	DWORD found = GetFileAttributesW(wide.c_str());
	if (found == INVALID_FILE_ATTRIBUTES)
		return false;
	if (found & FILE_ATTRIBUTE_REPARSE_POINT)
		return fail(ERROR_ACCESS_DENIED);
	if (((found & FILE_ATTRIBUTE_READONLY) != 0) == read_only)
		return true;
	return change_attributes(wide, found, read_only);
}

bool is_symlink(std::string_view path)
{
	file_attributes attributes;
	return get_link_attributes(path, attributes) && attributes.symlink;
}

bool list_folder(std::string_view path, std::vector<std::string>& names)
{
	std::wstring folder = wide_path(path);
	if (folder.empty())
		return fail(ERROR_PATH_NOT_FOUND);
	std::wstring pattern = folder + (folder.back() == L'\\' ? L"*" : L"\\*");
	WIN32_FIND_DATAW entry;
	HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
	if (search == INVALID_HANDLE_VALUE) {
		// A drive root has no "." entry, so an empty one matches nothing.
		if (GetLastError() != ERROR_FILE_NOT_FOUND)
			return false;
		DWORD attributes = GetFileAttributesW(folder.c_str());
		if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
			return fail(ERROR_PATH_NOT_FOUND);
		return true;
	}
	do {
		std::wstring_view name = entry.cFileName;
		if (name != L"." && name != L"..")
			names.push_back(utf8_text(entry.cFileName));
	} while (FindNextFileW(search, &entry));
	bool ok = GetLastError() == ERROR_NO_MORE_FILES;
	error_keeper keep;
	FindClose(search);
	return ok;
}

bool folder_chain(std::string_view path, std::vector<file_identity>& chain)
{
	chain.clear();
	HANDLE handle = open_for_information(wide_path(path));
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION info;
	const bool described = GetFileInformationByHandle(handle, &info) != 0;
	std::wstring name = described ? final_path_of(handle) : std::wstring();
	{
		error_keeper keep;
		CloseHandle(handle);
	}
	if (!described)
		return false;
	if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
		return fail(ERROR_PATH_NOT_FOUND);
	// Some systems cannot give the final path of a long name: the chain is then climbed along the
	// path as written, made whole.
	if (name.empty()) {
		const std::wstring full = full_path_of(wide_path(path));
		if (full.empty())
			return false;
		name = std::wstring(k_long_prefix) + without_long_prefix(full);
	}
	chain.push_back({info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow});
	// Climbed by the final path's names: the long-path prefix keeps each call within the system's
	// reach, and the drive's root (or a share's) ends the chain.
	for (;;) {
		while (!name.empty() && name.back() == L'\\')
			name.pop_back();
		const size_t cut = name.find_last_of(L'\\');
		if (cut == std::wstring::npos || cut < k_long_prefix.size())
			return true;
		name.resize(cut + 1);
		file_identity above;
		if (!identify(name, above))
			return true;
		if (above == chain.back())
			return true;
		chain.push_back(above);
	}
}

bool real_path(std::string_view path, std::string& real)
{
	const std::wstring name = final_path_at(wide_path(path));
	if (name.empty())
		return false;
	// The system's long-path prefix is no part of the folder's name.
	real = utf8_text(without_long_prefix(name).c_str());
	return !real.empty();
}

// The system gives a thread's stack back as it ends.
struct worker_thread::state {
	std::thread thread;
};

worker_thread::worker_thread(std::function<void()> body) : state_(std::make_unique<state>())
{
	state_->thread = std::thread(std::move(body));
}

worker_thread::~worker_thread() { join(); }

worker_thread::worker_thread(worker_thread&& other) noexcept = default;

bool worker_thread::joinable() const { return state_ && state_->thread.joinable(); }

void worker_thread::join()
{
	if (joinable())
		state_->thread.join();
}

uint64_t current_process_id() { return GetCurrentProcessId(); }

bool process_running(uint64_t id)
{
	if (id == 0 || id > UINT32_MAX)
		return false;
	HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
	if (!process)
		return GetLastError() != ERROR_INVALID_PARAMETER;
	DWORD code = 0;
	bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
	CloseHandle(process);
	return running;
}

int lock_file(std::string_view path, bool& held_elsewhere)
{
	held_elsewhere = false;
	HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
		FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
		FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return -1;
	BY_HANDLE_FILE_INFORMATION info;
	if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
		CloseHandle(handle);
		SetLastError(ERROR_CANT_ACCESS_FILE);
		return -1;
	}
	// A byte far past the process id is locked, so the id stays readable to the run refused.
	OVERLAPPED far_byte{};
	far_byte.OffsetHigh = 0x7fffffff;
	if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &far_byte)) {
		const DWORD error = GetLastError();
		held_elsewhere = error == ERROR_LOCK_VIOLATION;
		CloseHandle(handle);
		SetLastError(error);
		return -1;
	}
	return descriptor_of(handle, _O_RDWR);
}

std::string read_lock_note(std::string_view path)
{
	// Shared for writing too: the holder has the file open to write.
	HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
		nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return {};
	std::string note(64, '\0');
	DWORD n = 0;
	if (!ReadFile(handle, note.data(), DWORD(note.size()), &n, nullptr))
		n = 0;
	CloseHandle(handle);
	note.resize(n);
	return note;
}

void unlock_and_delete(int fd, std::string_view path)
{
	DeleteFileW(wide_path(path).c_str());
	_close(fd);
}

bool exchange_folders(std::string_view, std::string_view)
{
	SetLastError(ERROR_NOT_SUPPORTED);
	return false;
}

bool rename_folder(std::string_view src, std::string_view dest)
{
	return MoveFileExW(wide_path(src).c_str(), wide_path(dest).c_str(), 0) != 0;
}

// A mapped file cannot be made shorter on this system, so a read never meets a shrunk end.
const uint8_t* map_input(int fd, size_t size, std::string_view) { return map_read_only(fd, size); }

void unmap_input(const uint8_t* data, size_t size) { unmap(data, size); }

std::string changed_input() { return {}; }

namespace {

int (*g_on_interrupt)(int status) = nullptr;

std::mutex g_interrupt_mutex;
bool g_interrupts_closed = false;

// Runs on a thread the system starts for the event; held until the process ends.
BOOL WINAPI on_console_event(DWORD event)
{
	const int status = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143;
	g_interrupt_mutex.lock();
	if (g_interrupts_closed) {
		g_interrupt_mutex.unlock();
		return FALSE;
	}
	ExitProcess(UINT(g_on_interrupt(status)));
}

} // namespace

void watch_interrupts(int (*on_interrupt)(int status))
{
	g_on_interrupt = on_interrupt;
	SetConsoleCtrlHandler(on_console_event, TRUE);
}

void close_interrupts()
{
	const std::lock_guard<std::mutex> lock(g_interrupt_mutex);
	g_interrupts_closed = true;
}

} // namespace xr_platform
