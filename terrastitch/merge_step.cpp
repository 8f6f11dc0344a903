#include "terrastitch/merge_step.h"

#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_reading_file.h"
#include "core/xr_writer.h"

namespace {

// "parent" or "child", for messages that name the level a file came from.
const char* level_of(std::string_view alias) { return alias == "$child_level$" ? "child" : "parent"; }

} // namespace

std::unique_ptr<step_object> load_level_file(step_factory create, xr_reader& r, const char* alias,
	const char* file_name)
{
	reading_file_scope reading(level_of(alias), file_name, r);
	auto object = create();
	object->load(r);
	return object;
}

std::unique_ptr<step_object> load_level_file(step_factory create, const char* alias, const char* file_name, size_t* bytes)
{
	auto r = xr_file_system::instance().open_reader(alias, file_name);
	if (!r)
		return nullptr;
	if (bytes)
		*bytes = r->size();
	return load_level_file(create, *r, alias, file_name);
}

step_report run_step(const char* file_name, step_factory create, bool parent_required, bool child_required,
	const step_inputs& inputs, preloaded_files* preloaded, const step_signals& signals)
{
	xr_file_system& fs = xr_file_system::instance();
	log_msg("%s", file_name);
	step_report report;

	preloaded_files loaded;
	if (preloaded)
		loaded = std::move(*preloaded);
	// A file the child lacks is copied through unread, so nothing it holds can stop the run.
	std::unique_ptr<xr_reader> child_reader;
	if (!preloaded)
		child_reader = fs.open_reader("$child_level$", file_name);
	const bool child_present = preloaded ? loaded.child != nullptr : child_reader != nullptr;
	log_msg("...reading parent");
	if (!preloaded && (child_present || parent_required))
		loaded.parent = load_level_file(create, "$parent_level$", file_name, &loaded.parent_bytes);
	auto parent = std::move(loaded.parent);
	if (!parent && parent_required)
		stop_run("can't load %s for parent location", file_name);

	log_msg("...reading child");
	if (child_reader) {
		loaded.child_bytes = child_reader->size();
		loaded.child = load_level_file(create, *child_reader, "$child_level$", file_name);
		child_reader.reset();
	}
	auto child = std::move(loaded.child);
	if (!child) {
		if (child_required)
			stop_run("can't load %s for child location", file_name);
		report.result = step_result::child_missing;
		if (fs.regular_file_present("$parent_level$", file_name)) {
			fs.copy_resource("$parent_level$", file_name, "$dest_level$");
			report.fate = file_fate::parent_copied;
			warn(report.facts, "only the parent has %s; its copy is taken unchanged", file_name);
		}
		return report;
	}
	if (!parent) {
		report.fate = file_fate::child_alone;
		warn(report.facts, "only the child has %s; it is written alone, moved by the shift", file_name);
	} else {
		report.fate = file_fate::merged;
	}

	log_msg("...process");
	step_output output = child->process_child(parent.get(), inputs);
	report.facts += output.facts;
	if (output.renumbering && signals.hand_on)
		signals.hand_on(std::move(*output.renumbering));

	log_msg("...merge");
	std::unique_ptr<step_object> result;
	if (parent) {
		report.facts += parent->merge_child(*child);
		child.reset();
		result = std::move(parent);
	} else {
		result = std::move(child);
	}

	log_msg("...writing merged");
	xr_memory_writer w;
	// One allocation of about the final size instead of a copy per growth.
	w.reserve(loaded.parent_bytes + loaded.child_bytes);
	result->save(w);
	// The objects and their mapped files go before the write, the bytes before the flush: what
	// runs beside the step has the memory meanwhile.
	result.reset();
	std::unique_ptr<xr_file_writer> file = w.move_into("$dest_level$", file_name);
	if (signals.memory_released)
		signals.memory_released();
	if (!file || !file->commit())
		stop_run("can't save %s!", file_name);
	return report;
}
