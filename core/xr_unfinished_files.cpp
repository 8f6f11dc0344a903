#include "core/xr_unfinished_files.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/xr_platform.h"

namespace {

struct made_entry {
	std::string path;
	const void* maker;
};

struct registry {
	// Recursive: a stop while a temporary is being made (an ambiguous path) deletes them all on the
	// same thread.
	std::recursive_mutex mutex;
	std::vector<made_entry> files;
	std::vector<made_entry> folders;
	bool stopped = false;
};

// Newest first, so a folder inside another goes before it.
void delete_folders(std::vector<made_entry>& folders)
{
	for (auto it = folders.rbegin(); it != folders.rend(); ++it)
		xr_platform::remove_folder(it->path);
	folders.clear();
}

// Made on first use, and never destroyed: a stop may come while the program's globals go away.
registry& the_registry()
{
	static registry* r = new registry;
	return *r;
}

// Made under the lock, so a stop on another thread either sees what was made or comes first; after
// a stop nothing is made.
template <class Record> bool make_recorded(const std::function<bool()>& make, Record record)
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	if (r.stopped || !make())
		return false;
	record(r);
	return true;
}

} // namespace

namespace unfinished_files {

bool make(const std::string& path, const void* maker, const std::function<bool()>& make)
{
	return make_recorded(make, [&](registry& r) { r.files.push_back({path, maker}); });
}

void forget(const std::string& path)
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	auto it = std::find_if(r.files.rbegin(), r.files.rend(), [&](const made_entry& f) { return f.path == path; });
	if (it != r.files.rend())
		r.files.erase(std::next(it).base());
}

bool holds(const std::string& path)
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	return std::any_of(r.files.begin(), r.files.end(), [&](const made_entry& f) { return f.path == path; });
}

bool make_folder(const std::string& path, const void* maker, const std::function<bool()>& make)
{
	return make_recorded(make, [&](registry& r) { r.folders.push_back({path, maker}); });
}

void keep_folders_of(const void* maker)
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	std::erase_if(r.folders, [&](const made_entry& f) { return f.maker == maker; });
}

void delete_all()
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	r.stopped = true;
	for (const made_entry& f : r.files)
		xr_platform::delete_file(f.path);
	r.files.clear();
	delete_folders(r.folders);
}

void delete_made_by(const void* maker)
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	std::vector<made_entry> folders;
	std::erase_if(r.files, [&](const made_entry& f) { return f.maker == maker && xr_platform::delete_file(f.path); });
	std::erase_if(r.folders, [&](const made_entry& f) {
		if (f.maker != maker)
			return false;
		folders.push_back(f);
		return true;
	});
	delete_folders(folders);
}

bool stopped()
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	return r.stopped;
}

void reopen()
{
	registry& r = the_registry();
	const std::lock_guard<std::recursive_mutex> lock(r.mutex);
	r.stopped = false;
}

} // namespace unfinished_files
