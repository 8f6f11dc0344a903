#pragma once

#include <memory>
#include <type_traits>

#include "terrastitch/step_facts.h"

class xr_reader;
class xr_writer;

// One loaded level file of a step, whatever its format. The child runs the process, the parent
// the merge.
class step_object {
public:
	virtual ~step_object() = default;
	virtual void load(xr_reader& r) = 0;
	virtual void save(xr_writer& w) = 0;
	virtual step_facts process_child(step_object* parent) = 0;
	virtual step_facts merge_child(step_object& child) = 0;
};

// A process or merge that learns something returns step_facts; the others return nothing.
template <class Call> step_facts facts_of(Call call)
{
	if constexpr (std::is_void_v<decltype(call())>) {
		call();
		return {};
	} else {
		return call();
	}
}

// A format plugs in with load/save members and two free functions found by argument lookup:
// process(T* parent_or_null, T& child) and merge(T& parent, T& child).
template <class T> class step_object_of final : public step_object {
public:
	void load(xr_reader& r) override { object.load(r); }
	void save(xr_writer& w) override { object.save(w); }
	step_facts process_child(step_object* parent) override
	{
		T* parent_object = parent ? &static_cast<step_object_of*>(parent)->object : nullptr;
		return facts_of([&] { return process(parent_object, object); });
	}
	step_facts merge_child(step_object& child) override
	{
		return facts_of([&] { return merge(object, static_cast<step_object_of&>(child).object); });
	}

	T object;
};

using step_factory = std::unique_ptr<step_object> (*)();

template <class T> std::unique_ptr<step_object> make_step_object() { return std::make_unique<step_object_of<T>>(); }

enum class step_result { merged = 0, child_missing = 2 };

// What became of a level file in the merged level.
enum class file_fate { merged, parent_copied, child_alone, absent };

// What one step did, for the driver's summary.
struct step_report {
	step_result result = step_result::merged;
	file_fate fate = file_fate::absent;
	step_facts facts;
};

// Both levels' copies of one file (null where missing), read ahead of their step.
struct preloaded_files {
	std::unique_ptr<step_object> parent;
	std::unique_ptr<step_object> child;
	// The merged file takes about as many bytes as both together.
	size_t parent_bytes = 0;
	size_t child_bytes = 0;
};

// The file of the level behind the alias, loaded, and its size; null when it cannot be opened.
std::unique_ptr<step_object> load_level_file(step_factory create, const char* alias, const char* file_name,
	size_t* bytes = nullptr);
// The same from an opened reader of the file.
std::unique_ptr<step_object> load_level_file(step_factory create, xr_reader& r, const char* alias,
	const char* file_name);

// Reads both levels' file (or takes them from preloaded), processes the child, merges and writes
// $dest_level$ + file_name. When the child lacks the file, the parent's is copied through unread.
step_report run_step(const char* file_name, step_factory create, bool parent_required, bool child_required,
	preloaded_files* preloaded = nullptr);
