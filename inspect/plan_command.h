#pragma once

// plan FILE [--json] [--view FILE.html]: a world's plan resolved without merging: every level's
// shift, the seams' stitch links, the levels whose collision overlaps, and the world's page when
// asked. 0 when every seam is joined, 1 when one is not (overlaps are notes, as preview's); a plan
// refused throws inspect_stop (exit 2).
int run_plan(int argc, const char* const* argv);

inline constexpr const char* k_plan_usage = "       terrastitch-inspect plan FILE [--json] [--view FILE.html]\n";
