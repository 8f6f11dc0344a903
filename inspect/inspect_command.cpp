/*
 * Runs the inspector from its command line to its exit status. The first word may pick a command
 * with its own run function; otherwise the words are parsed as options for the plain report, which
 * loads one level, checks it, draws a map if asked and prints text or JSON. Problems found on the
 * way are thrown as inspect_stop or inspect_error and become a message and a status in run_inspect
 * alone. Damaged data takes another way out: the fatal handler ends the process itself.
 */
#include "inspect/inspect_command.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "core/xr_log.h"
#include "inspect/ai_commands.h"
#include "inspect/command_words.h"
#include "inspect/inspect_report.h"
#include "inspect/level_files.h"
#include "inspect/level_location.h"
#include "inspect/manifest_commands.h"
#include "inspect/map_svg.h"
#include "inspect/plan_command.h"
#include "inspect/view_command.h"

namespace {

constexpr const char* k_usage = "usage: terrastitch-inspect [--json] [--map FILE.svg] [--parent PARENT_FOLDER] LEVEL_FOLDER\n";

constexpr const char* k_help =
	"Reports what each file of a level folder holds and checks that the files agree with one another.\n"
	"\n"
	"LEVEL_FOLDER (and PARENT_FOLDER) is a folder path when it contains a / or \\ or names an existing\n"
	"folder; otherwise it is a level name under $game_levels$ of fsterrastitch.ltx in the current folder.\n"
	"The game's system.ltx ($game_config$) is used for level.spawn when fsterrastitch.ltx is there.\n"
	"\n"
	"  --json             print one JSON object instead of the text report\n"
	"  --map FILE.svg     write a top-down picture of the AI map (x to the right, z up)\n"
	"  --parent FOLDER    with --map: the parent level of a merge; its nodes and the child's are drawn in two\n"
	"                     colours, and the links between them as stitch links\n"
	"  --help             print this text; --version alone: the tool's version\n"
	"\n"
	"place prints the shift (-x -y -z, ready for the merge) that puts the child's AI map flush against the\n"
	"given side of the parent's, on its cell lattice, --gap CELLS (default 1, at most the stitch distance)\n"
	"between the facing node rows. Where -y 0 gives no stitch link and the median height difference of the\n"
	"facing nodes does, that is taken as -y, and said; --align-y always takes it, -y Y keeps Y. A shift that\n"
	"gives no link is followed by one that would. preview works out in memory what the merge with a shift\n"
	"would give, with the merge's own code: its warnings (child nodes on parent nodes, no stitch link, a\n"
	"shift off the lattice, files only one level has) and, as notes, overlapping collision and render\n"
	"boxes and collision faces of both levels over the same ground. seam reports, for a merged level,\n"
	"the node pairs facing each other across the seam, their links, and whether the links join the\n"
	"child's nodes to the parent's both ways.\n"
	"view writes one self-contained HTML page of a level (with --parent, a merged level and its parent\n"
	"told apart; preview --view the join not yet made): the collision from above, AI nodes and links, the\n"
	"seam, objects, lights, sounds and ways, to pan and zoom.\n"
	"plan reads a world's plan (an LTX file: [world] with out, ai, remove_fake; then one section per level,\n"
	"the first the root, each later one placed by place = <side> of <level>, gap, align_y, or shift = x, y, z)\n"
	"and prints every level's shift as the merge's options, the stitch links of each seam, and the levels\n"
	"whose collision faces lie over the same ground; --view writes the world's page. Nothing else is written.\n"
	"where answers, from a merged level's terrastitch.manifest, which input a record of a merged file came\n"
	"from and which record of it (the file's first kind of record, or --kind KIND: visuals, sectors, nodes,\n"
	"objects, ...). verify checks a merged folder against its manifest: a file missing, changed or added\n"
	"since the merge fails the check, named.\n"
	"\n"
	"Exit status: 0 every check holds (place: stitch links; preview: the merge would not warn; seam: a sound\n"
	"join; where: a record traced to its input; verify: the folder as merged), 1 a check fails (or warnings),\n"
	"2 usage error or unreadable input.\n";

// The words of the plain report. An optional without a value means the word was not given, which
// parse keeps apart from an empty one.
struct options {
	bool json = false;
	bool help = false;
	std::optional<std::string> map;
	std::optional<std::string> parent;
	std::optional<std::string> level;
};

// Ends the process rather than returning or throwing, so the catch blocks of run_inspect are not
// reached and no usage text follows. The handler's own arguments go unused; the file is named
// through file_being_read, with a general wording when that is empty.
void on_fatal(const char*, std::string_view, unsigned)
{
	const std::string& file = file_being_read();
	std::fprintf(stderr, "terrastitch-inspect: %s: damaged data, the file cannot be read\n",
		file.empty() ? "a level file" : file.c_str());
	std::exit(k_exit_unusable);
}

// Reads all words before judging what is missing, so options and the level may come in any order.
// A --map or --parent given twice keeps the last value.
options parse(int argc, const char* const* argv)
{
	options o;
	command_words words(argc, argv, 1);
	while (words.next()) {
		const std::string_view arg = words.word();
		if (arg == "--help" || arg == "-h") {
			// Parsing goes on after --help, so a wrong word later in the line still ends in a
			// usage error.
			o.help = true;
		} else if (arg == "--json") {
			o.json = true;
		} else if (auto map = words.value("--map")) {
			o.map = std::move(*map);
		} else if (auto parent = words.value("--parent")) {
			o.parent = std::move(*parent);
		} else if (arg.size() > 1 && arg[0] == '-') {
			// Reached only once --map and --parent have been tried, since those also start with a
			// dash. A lone - is too short for this test and is taken as the level.
			throw inspect_stop{"unknown option " + std::string(arg), true};
		} else if (o.level) {
			throw inspect_stop{"one level folder only (" + *o.level + " and " + std::string(arg) + ")", true};
		} else {
			o.level = std::string(arg);
		}
	}
	// Help needs no level, which is why it is let through here.
	if (!o.help && !o.level)
		throw inspect_stop{"no level folder given", true};
	// A quoted empty argument counts as a level above and is turned down here, before any folder
	// is looked up.
	if (o.level && o.level->empty())
		throw inspect_stop{"the level folder is empty", true};
	if (o.parent && !o.map)
		throw inspect_stop{"--parent only colours the map: give --map as well", true};
	return o;
}

// Expects options from parse without help set: the level is dereferenced unchecked, and a parent
// comes only together with a map.
int inspect(const options& o)
{
	xr_file_system& fs = xr_file_system::instance();
	open_game_folders();
	// The folder is bound to an alias, and the loaders below find it by that alias; the returned
	// text serves the messages and the report.
	const std::string folder = locate_level(*o.level, k_level_alias);
	if (o.parent)
		locate_level(*o.parent, k_parent_alias);

	level_files files = load_level_files(k_level_alias);
	inspect_report report;
	report.folder = folder;
	report.files = summarize_level(files);
	report.checks = run_level_checks(files);

	if (o.map) {
		// Tested before drawing because the map is made from level.ai, which the plain report can
		// do without.
		if (!files.ai)
			throw inspect_stop{"--map: there is no level.ai in " + report.folder};
		// Stays empty without --parent, which tells the drawing that there is nothing to tell
		// apart.
		std::optional<uint32_t> parent_nodes;
		if (o.parent) {
			auto parent = load_level_ai(k_parent_alias);
			if (!parent)
				throw inspect_stop{"--parent: there is no level.ai in " + fs.find_alias(k_parent_alias)->path};
			// Only the number of the parent's nodes is handed on, not its AI map.
			parent_nodes = uint32_t(parent->nodes.size());
		}
		map_svg map = render_map_svg(*files.ai, report.folder, parent_nodes);
		// The map is written before the report is printed, so the report names it only once the
		// write has returned.
		write_text_file(*o.map, map.text);
		report.map_file = *o.map;
		report.map_counts = map.counts;
		report.map_has_parent = parent_nodes.has_value();
	}

	const std::string out = o.json ? format_json(report) : format_text(report);
	std::fwrite(out.data(), 1, out.size(), stdout);
	// A failed check alters only the exit status; the report is printed in full either way.
	return all_checks_hold(report.checks) ? k_exit_passed : k_exit_failed;
}

} // namespace

int run_inspect(int argc, const char* const* argv)
{
	// Set before any command runs, so that it covers the reading of all of them.
	set_fatal_handler(on_fatal);
	try {
		if (argc > 1) {
			// A command counts only as the very first word: in "--json view" the word view is a
			// level name. A level folder called view must therefore be given as a path, such as
			// ./view.
			const std::string_view command = argv[1];
			if (command == "place")
				return run_place(argc, argv);
			if (command == "preview")
				return run_preview(argc, argv);
			if (command == "seam")
				return run_seam(argc, argv);
			if (command == "view")
				return run_view(argc, argv);
			if (command == "plan")
				return run_plan(argc, argv);
			if (command == "where")
				return run_where(argc, argv);
			if (command == "verify")
				return run_verify(argc, argv);
		}
		const options o = parse(argc, argv);
		// Help that was asked for goes to stdout with a passing status; after a wrong command line
		// the usage lines go to stderr instead.
		if (o.help) {
			std::fputs(k_usage, stdout);
			std::fputs(k_ai_commands_usage, stdout);
			std::fputs(k_view_usage, stdout);
			std::fputs(k_plan_usage, stdout);
			std::fputs(k_manifest_commands_usage, stdout);
			std::fputs(k_help, stdout);
			return k_exit_passed;
		}
		return inspect(o);
	} catch (const inspect_stop& s) {
		std::fprintf(stderr, "terrastitch-inspect: %s\n", s.message.c_str());
		// Set for mistakes in the command line itself. For other stops, such as a missing
		// level.ai, the message stands alone.
		if (s.usage) {
			std::fputs(k_usage, stderr);
			std::fputs(k_ai_commands_usage, stderr);
			std::fputs(k_view_usage, stderr);
			std::fputs(k_plan_usage, stderr);
			std::fputs(k_manifest_commands_usage, stderr);
		}
		return s.status;
	} catch (const inspect_error& e) {
		// These errors carry no status of their own, so they all end as unusable input.
		std::fprintf(stderr, "terrastitch-inspect: %s\n", e.what());
		return k_exit_unusable;
	}
}
