#include "terrastitch/merge_step.h"

#include <cstdlib>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

std::unique_ptr<step_object> load_level_file(step_factory create, const char* alias, const char* file_name)
{
	auto r = xr_file_system::instance().open_reader(alias, file_name);
	if (!r)
		return nullptr;
	auto object = create();
	object->load(*r);
	return object;
}

[[noreturn]] void stop(const char* format, const char* file_name)
{
	log_msg(format, file_name);
	std::abort();
}

} // namespace

step_result run_step(const char* file_name, step_factory create, bool parent_required, bool child_required)
{
	xr_file_system& fs = xr_file_system::instance();
	log_msg("%s", file_name);

	log_msg("...reading parent");
	auto parent = load_level_file(create, "$parent_level$", file_name);
	if (!parent && parent_required)
		stop("can't load %s for parent location", file_name);

	log_msg("...reading child");
	auto child = load_level_file(create, "$child_level$", file_name);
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
	result->save(w);
	if (!w.save_to("$dest_level$", file_name))
		stop("can't save %s!", file_name);
	return step_result::merged;
}
