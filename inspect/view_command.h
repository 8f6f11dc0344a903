#pragma once

#include <string>
#include <vector>

#include "core/xr_types.h"

struct ai_join;
struct plan_dry_run;
struct plan_level_files;

// view LEVEL [--parent PARENT] -o FILE.html: the level (a merged one with its parent, the two
// inputs told apart) as one self-contained page; the exit status is the checks'.
int run_view(int argc, const char* const* argv);

inline constexpr const char* k_view_usage = "       terrastitch-inspect view LEVEL [--parent PARENT] -o FILE.html\n";

// preview's page of a join not yet made: the parent's and the child's folders behind
// k_parent_alias and k_child_alias, the child placed by the shift, the preview's own warnings and
// notes first among the checks. Returns the line that says what was written.
std::string write_preview_view(const std::string& path, const ai_join& join, const vec3f& shift,
	const std::string& title, const std::vector<std::string>& warnings, const std::vector<std::string>& notes);

struct view_page;
struct world_ai_preview;
// The page of a world a plan describes, not yet merged: the world's AI map as its merge would
// write it, each level in a hue of its own, the levels' boxes, and the dry run's seams and
// overlaps among the checks.
view_page world_view_page(const plan_dry_run& run, const plan_level_files& files, const world_ai_preview& ai);
