#include "terrastitch/merge_step.h"

#include <cstdlib>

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

step_result run_step(const char* file_name, step_factory create, bool parent_required, bool child_required,
	preloaded_files* preloaded)
{
	xr_file_system& fs = xr_file_system::instance();
	log_msg("%s", file_name);

	preloaded_files loaded;
	if (preloaded)
		loaded = std::move(*preloaded);
	log_msg("...reading parent");
	if (!preloaded)
		loaded.parent = load_level_file(create, "$parent_level$", file_name, &loaded.parent_bytes);
	auto parent = std::move(loaded.parent);
	if (!parent && parent_required)
		stop("can't load %s for parent location", file_name);

	log_msg("...reading child");
	if (!preloaded)
		loaded.child = load_level_file(create, "$child_level$", file_name, &loaded.child_bytes);
	auto child = std::move(loaded.child);
	if (!child) {
		if (child_required)
			stop("can't load %s for child location", file_name);
		if (parent)
			fs.copy_resource("$parent_level$", file_name, "$dest_level$");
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
