/*
 * Joins the numbered breakable meshes of two levels into one unbroken run of numbers, staging a
 * copy of each. The parent's run is walked first because its length shifts the child's numbers,
 * and both lengths end up in the spawn objects.
 */
#include "merge/copy_meshes.h"

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "entities/xr_level_spawn.h"
#include "merge/left_out_files.h"

namespace {

// The unit:line the report of a breakable mesh numbered beyond the limit names, fixed while the code
// around it moves.
constexpr fatal_site k_too_many_meshes = {"copy_meshes", 28};

} // namespace

std::string breakable_mesh_name(uint32_t number) { return "brkbl#" + std::to_string(number) + ".ogf"; }

uint32_t copy_breakable_meshes(xr_file_system& fs, xr_level_spawn* parent, xr_level_spawn& child, step_facts& facts)
{
	left_out_files left_out(facts, fs);
	fs.create_folder("$dest_level$", "meshes");

	uint32_t parent_count = 0;
	for (; fs.regular_file_present("$parent_mesh_level$", breakable_mesh_name(parent_count)); ++parent_count)
		fs.stage_resource_copy("$parent_mesh_level$", breakable_mesh_name(parent_count), "$dest_mesh_level$");
	// Numbers start at 0, so the count is also the first missing number: with 0 to 2 present it is
	// 3.
	left_out.numbered_gap("parent", {"breakable mesh", "$parent_mesh_level$", "brkbl#", {".ogf"}, ".ogf"}, parent_count);

	uint32_t child_count = 0;
	for (; fs.regular_file_present("$child_mesh_level$", breakable_mesh_name(child_count)); ++child_count) {
		// With five parent meshes (0 to 4), the child's mesh 0 is stored as 5 and its mesh 2 as 7.
		const uint32_t merged = parent_count + child_count;
		// Merged number 999 still passes; 1000 is reported as fatal before its copy is staged.
		if (merged >= k_breakable_number_limit) {
			log_msg("level.spawn: the child's breakable mesh %s would be merged as %s; merged numbers end at %u",
				breakable_mesh_name(child_count).c_str(), breakable_mesh_name(merged).c_str(),
				k_breakable_number_limit - 1);
			report_fatal_at(k_unimplemented_code_path, k_too_many_meshes);
		}
		fs.stage_resource_copy("$child_mesh_level$", breakable_mesh_name(child_count), "$dest_mesh_level$",
			breakable_mesh_name(merged));
	}
	left_out.numbered_gap("child", {"breakable mesh", "$child_mesh_level$", "brkbl#", {".ogf"}, ".ogf"}, child_count);

	if (parent)
		parent->breakable_mesh_count = parent_count;
	child.breakable_mesh_count = child_count;
	return parent_count;
}
