#pragma once

#include <memory>

class xr_reader;
class xr_writer;

// One loaded level file of a step, whatever its format. The child runs the process, the parent
// the merge.
class step_object {
public:
	virtual ~step_object() = default;
	virtual void load(xr_reader& r) = 0;
	virtual void save(xr_writer& w) = 0;
	virtual void process_child(step_object* parent) = 0;
	virtual void merge_child(step_object& child) = 0;
};

// A format plugs in with load/save members and two free functions found by argument lookup:
// process(T* parent_or_null, T& child) and merge(T& parent, T& child).
template <class T> class step_object_of final : public step_object {
public:
	void load(xr_reader& r) override { object.load(r); }
	void save(xr_writer& w) override { object.save(w); }
	void process_child(step_object* parent) override
	{
		process(parent ? &static_cast<step_object_of*>(parent)->object : nullptr, object);
	}
	void merge_child(step_object& child) override { merge(object, static_cast<step_object_of&>(child).object); }

	T object;
};

using step_factory = std::unique_ptr<step_object> (*)();

template <class T> std::unique_ptr<step_object> make_step_object() { return std::make_unique<step_object_of<T>>(); }

enum class step_result { merged = 0, child_missing = 2 };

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

// Reads both levels' file (or takes them from preloaded), processes the child, merges and writes
// $dest_level$ + file_name.
step_result run_step(const char* file_name, step_factory create, bool parent_required, bool child_required,
	preloaded_files* preloaded = nullptr);
