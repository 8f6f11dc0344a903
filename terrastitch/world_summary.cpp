/*
 * Gathers the reports of a world's steps into one summary and writes it to the log. Each step's
 * report goes through add, which reduces its merges to one fate for the file and sums their facts.
 * print then reads what add stored beside the plan and paths set from outside, so plan must point
 * at the world's plan by then and level_paths must hold a path for each level.
 */
#include "terrastitch/world_summary.h"

#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "merge/left_out_files.h"
#include "terrastitch/merge_summary.h"

namespace {

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// The world's file: merged where two levels had it, else as the one that had it left it.
file_fate world_fate(const world_step_report& report)
{
	// One merged pair decides the fate, whatever the merges before or after it did with the file.
	for (const step_report& merge : report.merges) {
		if (merge.fate == file_fate::merged)
			return file_fate::merged;
	}
	if (report.levels_with_file == 0)
		return file_fate::absent;
	// Some level has the file but no two were merged, so a merge that took it from its child shows
	// that it came from a level after the root.
	for (const step_report& merge : report.merges) {
		if (merge.fate == file_fate::child_alone)
			return file_fate::child_alone;
	}
	return file_fate::parent_copied;
}

} // namespace

void world_summary::add(const char* file_name, const world_step_report& report)
{
	files.emplace_back(file_name, world_fate(report));
	for (const step_report& merge : report.merges)
		facts += merge.facts;
	// Only the level.ai step fills ai_nodes, so other steps' reports must not overwrite the stored
	// seams and node counts with empty lists.
	if (!report.ai_nodes.empty()) {
		seams = report.seams;
		ai_nodes = report.ai_nodes;
	}
}

void world_summary::print() const
{
	print_left_out_held_back(facts);
	log_msg("summary");
	const std::vector<planned_level>& levels = plan->levels;
	for (size_t k = 0; k < levels.size(); ++k) {
		const vec3f& shift = levels[k].shift;
		log_msg("  %-17s %s at x %g, y %g, z %g (%s)", k == 0 ? "root" : "level", levels[k].name.c_str(),
			double(shift.x), double(shift.y), double(shift.z), xr_platform::native_path(level_paths[k]).c_str());
	}
	log_msg("  output            %s", xr_platform::native_path(out_path).c_str());
	for (const auto& [name, fate] : files)
		log_msg("  %-17s %s", name.c_str(), fate_text(fate));
	if (ai_nodes.empty()) {
		log_msg("  AI nodes          none: no level has level.ai");
	} else {
		uint64_t total = 0;
		for (size_t k = 0; k < levels.size(); ++k) {
			log_msg("  AI nodes          %llu from %s", ull(ai_nodes[k]), levels[k].name.c_str());
			total += ai_nodes[k];
		}
		log_msg("  AI nodes          %llu in all, %llu stitch links", ull(total), ull(facts.stitch_links));
	}
	// Starts at 1 because a seam joins a level to an earlier one, and the root has none.
	for (size_t k = 1; k < seams.size(); ++k) {
		for (const seam_link& seam : seams[k])
			log_msg("  seam              %s against %s: %llu stitch links", levels[k].name.c_str(),
				levels[seam.earlier].name.c_str(), ull(seam.links));
	}
	log_msg("  fake faces        %llu removed", ull(facts.fake_faces_removed));
	log_msg("  copied            %llu textures, %llu meshes", ull(facts.textures_copied), ull(facts.meshes_copied));
	log_msg("  warnings          %u", facts.warnings);
	print_warnings_said();
}
