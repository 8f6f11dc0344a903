/*
 * Runs a merge of two levels from the command line to the exit status. run_terrastitch calls
 * begin_merge, which checks the options, stages the output folder and scans the geometry; only
 * when that returns k_merge_begun do the steps run, each report going to the manifest and the
 * summary. finish_merge then puts the staged level in place or drops it. The merge_run carries
 * settings and inputs between these stages, and the single output_staging instance holds the
 * staging. The stop cleanup is set just before the staging is prepared and cleared only after the
 * staging is finished or abandoned.
 */
#include "terrastitch/terrastitch.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_log_file.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_version.h"
#include "terrastitch/command_line.h"
#include "merge/shift_option.h"
#include "merge/merge_step.h"
#include "merge/merge_steps.h"
#include "terrastitch/output_folder.h"
#include "terrastitch/pair_manifest.h"
#include "terrastitch/merge_summary.h"
#include "terrastitch/preflight.h"
#include "terrastitch/step_schedule.h"
#include "world/xr_level_ai.h"

namespace {

// Null both when the option was not given and when it was read as another kind, so a caller may
// use the value member of the asked kind without a further check.
template <option_kind kind> const cmd_option* option_of(const cmd_options& options, const char* name)
{
	const cmd_option* o = find_option(options, name);
	return o && o->kind == kind ? o : nullptr;
}

} // namespace

// The callers pass the staging folder's name as out, so whatever goes through $dest_level$ lands
// beside -out and not in it. The three level aliases come first because the terrain and meshes
// aliases are based on them.
void define_level_aliases(xr_file_system& fs, std::string_view parent, std::string_view child, std::string_view out)
{
	fs.define_alias("$parent_level$", "$game_levels$", parent);
	fs.define_alias("$child_level$", "$game_levels$", child);
	fs.define_alias("$dest_level$", "$game_levels$", out);
	fs.define_alias("$parent_text_level$", "$parent_level$", "terrain");
	fs.define_alias("$child_text_level$", "$child_level$", "terrain");
	fs.define_alias("$dest_text_level$", "$dest_level$", "terrain");
	fs.define_alias("$parent_mesh_level$", "$parent_level$", "meshes");
	fs.define_alias("$child_mesh_level$", "$child_level$", "meshes");
	fs.define_alias("$dest_mesh_level$", "$dest_level$", "meshes");
}

// Works on the names alone and touches no file, so it can run before the file system is
// initialized. The first rule broken gives the reason.
std::string check_out_name(std::string_view out, std::string_view parent, std::string_view child)
{
	const std::string quoted = refusing_out(out);
	if (out.empty())
		return quoted + "the merged level needs a folder name";
	if (out == "." || out == "..")
		return quoted + "it is not a level folder name";
	if (out.find_first_of("/\\:") != std::string_view::npos)
		return quoted + "a level folder name may not contain '/', '\\' or ':'";
	// Letter case is ignored, so "Level_A" and "level_a" count as one folder. The sizes are
	// compared first because strncasecmp gets only a's length, and a string_view need not end in a
	// zero.
	auto same = [](std::string_view a, std::string_view b) {
		return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
	};
	if (same(out, parent))
		return quoted + "it names the parent level, whose folder would be wiped";
	if (same(out, child))
		return quoted + "it names the child level, whose folder would be wiped";
	// The lock, the staging folder and the previous level moved aside are entries beside -out,
	// named after it.
	const std::string_view longer = std::max({output_staging::k_lock_suffix, k_staging_suffix, k_previous_suffix},
		[](std::string_view a, std::string_view b) { return a.size() < b.size(); });
	// Bytes are counted, not characters. Were the longest suffix 10 bytes and the limit 255, a
	// name of 245 bytes would pass and one of 246 would be refused.
	if (out.size() + longer.size() > xr_platform::k_max_name)
		return quoted + "the name has " + std::to_string(out.size()) + " bytes; with \"" + std::string(longer) +
			"\" added, the entry beside it would pass the longest entry name of " +
			std::to_string(xr_platform::k_max_name) + " bytes: an -out name may have at most " +
			std::to_string(xr_platform::k_max_name - longer.size()) + " bytes";
	return {};
}

bool initialize_file_system(xr_file_system& fs)
{
	xr_platform::file_attributes description;
	// Only a file that is not there earns the hint about the folder. Another error, or the hint
	// itself, still goes on to initialize, which alone decides the result.
	if (!xr_platform::get_attributes(xr_file_system::k_description_file, description) &&
		xr_platform::last_error() == xr_platform::io_error::not_found) {
		std::string here;
		xr_platform::real_path(".", here);
		log_msg("no %s in the current folder \"%s\": run the tool from the game's root folder, the one that holds it",
			xr_file_system::k_description_file, here.c_str());
	}
	if (!fs.initialize()) {
		log_msg("can't initialize file system");
		return false;
	}
	return true;
}

int begin_merge(int argc, const char* const* argv, merge_run& run, merge_summary* summary)
{
	cmd_options options;
	const bool parsed = parse_command_line(argc, argv, options);
	// Set before the first message, and even when parsing failed, so the setting already holds for
	// the version line and the warnings below.
	xr_log::instance().set_quiet(option_of<option_kind::flag>(options, "-quiet") != nullptr);
	log_progress("Terrastitch %s (%s)\n", k_version, k_build_date);
	for (const std::string& warning : options.warnings)
		log_msg("warning: %s", warning.c_str());
	if (parsed && options.help) {
		print_help();
		return 0;
	}
	if (parsed && options.version) {
		print_version();
		return 0;
	}
	if (!parsed) {
		print_usage();
		return 1;
	}
	if (option_of<option_kind::flag>(options, "-dry")) {
		log_msg("refusing -dry without -plan: a dry run shows what a plan would merge (-plan <file> -dry)");
		return 1;
	}
	const cmd_option* parent = option_of<option_kind::string>(options, "-parent");
	const cmd_option* child = option_of<option_kind::string>(options, "-child");
	if (!parent || !child) {
		print_usage();
		return 1;
	}
	const cmd_option* x = option_of<option_kind::real>(options, "-x");
	const cmd_option* y = option_of<option_kind::real>(options, "-y");
	const cmd_option* z = option_of<option_kind::real>(options, "-z");
	const cmd_option* out = option_of<option_kind::string>(options, "-out");
	const cmd_option* ai = option_of<option_kind::integer>(options, "-ai");
	// The default name goes through the same checks as one given with -out.
	const char* out_name = out ? out->value.text : "new";
	// An axis left out is a null pointer here and passes; it becomes 0 in the settings. The check
	// is given the option's word as well as its name, not the converted number.
	for (const cmd_option* shift : {x, y, z}) {
		const std::string refusal = shift ? check_shift(shift->name, shift->word) : std::string();
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}

	// Clears whatever an earlier merge left in the run. The refusals above return before this and
	// leave the caller's run untouched.
	run = merge_run{};
	run_settings& settings = run.settings;
	settings.parent_name = parent->value.text;
	settings.child_name = child->value.text;
	settings.shift = {x ? x->value.real : 0.0f, y ? y->value.real : 0.0f, z ? z->value.real : 0.0f};
	// A negative number wraps: -1 is stored as 4294967295, and the refusal further down casts it
	// back to int32_t so that its message shows -1 again.
	settings.ai_version = uint32_t(ai ? ai->value.integer : 8);
	settings.remove_fake = option_of<option_kind::flag>(options, "-remove_fake") != nullptr;

	std::string refusal = check_out_name(out_name, settings.parent_name, settings.child_name);
	if (!refusal.empty()) {
		log_msg("%s", refusal.c_str());
		return 1;
	}
	// Found before anything is written, rather than at the level.ai step half-way through.
	if (!is_ai_output_version(settings.ai_version)) {
		log_msg("refusing -ai %d: level.ai versions %u to %u can be written", int32_t(settings.ai_version),
			k_ai_oldest_output_version, k_ai_newest_version);
		return 1;
	}

	// The program's file system serves this merge: the steps reach it only through the run.
	xr_file_system& fs = xr_file_system::instance();
	run.files = &fs;
	if (!initialize_file_system(fs))
		return 1;
	// Only looks: an -out that would harm an input is refused before anything else is said.
	refusal = check_out_folder(fs, out_name, settings.parent_name, settings.child_name);
	if (!refusal.empty()) {
		log_msg("%s", refusal.c_str());
		return 1;
	}
	// The aliases are only names of paths; defined first, they let the checks look before anything is
	// written. The merged level is written beside -out and takes its place when the run ends well.
	define_level_aliases(fs, parent->value.text, child->value.text, std::string(out_name) + std::string(k_staging_suffix));
	// A failed preflight's own status becomes the exit status. The warnings of a passed one are
	// added to the summary's count below, where -strict sees them.
	const preflight_result preflight =
		check_before_writing(fs, {settings.parent_name, settings.child_name, settings.remove_fake});
	if (preflight.status != k_preflight_passed)
		return preflight.status;
	// From here on a stop at any moment leaves -out as it was.
	set_stop_cleanup([] { output_staging::instance().abandon(true); });
	// Without the levels folder there is nothing to guard, and the run goes on to say that the
	// geometry cannot be found.
	if (fs.folder_exists("$game_levels$")) {
		// An empty string means that the staging is ready; other text is the reason for the
		// refusal and is shown as it stands.
		refusal = output_staging::instance().prepare(fs, fs.find_alias("$game_levels$")->path, out_name);
		if (!refusal.empty()) {
			log_msg("%s", refusal.c_str());
			return 1;
		}
	}
	if (summary) {
		summary->parent_name = settings.parent_name;
		summary->child_name = settings.child_name;
		summary->parent_path = fs.find_alias("$parent_level$")->path;
		summary->child_path = fs.find_alias("$child_level$")->path;
		// Built from $game_levels$ and the plain name because $dest_level$ carries the staging
		// suffix, while the summary has to name the folder the level ends up in.
		summary->out_path = xr_file_system::resolve_path(fs.find_alias("$game_levels$")->path, out_name) + "\\";
		summary->shift = settings.shift;
		summary->strict = option_of<option_kind::flag>(options, "-strict") != nullptr;
		// Two option warnings and one preflight warning add three to the count before the first
		// step has run.
		summary->facts.warnings += unsigned(options.warnings.size()) + preflight.warnings;
	}
	open_log_file(fs);
	log_progress("merging");

	step_context pre_pass;
	// The geom file is required. The staging has begun by now, so this failure has to go through
	// abandon_merge rather than just return.
	if (scan_geometry(geometry_file::geom, run, pre_pass) != scan_result::recorded) {
		log_msg("can't find geometry buffers!");
		abandon_merge();
		return 1;
	}
	// The result is not looked at: the merge goes on without a geomx file.
	scan_geometry(geometry_file::geomx, run, pre_pass);
	return k_merge_begun;
}

std::string end_merge()
{
	std::string warning;
	output_staging::instance().finish(warning);
	// Cleared only after finish has returned, so a stop during the swap still reaches the cleanup
	// and a later one leaves the finished level alone.
	set_stop_cleanup(nullptr);
	return warning;
}

// Does what the stop cleanup would do and then clears it, so that a stop arriving later does not
// abandon the staging again.
void abandon_merge()
{
	output_staging::instance().abandon(true);
	set_stop_cleanup(nullptr);
}

int interrupt_merge(int status)
{
	// When enter_stop declines, the status goes back unchanged and nothing is logged or cleaned up
	// here.
	if (!enter_stop())
		return status;
	const std::string changed = xr_platform::changed_input();
	// Asked first because an input that shrank outranks the status passed in, which is then
	// replaced by k_exit_system_refused.
	if (!changed.empty()) {
		log_msg("\"%s\" changed while it was read: it is shorter than when it was opened (is another program "
			"writing it?)", changed.c_str());
		status = k_exit_system_refused;
	} else if (status == k_exit_interrupted) {
		log_msg("interrupted (Ctrl+C)");
	} else {
		// Exit statuses for signals are 128 plus the signal's number, so 143 is reported as signal
		// 15.
		log_msg("stopped: the system asked the tool to end (signal %d)", status - 128);
	}
	// The reason is logged before the cleanup, so it has been said even if removing the files
	// takes long.
	clean_up_for_stop();
	std::fflush(stderr);
	return status;
}

int run_terrastitch(int argc, const char* const* argv)
{
	merge_summary summary;
	pair_manifest manifest;
	merge_run run;
	// Names the file being worked on for the out-of-memory message; null means that no step has
	// begun.
	const char* stage = nullptr;
	try {
		const int status = begin_merge(argc, argv, run, &summary);
		if (status != k_merge_begun)
			return status;
		std::string warning;
		// A warning about the thread count is counted like the others, so it too can make a
		// -strict run fail.
		const unsigned threads = merge_threads(std::getenv("TERRASTITCH_THREADS"), xr_platform::usable_cores(), warning);
		if (!warning.empty()) {
			log_msg("warning: %s", warning.c_str());
			++summary.facts.warnings;
		}
		// Left empty, the steps run one by one in the loop below. It lives inside the try block,
		// so it is destroyed before the handler runs and before the run it was given.
		std::optional<side_by_side_steps> side_by_side;
		if (threads > 1)
			side_by_side.emplace(run, threads, weigh_steps(*run.files, merge_steps()));
		const auto steps = merge_steps();
		for (size_t i = 0; i < steps.size(); ++i) {
			stage = steps[i].file_name;
			// Results are taken by index in step order, so the manifest and the summary list the
			// files alike whether the steps ran side by side or in turn. A step run here gets a
			// fresh step_context.
			const step_report report = [&] {
				if (side_by_side)
					return side_by_side->result_of(i);
				step_context step;
				return run_merge_step(steps[i], run, step);
			}();
			manifest.add_step(steps[i].file_name, report);
			summary.add(steps[i].file_name, report);
		}
		// The last file, so that it describes every other one the merge wrote.
		stage = k_manifest_file;
		// Has to come before finish_merge, which moves the staged level into place or drops it.
		manifest.write(run);
	} catch (const std::bad_alloc&) {
		// Unwound this far, every writer has removed its temporary.
		if (stage)
			stop_for_system("out of memory: the system refused an allocation in the step of %s", stage);
		stop_for_system("out of memory: the system refused an allocation before the steps");
	}
	// The summary is printed through a callback so that finish_merge can choose the moment: its
	// count of warnings may still grow during the swap.
	return finish_merge(summary.strict, summary.facts.warnings, [&] { summary.print(); });
}

int finish_merge(bool strict, unsigned& warnings, const std::function<void()>& print_summary)
{
	// Decided before the swap, while -out is still untouched. A warning of the swap itself comes
	// too late to change the exit status.
	if (strict && warnings > 0) {
		print_summary();
		output_staging& staging = output_staging::instance();
		staging.abandon(false);
		set_stop_cleanup(nullptr);
		log_msg("-strict: the run gave %u warning%s, so the merged level is not put in place; %s", warnings,
			warnings == 1 ? "" : "s", staging.out_unchanged().c_str());
		return 1;
	}
	const std::string warning = end_merge();
	if (!warning.empty()) {
		log_msg("warning: %s", warning.c_str());
		// This is the caller's own counter, so raising it before print_summary puts the swap's
		// warning into the printed count: 2 becomes 3.
		++warnings;
	}
	print_summary();
	log_msg("done!");
	return 0;
}
