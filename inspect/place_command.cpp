#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "inspect/ai_commands.h"
#include "inspect/ai_join.h"
#include "inspect/command_words.h"
#include "inspect/inspect_text.h"
#include "inspect/level_location.h"
#include "inspect/placement.h"

namespace {

// A gap of more cells than this is taken for a typing error.
constexpr unsigned long k_max_gap = 1000;

struct place_options {
	std::string parent, child;
	std::optional<map_side> side;
	uint32_t gap = 1;
	bool align_y = false;
	bool json = false;
};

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
		} else if (auto side = words.value("--side")) {
			o.side = parse_side(*side);
			if (!o.side)
				throw inspect_stop{"--side " + *side + ": give +x, -x, +z or -z", true};
		} else if (auto gap = words.value("--gap")) {
			char* end = nullptr;
			const unsigned long cells = std::strtoul(gap->c_str(), &end, 10);
			if (gap->empty() || *end || cells == 0 || cells > k_max_gap)
				throw inspect_stop{"--gap " + *gap + ": give a whole number of cells from 1 to " +
					std::to_string(k_max_gap), true};
			o.gap = uint32_t(cells);
		} else {
			levels.take(arg);
		}
	}
	o.parent = levels.given()[0];
	o.child = levels.given()[1];
	if (!o.side)
		throw inspect_stop{"place: give --side +x, -x, +z or -z", true};
	return o;
}

} // namespace

int run_place(int argc, const char* const* argv)
{
	const place_options o = parse(argc, argv);
	open_game_folders();
	const std::string parent_folder = locate_level(o.parent, k_parent_alias);
	const std::string child_folder = locate_level(o.child, k_child_alias);
	xr_level_ai parent = require_level_ai(k_parent_alias, "parent");
	xr_level_ai child = require_level_ai(k_child_alias, "child");

	const placement place = place_child(parent, child, *o.side, o.gap, o.align_y);
	const std::string options = shift_options(place.shift);
	const double cell = parent.cell_size;
	// The options print each value so that the merge reads back this very shift.
	const ai_join join = join_in_memory(std::move(parent), std::move(child), place.shift);
	const bool linked = linked_stitches(join.stitches) != 0;

	std::string out;
	if (o.json) {
		out = "{\n  \"parent\": " + json_string(parent_folder) + ",\n  \"child\": " + json_string(child_folder) +
			",\n  \"side\": " + json_string(side_name(*o.side)) + ",\n  \"gap_cells\": " + std::to_string(o.gap) +
			",\n  \"shift\": " + point_json(place.shift) + ",\n  \"options\": " + json_string(options) +
			",\n  \"facing_pairs\": " + std::to_string(place.facing_pairs) + ",\n  \"median_height_difference\": " +
			(place.median_height_difference ? json_number(*place.median_height_difference) : "null") + ",\n  " +
			stitch_json(join.stitches, false) + "\n}\n";
	} else {
		out = "place " + child_folder + " at " + side_name(*o.side) + " of " + parent_folder + ": " + options + "\n";
		out += "  the child's nodes " + std::to_string(o.gap) + (o.gap == 1 ? " cell (" : " cells (") +
			number(o.gap * cell) + ") beyond the parent's, on its cell lattice; " +
			std::to_string(place.facing_pairs) + " facing node pairs";
		if (place.median_height_difference)
			out += ", median height difference " + number(*place.median_height_difference) +
				(o.align_y ? " (taken as -y)" : "");
		out += "\n  stitch links at this shift: " + stitch_text(join.stitches) + "\n";
		if (!linked)
			out += "  warning: no stitch links at this shift; the two AI maps would not be joined\n";
	}
	std::fwrite(out.data(), 1, out.size(), stdout);
	return linked ? k_exit_passed : k_exit_failed;
}
