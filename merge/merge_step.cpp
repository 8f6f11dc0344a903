#include "merge/merge_step.h"

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_buffered_writer.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_reading_file.h"
#include "core/xr_step_context.h"
#include "core/xr_writer.h"
#include "merge/manifest_files.h"

namespace {

// "parent" or "child", for messages that name the level a file came from.
const char* level_of(std::string_view alias) { return alias == "$child_level$" ? "child" : "parent"; }

// Thrown into a child's load run ahead when it would stop the run.
struct load_given_up {};

// The child's file loading on a thread of its own while the parent's loads. Its lines are held;
// should the load stop the run (or fail), it is given up, and the step loads the child again after
// the parent, where every line and stop comes as in one load after the other.
class child_load_beside {
public:
	child_load_beside(const xr_file_system& fs, step_factory create, xr_reader& r, const char* file_name)
		: thread_([this, &fs, create, &r, file_name] { load(fs, create, r, file_name); })
	{
	}
	~child_load_beside()
	{
		if (thread_.joinable())
			thread_.join();
	}
	child_load_beside(const child_load_beside&) = delete;
	child_load_beside& operator=(const child_load_beside&) = delete;

	// The loaded child, its load's lines said in order, or null when it is to be loaded again.
	std::unique_ptr<step_object> take()
	{
		thread_.join();
		for (const held_line& line : lines_) {
			if (line.to_console)
				log_msg("%s", line.text.c_str());
			else
				log_progress("%s", line.text.c_str());
		}
		return std::move(object_);
	}

private:
	void load(const xr_file_system& fs, step_factory create, xr_reader& r, const char* file_name)
	{
		// A step of its own, never given its turn: it holds every line, and a stop gives it up.
		step_context held([] { throw load_given_up{}; });
		speaking_for speaking(held);
		try {
			object_ = load_level_file(fs, create, r, "$child_level$", file_name);
			lines_ = held.hand_over().lines;
		} catch (...) {
			object_.reset();
		}
	}

	std::unique_ptr<step_object> object_;
	std::vector<held_line> lines_;
	xr_platform::worker_thread thread_;
};

// Loads the child's file from r, beside the parent's load run by load_parent when allowed.
std::unique_ptr<step_object> load_child_and_parent(const xr_file_system& fs, step_factory create, xr_reader& r,
	const char* file_name, bool beside, const std::function<void()>& load_parent)
{
	std::optional<child_load_beside> early;
	if (beside) {
		try {
			early.emplace(fs, create, r, file_name);
		} catch (const std::exception&) {
			// No thread to be had (std::system_error, std::bad_alloc): one load after the other.
		}
	}
	load_parent();
	log_progress("...reading child");
	if (early) {
		if (std::unique_ptr<step_object> child = early->take())
			return child;
		r.seek(0);
	}
	return load_level_file(fs, create, r, "$child_level$", file_name);
}

} // namespace

std::unique_ptr<step_object> load_level_file(const xr_file_system& fs, step_factory create, xr_reader& r,
	const char* alias, const char* file_name)
{
	reading_file_scope reading(level_of(alias), file_name, r);
	auto object = create();
	object->prepare_load(fs);
	// Hashed while the bytes are in hand: the manifest never reads an input again.
	object->read_digest = file_digest{r.size(), content_hash(r.data(), r.size())};
	object->load(r);
	return object;
}

std::unique_ptr<step_object> load_level_file(const xr_file_system& fs, step_factory create, const char* alias,
	const char* file_name)
{
	auto r = fs.open_reader(alias, file_name);
	if (!r)
		return nullptr;
	return load_level_file(fs, create, *r, alias, file_name);
}

preloaded_files read_level_files(const xr_file_system& fs, const char* file_name, step_factory create,
	bool parent_wanted, bool stop_without_parent, bool child_beside_parent, preloaded_files* preloaded)
{
	log_progress("%s", file_name);
	preloaded_files loaded;
	if (preloaded)
		loaded = std::move(*preloaded);
	// A file the child lacks is copied through unread, so nothing it holds can stop the run.
	std::unique_ptr<xr_reader> child_reader;
	if (!preloaded)
		child_reader = fs.open_reader("$child_level$", file_name);
	const bool child_present = preloaded ? loaded.child != nullptr : child_reader != nullptr;
	auto load_parent = [&] {
		log_progress("...reading parent");
		if (!preloaded && (child_present || parent_wanted))
			loaded.parent = load_level_file(fs, create, "$parent_level$", file_name);
		if (!loaded.parent && stop_without_parent)
			stop_run("can't load %s for parent location", file_name);
	};
	if (child_reader) {
		loaded.child = load_child_and_parent(fs, create, *child_reader, file_name, child_beside_parent, load_parent);
		child_reader.reset();
	} else {
		load_parent();
		log_progress("...reading child");
	}
	return loaded;
}

std::string one_level_file_warning(const char* file_name, file_fate fate)
{
	return fate == file_fate::parent_copied ? "only the parent has " + std::string(file_name) + "; its copy is taken unchanged"
											: "only the child has " + std::string(file_name) + "; it is written alone, moved by the shift";
}

step_report run_step(const char* file_name, step_factory create, bool parent_required, bool child_required,
	const step_inputs& inputs, preloaded_files* preloaded, const step_hooks& hooks)
{
	xr_file_system& fs = inputs.files();
	step_report report;
	preloaded_files loaded =
		read_level_files(fs, file_name, create, parent_required, parent_required, hooks.child_beside_parent, preloaded);
	std::unique_ptr<step_object> parent = std::move(loaded.parent);
	auto child = std::move(loaded.child);
	if (!child) {
		if (child_required)
			stop_run("can't load %s for child location", file_name);
		report.result = step_result::child_missing;
		if (fs.regular_file_present("$parent_level$", file_name)) {
			fs.copy_resource("$parent_level$", file_name, "$dest_level$");
			report.fate = file_fate::parent_copied;
			warn(report.facts, "%s", one_level_file_warning(file_name, report.fate).c_str());
		}
		return report;
	}
	if (!parent) {
		report.fate = file_fate::child_alone;
		warn(report.facts, "%s", one_level_file_warning(file_name, report.fate).c_str());
	} else {
		report.fate = file_fate::merged;
	}

	step_record_counts& records = report.records;
	records.child_read = child->count_records();
	report.digests.child = child->read_digest;
	if (parent) {
		records.parent_read = parent->count_records();
		report.digests.parent = parent->read_digest;
	}
	log_progress("...process");
	step_output output = child->process_child(parent.get(), inputs);
	report.facts += output.facts;
	if (output.renumbering && hooks.hand_on)
		hooks.hand_on(std::move(*output.renumbering));

	log_progress("...merge");
	std::unique_ptr<step_object> result;
	records.child_merged = child->count_records();
	if (parent) {
		records.parent_merged = parent->count_records();
		report.facts += parent->merge_child(*child);
		child.reset();
		result = std::move(parent);
	} else {
		result = std::move(child);
	}
	records.merged = result->count_records();

	report.digests.written = save_merged_file(fs, std::move(result), file_name, hooks);
	return report;
}

std::optional<file_digest> save_merged_file(const xr_file_system& fs, std::unique_ptr<step_object> result,
	const char* file_name,
	const step_hooks& hooks)
{
	log_progress("...writing merged");
	std::unique_ptr<xr_file_writer> file = fs.open_writer("$dest_level$", file_name);
	if (!file)
		stop_run("can't save %s!", file_name);
	// Written as it is built: the merged file is never held in memory whole.
	xr_buffered_writer w(std::move(file));
	result->save(w);
	file = w.finish();
	// The objects and their mapped files go before the flush: what runs beside the step has the
	// memory meanwhile.
	result.reset();
	if (hooks.memory_released)
		hooks.memory_released();
	// Read back on the step's own thread, while the file is fresh in the system's cache.
	std::optional<file_digest> written;
	auto read_back = [&written](const std::string& path) { written = digest_of_file(path); };
	if (!file->commit(read_back))
		stop_run("can't save %s!", file_name);
	return written;
}
