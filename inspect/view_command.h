#pragma once

#include <string>
#include <vector>

#include "core/xr_types.h"

struct ai_join;

// view LEVEL [--parent PARENT] -o FILE.html: the level (a merged one with its parent, the two
// inputs told apart) as one self-contained page; the exit status is the checks'.
int run_view(int argc, const char* const* argv);

inline constexpr const char* k_view_usage = "       terrastitch-inspect view LEVEL [--parent PARENT] -o FILE.html\n";

// preview's page of a join not yet made: the parent's and the child's folders behind
// k_parent_alias and k_child_alias, the child placed by the shift, the preview's own warnings and
// notes first among the checks. Returns the line that says what was written.
std::string write_preview_view(const std::string& path, const ai_join& join, const vec3f& shift,
	const std::string& title, const std::vector<std::string>& warnings, const std::vector<std::string>& notes);
