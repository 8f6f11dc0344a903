/*
 * Works out where a child level's AI map goes beside its parent's and prints the shift as text or
 * JSON. Command words become options, both levels are located before their maps are read, and
 * place_against picks and tries the shift. When that shift makes no stitch links, shift_that_joins
 * tries a few others, so the report can suggest one. The exit code follows the links at the chosen
 * shift, not the suggestion.
 */
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "inspect/ai_commands.h"
#include "inspect/ai_join.h"
#include "inspect/command_words.h"
#include "inspect/inspect_text.h"
#include "inspect/level_location.h"
#include "inspect/place_shift.h"
#include "inspect/placement.h"

namespace {

// The optional members tell an option left out from one given with a value: -y 0 fixes the height
// at 0, while no -y leaves it to the automatic rule.
struct place_options {
	std::string parent, child;
	std::optional<map_side> side;
	uint32_t gap = 1;
	bool align_y = false;
	// A -y of the user's own, kept as given.
	std::optional<float> y;
	bool json = false;
};

// Words may come in any order, and a repeated --side, --gap or -y overwrites the earlier one.
// Checks that concern several options therefore wait until the loop has ended. Refusals are thrown
// as inspect_stop.
place_options parse(int argc, const char* const* argv)
{
	place_options o;
	level_words levels("place", 2, "the parent and the child level");
	command_words words(argc, argv, 2);
	while (words.next()) {
		const std::string_view arg = words.word();
		if (arg == "--json") {
			o.json = true;
		} else if (arg == "--align-y") {
			o.align_y = true;
		} else if (auto y = words.value("-y")) {
			o.y = shift_option("-y", *y);
		} else if (auto side = words.value("--side")) {
			o.side = parse_side(*side);
			if (!o.side)
				throw inspect_stop{"--side " + *side + ": give +x, -x, +z or -z", true};
		} else if (auto gap = words.value("--gap")) {
			char* end = nullptr;
			const unsigned long cells = std::strtoul(gap->c_str(), &end, 10);
			// A non-zero *end means that parsing stopped early, as at the x of "3x". A number too
			// large for strtoul comes back as ULONG_MAX and fails the upper bound, which also lets
			// the cast to uint32_t lose nothing.
			if (gap->empty() || *end || cells == 0 || cells > k_max_gap_cells)
				throw inspect_stop{"--gap " + *gap + ": give a whole number of cells from 1 to " +
					std::to_string(k_max_gap_cells), true};
			o.gap = uint32_t(cells);
		} else {
			levels.take(arg);
		}
	}
	o.parent = levels.given()[0];
	o.child = levels.given()[1];
	// Past this check the side is always set, which run_place relies on when it dereferences it.
	if (!o.side)
		throw inspect_stop{"place: give --side +x, -x, +z or -z", true};
	// Both options decide the shift's y, so neither could be honoured without ignoring the other.
	if (o.y && o.align_y)
		throw inspect_stop{"place: give -y or --align-y, not both", true};
	return o;
}

// Where the printed shift joins nothing: the shift, among the heights as given, as 0 and aligned
// and the gap as given and of one cell, that gives the most links; none when none gives one.
std::optional<tried_shift> shift_that_joins(const xr_level_ai& parent, const xr_level_ai& child, map_side side,
	const placement& place, uint32_t gap, const vec3f& tried)
{
	// The placement as given comes first and the one-cell gap second, so on equal links the gap
	// the user asked for wins. With a gap of 1 the second would repeat the first.
	std::vector<placement> gaps = {place};
	if (gap != 1)
		gaps.push_back(place_child(parent, child, side, 1));
	std::optional<tried_shift> best;
	for (const placement& at : gaps) {
		for (float y : {tried.y, 0.0f, at.aligned_y}) {
			const vec3f shift = at.at_height(y);
			// Each trial joins both whole maps, so a shift equal to the failed one or to the
			// current best is skipped. With an aligned height of 0, for example, the second and
			// third heights coincide.
			if (shift == tried || (best && best->shift == shift))
				continue;
			tried_shift t = try_shift(parent, child, shift);
			// Only strictly more links replace the best, so a tie keeps the earlier candidate. A
			// trial without links is never kept, which leaves the result empty when nothing joins.
			if (t.links && (!best || t.links > best->links))
				best = std::move(t);
		}
	}
	return best;
}

} // namespace

int run_place(int argc, const char* const* argv)
{
	const place_options o = parse(argc, argv);
	open_game_folders();
	// The alias each level is located under is the one its AI map is then read by, so these calls
	// must come before require_level_ai.
	const std::string parent_folder = locate_level(o.parent, k_parent_alias);
	const std::string child_folder = locate_level(o.child, k_child_alias);
	const xr_level_ai parent = require_level_ai(k_parent_alias, "parent");
	const xr_level_ai child = require_level_ai(k_child_alias, "child");

	// Without -y or --align-y the rule is automatic, and place_against may move from height 0 to
	// the aligned one. The 0 passed for a missing y counts only under the given rule, which is not
	// chosen then.
	const place_height rule = o.y ? place_height::given : o.align_y ? place_height::aligned : place_height::automatic;
	const placed_shift placed = place_against(parent, child, *o.side, o.gap, "--gap", rule, o.y.value_or(0.0f));
	const placement& place = placed.place;
	const tried_shift& at = placed.at;
	const bool aligned_by_itself = placed.aligned_by_itself;
	// The further joins run only when the chosen shift made no links; otherwise this stays empty
	// and costs nothing.
	const std::optional<tried_shift> joining =
		at.links ? std::nullopt : shift_that_joins(parent, child, *o.side, place, o.gap, at.shift);
	// The options print each value so that the merge reads back this very shift.
	const std::string options = shift_options(at.shift);
	const double cell = parent.cell_size;
	// Names how y came about: "zero" means the automatic rule stayed at 0, whether or not that
	// joined anything.
	const char* height = o.y ? "given" : o.align_y ? "aligned" : aligned_by_itself ? "aligned_by_itself" : "zero";

	std::string out;
	if (o.json) {
		// A null would_join has two meanings: the shift already links, or no other candidate does.
		// The exit code tells them apart.
		const std::string would_join = joining ? "{\"options\": " + json_string(shift_options(joining->shift)) +
				", \"stitch_links\": " + std::to_string(joining->links) + "}"
											   : "null";
		out = "{\n  \"parent\": " + json_string(parent_folder) + ",\n  \"child\": " + json_string(child_folder) +
			",\n  \"side\": " + json_string(side_name(*o.side)) + ",\n  \"gap_cells\": " + std::to_string(o.gap) +
			",\n  \"shift\": " + point_json(at.shift) + ",\n  \"options\": " + json_string(options) +
			",\n  \"height\": " + json_string(height) + ",\n  \"facing_pairs\": " + std::to_string(place.facing_pairs) +
			",\n  \"median_height_difference\": " +
			(place.median_height_difference ? json_number(*place.median_height_difference) : "null") + ",\n  " +
			stitch_json(at.join.stitches, false) + ",\n  \"would_join\": " + would_join + "\n}\n";
	} else {
		out = "place " + child_folder + " at " + side_name(*o.side) + " of " + parent_folder + ": " + options + "\n";
		out += "  the child's nodes " + cells_text(o.gap, cell) + " beyond the parent's, on its cell lattice; " +
			std::to_string(place.facing_pairs) + " facing node pairs";
		if (place.median_height_difference)
			out += ", median height difference " + number(*place.median_height_difference) +
				(o.align_y ? " (taken as -y)" : "");
		out += "\n";
		if (aligned_by_itself)
			out += "  at -y 0 the facing rows lie too far apart in height to be linked: -y " +
				number(place.aligned_y) + " aligns them (give -y 0 to keep the heights as they are)\n";
		out += "  stitch links at this shift: " + stitch_text(at.join.stitches) + "\n";
		if (!at.links) {
			out += "  warning: no stitch links at this shift; the two AI maps would not be joined";
			out += joining ? "; " + shift_options(joining->shift) + " would give " + std::to_string(joining->links) +
					" stitch links\n"
						   : "; no shift tried along this side (the heights as given, 0 or aligned, a gap of 1 cell) "
							 "joins them\n";
		}
	}
	std::fwrite(out.data(), 1, out.size(), stdout);
	// A shift without links still prints its full report, but the command fails so that a script
	// can notice.
	return at.links ? k_exit_passed : k_exit_failed;
}
