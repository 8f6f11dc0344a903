#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/xr_types.h"
#include "inspect/seam_pairs.h"
#include "inspect/view_ground.h"

class xr_level_ai;

struct view_object {
	std::string name;
	// The spawn object's class section, or for a sound its file.
	std::string kind;
	vec3f at;
};

struct view_way {
	std::string name;
	std::vector<vec3f> points;
	std::vector<std::pair<uint16_t, uint16_t>> links;
};

struct view_box {
	std::string label;
	bbox3f box;
};

// One line of the side panel's checks: a failed one jumps to where its first offending record lies.
struct view_check {
	std::string name;
	// "failed", "passed", "skipped" or "note".
	std::string status;
	std::string detail;
	// Which level's records the detail names: 0 the parent's, 1 the child's (as it stood before the
	// merge), -1 the records of the scene's own lists (one level, or a merged one).
	int level = -1;
};

// One level of a world drawn on one page: its nodes are ai's from first_node to the next level's.
struct view_level {
	std::string name;
	uint32_t first_node = 0;
};

// Everything one page shows, in world coordinates (a child not yet merged already moved).
struct view_scene {
	std::string title;
	// The AI map, merged when two levels are shown: its first parent_nodes nodes are the parent's.
	const xr_level_ai* ai = nullptr;
	uint32_t parent_nodes = 0;
	bool two_levels = false;
	std::vector<seam_pair> seam;
	// A world of many levels, in merge order, each drawn in a hue of its own; empty for one level
	// or a parent and its child.
	std::vector<view_level> levels;
	view_ground_input ground[2];
	std::vector<bbox3f> visuals;
	std::vector<view_object> objects;
	// Where a child's own visuals and objects begin in the lists, for its checks' records.
	size_t child_visuals_from = 0;
	size_t child_objects_from = 0;
	std::vector<vec3f> lights;
	std::vector<view_object> sounds;
	std::vector<view_way> ways;
	std::vector<view_box> boxes;
	std::vector<std::string> summary;
	std::vector<view_check> checks;
};

// What the page holds, as the command reports it.
struct view_page_counts {
	size_t nodes = 0;
	size_t stitch_links = 0;
	size_t objects = 0;
	size_t overlap_cells = 0;
};

struct view_page {
	std::string html;
	view_page_counts counts;
	// Where the first overlapping ground cell lies, when any does.
	std::optional<vec3f> first_overlap;
};

// The page's HTML: the embedded page around the scene's data, arrays as base64 typed arrays.
view_page render_view_page(const view_scene& scene);

// The record a check's detail names first ("node 12 ...", "face 3 ...", "visual 7 ...",
// "object 2 ...", "entry 5 ..."), placed in the scene; none when it names none. level as in view_check.
std::optional<vec3f> check_location(const view_scene& scene, const std::string& detail, int level);

// "view written to F (0.4 MB): 1040 nodes, 16 stitch links, 25 objects, 0 overlap cells".
std::string view_written_text(const std::string& file, const view_page& page);
