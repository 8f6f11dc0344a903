/*
 * Reports how well the seam of a merged level holds: it loads the merged AI map, takes the node
 * count of the parent's map, lets find_seam pair the nodes across the border, and prints the
 * findings as text or JSON, with an SVG map on request. run_seam drives these steps in order,
 * while pair_text and pair_json each turn one pair into output. The parent's map serves for its
 * node count alone, because that count is what splits the merged nodes into parent and child. The
 * exit code tells whether the two parts are joined in both directions.
 */
#include <cstdio>
#include <optional>
#include <string>

#include "inspect/ai_commands.h"
#include "inspect/ai_join.h"
#include "inspect/command_words.h"
#include "inspect/inspect_text.h"
#include "inspect/level_location.h"
#include "inspect/map_svg.h"
#include "inspect/seam_pairs.h"

namespace {

// Pairs listed per state in the text report; the JSON lists them all.
constexpr size_t k_listed_pairs = 10;

struct seam_options {
	std::string level;
	std::optional<std::string> parent;
	report_options report;
};

seam_options parse(int argc, const char* const* argv)
{
	seam_options o;
	level_words levels("seam", 1, "the merged level");
	command_words words(argc, argv, 2);
	while (words.next()) {
		const std::string_view arg = words.word();
		// The report options get the first look at a word, then --parent, and whatever is left is
		// taken as a level name.
		if (o.report.take(words)) {
			continue;
		} else if (auto parent = words.value("--parent")) {
			o.parent = std::move(*parent);
		} else {
			levels.take(arg);
		}
	}
	o.level = levels.given()[0];
	// The parent is optional in the type so that its absence can be told here; run_seam
	// dereferences it without a check.
	if (!o.parent)
		throw inspect_stop{"seam: give --parent, the parent level of the merge, for its node count", true};
	return o;
}

std::string pair_text(const seam_pair& p)
{
	std::string s = "parent node " + std::to_string(p.parent_node) + " " + point_text(p.parent_at) + " and child node " +
		std::to_string(p.child_node) + " " + point_text(p.child_at);
	switch (p.state) {
	case seam_state::both_ways: return s + ": linked both ways";
	case seam_state::one_way:
		// to_child means the parent node holds the link, so the "other node" of the reason is then
		// the child; otherwise it is the parent.
		s += p.to_child ? ": linked toward the child only" : ": linked toward the parent only";
		return s + (p.reason == seam_reason::no_free_slot ? ", the other node had no free link slot"
														   : ", though the other node has a free slot");
	// Pairs without a link go on to the second switch, where the reason picks the wording.
	case seam_state::not_linked: break;
	}
	// Parent height minus child height: 3 against 5 gives -2, so a negative number means the child
	// node is the higher one.
	const double dy = double(p.parent_at.y) - p.child_at.y;
	switch (p.reason) {
	case seam_reason::distance:
		return s + ": not linked, farther apart across than the stitch distance " + number(k_ai_stitch_distance);
	case seam_reason::height:
		return s + ": not linked, height difference " + number(dy) + " puts them beyond the stitch distance";
	case seam_reason::no_free_slot: return s + ": not linked, no free link slot left";
	// classify gives an unlinked pair one of four reasons, so what arrives here is not_stitched.
	default: return s + ": not linked, though both have a free slot";
	}
}

std::string pair_json(const seam_pair& p)
{
	return "{\"parent\": " + std::to_string(p.parent_node) + ", \"child\": " + std::to_string(p.child_node) +
		", \"state\": " + json_string(state_name(p.state)) + ", \"reason\": " + json_string(reason_name(p.reason)) +
		", \"parent_at\": " + point_json(p.parent_at) + ", \"child_at\": " + point_json(p.child_at) + "}";
}

} // namespace

int run_seam(int argc, const char* const* argv)
{
	const seam_options o = parse(argc, argv);
	open_game_folders();
	// The loads below name their level by alias alone, so both levels have to be located under
	// those aliases first.
	const std::string folder = locate_level(o.level, k_level_alias);
	const std::string parent_folder = locate_level(*o.parent, k_parent_alias);
	const xr_level_ai merged = require_level_ai(k_level_alias, "merged");
	const uint32_t parent_nodes = uint32_t(require_level_ai(k_parent_alias, "parent").nodes.size());
	const seam_report seam = find_seam(merged, parent_nodes);
	if (o.report.map)
		write_text_file(*o.report.map,
			render_map_svg(merged, "seam of " + folder + " against " + parent_folder, parent_nodes, seam.pairs).text);

	const size_t both = seam.count(seam_state::both_ways), one = seam.count(seam_state::one_way),
				 none = seam.count(seam_state::not_linked);
	// Without child nodes connected() would compare 0 with 0 and hold, so an empty child side has
	// to be ruled out separately.
	const bool sound = seam.child_nodes != 0 && seam.connected();
	std::string out;
	if (o.report.json) {
		out = "{\n  \"level\": " + json_string(folder) + ",\n  \"parent\": " + json_string(parent_folder) +
			",\n  \"parent_nodes\": " + std::to_string(seam.parent_nodes) + ",\n  \"child_nodes\": " +
			std::to_string(seam.child_nodes) + ",\n  \"pairs\": " + std::to_string(seam.pairs.size()) +
			",\n  \"both_ways\": " + std::to_string(both) + ",\n  \"one_way\": " + std::to_string(one) +
			",\n  \"not_linked\": " + std::to_string(none) + ",\n  \"reasons\": {";
		// The reason none is left out because an unlinked pair never carries it; these four counts
		// therefore add up to not_linked.
		const seam_reason reasons[] = {seam_reason::no_free_slot, seam_reason::distance, seam_reason::height,
			seam_reason::not_stitched};
		for (size_t i = 0; i < 4; ++i)
			out += (i ? ", " : "") + json_string(reason_name(reasons[i])) + ": " + std::to_string(seam.count(reasons[i]));
		out += "},\n  \"reached_from_parent\": " + std::to_string(seam.reached_from_parent) +
			",\n  \"reaching_parent\": " + std::to_string(seam.reaching_parent) + ",\n  \"connected\": " +
			(sound ? "true" : "false") + ",\n  \"map\": " + (o.report.map ? json_string(*o.report.map) : "null") +
			",\n  \"pair_list\": [";
		for (size_t i = 0; i < seam.pairs.size(); ++i)
			out += (i ? ",\n    " : "\n    ") + pair_json(seam.pairs[i]);
		out += "\n  ]\n}\n";
	} else {
		out = "seam of " + folder + " against the parent " + parent_folder + " (" + std::to_string(seam.parent_nodes) +
			" parent nodes, " + std::to_string(seam.child_nodes) + " child nodes)\n";
		out += "  " + std::to_string(seam.pairs.size()) + " facing pairs: " + std::to_string(both) + " linked both ways, " +
			std::to_string(one) + " linked one way, " + std::to_string(none) + " not linked (" +
			std::to_string(seam.count(seam_reason::no_free_slot)) + " for want of a free slot, " +
			std::to_string(seam.count(seam_reason::distance)) + " too far apart, " +
			std::to_string(seam.count(seam_reason::height)) + " by height, " +
			std::to_string(seam.count(seam_reason::not_stitched)) + " otherwise)\n";
		for (seam_state state : {seam_state::one_way, seam_state::not_linked}) {
			// The count goes on past the limit, since the increment sits inside the comparison and
			// runs for each pair of the state. With 13 such pairs ten are printed and the closing
			// line says 3 more.
			size_t listed = 0;
			for (const seam_pair& p : seam.pairs)
				if (p.state == state && listed++ < k_listed_pairs)
					out += "    " + pair_text(p) + "\n";
			if (listed > k_listed_pairs)
				out += "    ... and " + std::to_string(listed - k_listed_pairs) + " more " +
					(state == seam_state::one_way ? "linked one way" : "not linked") + "\n";
		}
		out += "  across the seam: " + std::to_string(seam.reached_from_parent) + " of " +
			std::to_string(seam.child_nodes) + " child nodes reached from the parent's nodes, " +
			std::to_string(seam.reaching_parent) + " of " + std::to_string(seam.child_nodes) + " reach them\n";
		if (o.report.map)
			out += "map written to " + *o.report.map + "\n";
		out += sound ? "the seam joins the two maps\n" : "the seam does not join the two maps both ways\n";
	}
	// Written by length and not as a format string, so a percent sign in a folder name comes out
	// unchanged.
	std::fwrite(out.data(), 1, out.size(), stdout);
	return sound ? k_exit_passed : k_exit_failed;
}
