#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/xr_content_hash.h"
#include "merge/record_counts.h"
#include "merge/step_facts.h"
#include "merge/step_inputs.h"

class xr_file_system;
class xr_reader;
class xr_writer;

// The level step's process: what it learnt and the renumbering it hands on.
struct level_step_result {
	step_facts facts;
	level_renumbering renumbering;
};

// What a step's process hands back: its facts, and the renumbering where it made one.
struct step_output {
	step_facts facts;
	std::optional<level_renumbering> renumbering;
};

// One loaded level file of a step, whatever its format. The child runs the process, the parent
// the merge.
class step_object {
public:
	virtual ~step_object() = default;
	// What the format is given from the merge's file system before it loads (level.spawn: the
	// game's class configuration).
	virtual void prepare_load(const xr_file_system& fs) = 0;
	virtual void load(xr_reader& r) = 0;
	virtual void save(xr_writer& w) = 0;
	virtual step_output process_child(step_object* parent, const step_inputs& inputs) = 0;
	virtual step_facts merge_child(step_object& child) = 0;
	// How many records of each kind the file holds ("visuals", "nodes", ...), in file order: the
	// merged file's ranges of each input follow from the counts before and after each merge.
	virtual std::vector<record_count> count_records() const { return {}; }

	// The size and hash of the bytes the object was loaded from, taken as they were read.
	std::optional<file_digest> read_digest;
};

// A process or merge that learns something returns step_facts (the level step's process a
// level_step_result); the others return nothing.
template <class Call> step_output output_of(Call call)
{
	using result = decltype(call());
	if constexpr (std::is_void_v<result>) {
		call();
		return {};
	} else if constexpr (std::is_same_v<result, level_step_result>) {
		level_step_result r = call();
		return {r.facts, std::move(r.renumbering)};
	} else {
		return {call(), std::nullopt};
	}
}

// A format plugs in with load/save members and two free functions found by argument lookup:
// process(T* parent_or_null, T& child, const step_inputs&) and merge(T& parent, T& child); one that
// needs settings from the file system before loading adds configure_load(T&, const xr_file_system&).
template <class T> class step_object_of final : public step_object {
public:
	void prepare_load(const xr_file_system& fs) override
	{
		if constexpr (requires { configure_load(object, fs); })
			configure_load(object, fs);
	}
	void load(xr_reader& r) override { object.load(r); }
	void save(xr_writer& w) override { object.save(w); }
	step_output process_child(step_object* parent, const step_inputs& inputs) override
	{
		T* parent_object = parent ? &static_cast<step_object_of*>(parent)->object : nullptr;
		return output_of([&] { return process(parent_object, object, inputs); });
	}
	step_facts merge_child(step_object& child) override
	{
		return output_of([&] { return merge(object, static_cast<step_object_of&>(child).object); }).facts;
	}
	std::vector<record_count> count_records() const override { return record_counts(object); }

	T object;
};

using step_factory = std::unique_ptr<step_object> (*)();

template <class T> std::unique_ptr<step_object> make_step_object() { return std::make_unique<step_object_of<T>>(); }

enum class step_result { merged = 0, child_missing = 2 };

// What became of a level file in the merged level.
enum class file_fate { merged, parent_copied, child_alone, absent };

// The warning of a file only one level has, by its fate (parent_copied or child_alone): "only the
// parent has level.details; its copy is taken unchanged".
std::string one_level_file_warning(const char* file_name, file_fate fate);

// The records of a step's file, counted as each level's copy was read, as each went into the merge
// (a process may drop some), and in the merged file; empty where a file was not read.
struct step_record_counts {
	std::vector<record_count> parent_read;
	std::vector<record_count> child_read;
	std::vector<record_count> parent_merged;
	std::vector<record_count> child_merged;
	std::vector<record_count> merged;
};

// The levels' copies of a step's file as read and the file it wrote; none where a file was not read
// or written by the step (a copy made unread is described with the other copies).
struct step_file_digests {
	std::optional<file_digest> parent;
	std::optional<file_digest> child;
	std::optional<file_digest> written;
};

// What one step did, for the driver's summary and the manifest.
struct step_report {
	step_result result = step_result::merged;
	file_fate fate = file_fate::absent;
	step_facts facts;
	step_record_counts records;
	step_file_digests digests;
};

// What the runner of a step gives it besides its inputs: whom to tell what as it happens (either may
// be empty), and whether it may load the child's file beside the parent's.
struct step_hooks {
	// Takes the level step's renumbering as soon as its process has made it, before the step saves.
	std::function<void(level_renumbering&&)> hand_on;
	// The step let go of its objects and output: what is left is its file's flush to disk.
	std::function<void()> memory_released;
	// The child's file loads on a thread of its own while the parent's loads; what a user sees is
	// the same as of one load after the other.
	bool child_beside_parent = false;
};

// Both levels' copies of one file (null where missing), read ahead of their step.
struct preloaded_files {
	std::unique_ptr<step_object> parent;
	std::unique_ptr<step_object> child;
	// The step took them: should it run again (alone, after an attempt given up), it reads the file.
	bool taken = false;
};

// The file of the level behind the alias, loaded; null when it cannot be opened.
std::unique_ptr<step_object> load_level_file(const xr_file_system& fs, step_factory create, const char* alias,
	const char* file_name);
// The same from an opened reader of the file (fs gives the format what it needs before loading).
std::unique_ptr<step_object> load_level_file(const xr_file_system& fs, step_factory create, xr_reader& r,
	const char* alias, const char* file_name);

// Both levels' file as every step reads it, with its progress lines: the child's opened first (a
// file the child lacks is never read), the parent's loaded when the child has the file or it is
// wanted anyway; stop_without_parent stops the run where the parent has none. With preloaded the
// files are taken from it instead.
preloaded_files read_level_files(const xr_file_system& fs, const char* file_name, step_factory create,
	bool parent_wanted, bool stop_without_parent, bool child_beside_parent = false, preloaded_files* preloaded = nullptr);

// Reads both levels' file (or takes them from preloaded), processes the child with the inputs,
// hands a renumbering the process made on, merges and writes $dest_level$ + file_name, telling the
// hooks as it goes, all through the inputs' file system. When the child lacks the file, the
// parent's is copied through unread.
step_report run_step(const char* file_name, step_factory create, bool parent_required, bool child_required,
	const step_inputs& inputs, preloaded_files* preloaded = nullptr, const step_hooks& hooks = {});

// The merged file written to $dest_level$ + file_name, as run_step ends: the object goes before the
// file is flushed (hooks.memory_released is told then); the digest of the file written, read back.
std::optional<file_digest> save_merged_file(const xr_file_system& fs, std::unique_ptr<step_object> result,
	const char* file_name,
	const step_hooks& hooks = {});
