#pragma once

// The commands that help place a child level: each takes the whole command line (its name is
// argv[1]) and returns the exit status, 0 when all looks sound and 1 with warnings; a usage or input
// problem throws inspect_stop.

// place PARENT CHILD --side +x|-x|+z|-z [--gap CELLS] [--align-y | -y Y] [--json]: the shift that puts
// the child's AI map flush against that side of the parent's, and the stitch links it gives.
int run_place(int argc, const char* const* argv);
// preview PARENT CHILD -x X -y Y -z Z [--json] [--map FILE.svg] [--view FILE.html]: what the merge
// with that shift would give, worked out in memory by the merge's own code; 1 exactly where the
// merge would warn. Nothing is written but the map and the page.
int run_preview(int argc, const char* const* argv);
// seam MERGED --parent PARENT [--json] [--map FILE.svg]: the pairs of nodes facing each other
// across the seam of a merged level, their links, and whether the seam joins the two maps.
int run_seam(int argc, const char* const* argv);

inline constexpr const char* k_ai_commands_usage =
	"       terrastitch-inspect place PARENT CHILD --side +x|-x|+z|-z [--gap CELLS] [--align-y | -y Y] [--json]\n"
	"       terrastitch-inspect preview PARENT CHILD -x X -y Y -z Z [--json] [--map FILE.svg] [--view FILE.html]\n"
	"       terrastitch-inspect seam MERGED --parent PARENT [--json] [--map FILE.svg]\n";
