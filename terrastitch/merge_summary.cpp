/*
 * Collects the fate and facts handed over for each file, then logs them as the closing summary of
 * a merge. Files are listed in the order add received them, while facts are summed, so the counts
 * printed are totals over the steps. Printing changes nothing in the summary, so add must have run
 * for the steps first.
 */
#include "terrastitch/merge_summary.h"

#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "merge/left_out_files.h"

const char* fate_text(file_fate fate)
{
	switch (fate) {
	case file_fate::merged: return "merged";
	case file_fate::parent_copied: return "parent's copied";
	case file_fate::child_alone: return "child's alone";
	case file_fate::absent: return "absent";
	}
	// Reached only by a value outside the enumerators; without a default, compilers can warn when
	// a new fate has no case.
	return "";
}

namespace {

// The variadic %llu needs exactly this type, and uint64_t is unsigned long on some platforms.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

} // namespace

void merge_summary::add(const char* file_name, const step_report& report)
{
	// A second call for the same name would list it twice and add its facts again.
	files.emplace_back(file_name, report.fate);
	facts += report.facts;
}

void merge_summary::print() const
{
	// What the steps' lines of files left out did not show comes first, counted once for all steps.
	print_left_out_held_back(facts);
	log_msg("summary");
	log_msg("  parent            %s (%s)", parent_name.c_str(), xr_platform::native_path(parent_path).c_str());
	log_msg("  child             %s (%s)", child_name.c_str(), xr_platform::native_path(child_path).c_str());
	log_msg("  shift             x %g, y %g, z %g", double(shift.x), double(shift.y), double(shift.z));
	log_msg("  output            %s", xr_platform::native_path(out_path).c_str());
	// Stays absent if no step named level.ai was added.
	file_fate ai = file_fate::absent;
	for (const auto& [name, fate] : files) {
		log_msg("  %-17s %s", name.c_str(), fate_text(fate));
		if (name == "level.ai")
			ai = fate;
	}
	if (ai == file_fate::parent_copied)
		log_msg("  AI nodes          the parent's map, copied unchanged");
	else if (ai == file_fate::absent)
		log_msg("  AI nodes          none: neither level has level.ai");
	else
		log_msg("  AI nodes          %llu from the parent, %llu from the child, %llu stitch links",
			ull(facts.parent_ai_nodes), ull(facts.child_ai_nodes), ull(facts.stitch_links));
	log_msg("  fake faces        %llu removed", ull(facts.fake_faces_removed));
	log_msg("  copied            %llu textures, %llu meshes", ull(facts.textures_copied), ull(facts.meshes_copied));
	log_msg("  warnings          %u", facts.warnings);
	print_warnings_said();
}

void print_warnings_said()
{
	// Said again where the run ends, so none is lost among the progress lines.
	const std::vector<std::string> said = xr_log::instance().warnings();
	for (size_t i = 0; i < said.size(); ++i)
		log_msg("  warning %zu: %s", i + 1, said[i].c_str());
}
