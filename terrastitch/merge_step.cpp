#include "terrastitch/merge_step.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

[[noreturn]] void stop(const char* format, const char* file_name)
{
	log_msg(format, file_name);
	std::abort();
}

} // namespace

std::unique_ptr<step_object> load_level_file(step_factory create, const char* alias, const char* file_name, size_t* bytes)
{
	auto r = xr_file_system::instance().open_reader(alias, file_name);
	if (!r)
		return nullptr;
	if (bytes)
		*bytes = r->size();
	auto object = create();
	object->load(*r);
	return object;
}

struct child_read_ahead::read_result {
	std::unique_ptr<step_object> object;
	size_t bytes = 0;
	bool stopped = false;
	std::vector<std::string> lines;
};

child_read_ahead::child_read_ahead(step_factory create, const char* file_name) : create_(create), file_name_(file_name)
{
	auto read = [create, file_name] {
		read_result result;
		xr_log_capture capture;
		try {
			result.object = load_level_file(create, "$child_level$", file_name, &result.bytes);
		} catch (const xr_captured_stop&) {
			result.object.reset();
			result.stopped = true;
		}
		result.lines = std::move(capture.lines);
		return result;
	};
	try {
		reading_ = std::make_unique<std::future<read_result>>(std::async(std::launch::async, read));
	} catch (const std::system_error&) {
		// No second thread to be had: take() reads the file itself.
		reading_.reset();
	}
}

// A reading still going when the step stops is waited for, never left running on its own.
child_read_ahead::~child_read_ahead() = default;

std::unique_ptr<step_object> child_read_ahead::take(size_t* bytes)
{
	if (!reading_)
		return load_level_file(create_, "$child_level$", file_name_, bytes);
	read_result result = reading_->get();
	reading_.reset();
	if (result.stopped)
		return load_level_file(create_, "$child_level$", file_name_, bytes);
	for (const std::string& line : result.lines)
		log_msg("%s", line.c_str());
	if (bytes)
		*bytes = result.bytes;
	return std::move(result.object);
}

step_result run_step(const char* file_name, step_factory create, bool parent_required, bool child_required,
	preloaded_files* preloaded, child_read read)
{
	xr_file_system& fs = xr_file_system::instance();
	log_msg("%s", file_name);

	preloaded_files loaded;
	if (preloaded)
		loaded = std::move(*preloaded);
	log_msg("...reading parent");
	std::unique_ptr<child_read_ahead> child_ahead;
	if (!preloaded && read == child_read::beside_parent)
		child_ahead = std::make_unique<child_read_ahead>(create, file_name);
	if (!preloaded)
		loaded.parent = load_level_file(create, "$parent_level$", file_name, &loaded.parent_bytes);
	auto parent = std::move(loaded.parent);
	if (!parent && parent_required)
		stop("can't load %s for parent location", file_name);

	log_msg("...reading child");
	if (child_ahead)
		loaded.child = child_ahead->take(&loaded.child_bytes);
	else if (!preloaded)
		loaded.child = load_level_file(create, "$child_level$", file_name, &loaded.child_bytes);
	auto child = std::move(loaded.child);
	if (!child) {
		if (child_required)
			stop("can't load %s for child location", file_name);
		if (parent)
			fs.copy_file("$parent_level$", file_name, "$dest_level$");
		return step_result::child_missing;
	}

	log_msg("...process");
	child->process_child(parent.get());

	log_msg("...merge");
	std::unique_ptr<step_object> result;
	if (parent) {
		parent->merge_child(*child);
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
	if (!w.save_to("$dest_level$", file_name))
		stop("can't save %s!", file_name);
	return step_result::merged;
}
