#include "terrastitch/preflight.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "merge/merge_level_spawn.h"
#include "merge/merge_steps.h"
#include "terrastitch/output_folder.h"
#include "merge/texture_copier.h"

namespace {

struct level_folder {
	const char* level; // "parent" or "child"
	const char* alias;
	std::string_view name;
};

// A required file, with the levels it is read from; the pre-pass's is missed with a message of its own.
struct required_file {
	const char* file_name;
	bool parent;
	bool child;
	bool pre_pass;
};

// Required files in the order the run reads them: the geometry the pre-pass reads, the other files
// whose step stops without them, then level.ltx, which the collision step reads from the parent.
std::vector<required_file> required_files()
{
	std::vector<required_file> files;
	for (const bool pre_pass : {true, false}) {
		for (const merge_step_entry& step : merge_steps()) {
			if (step.rule == missing_file::stops && read_by_pre_pass(step) == pre_pass)
				files.push_back({step.file_name, true, true, pre_pass});
		}
	}
	files.push_back({"level.ltx", true, false, false});
	return files;
}

constexpr const char* k_trio[] = {"level.ai", "level.gct", "level.graph"};

// The copies rename a level's LOD and detail textures of generic names (up to 13 bytes) after the
// level: "<texture>_<level>.dds", and "<texture>_<level>_nm.dds" for a LOD texture's normal map.
constexpr std::string_view k_longest_renamed_tail = "_nm.dds";
constexpr size_t k_renamed_bytes_beyond_level_name = k_generic_texture_name_limit + 1 + k_longest_renamed_tail.size();
constexpr size_t k_max_level_name = xr_platform::k_max_name - k_renamed_bytes_beyond_level_name;

// A name the renamed textures could not carry, found before anything is written rather than at the
// first texture past the limit.
bool level_names_fit(const level_folder (&levels)[2])
{
	bool fit = true;
	for (const level_folder& level : levels) {
		if (level.name.size() <= k_max_level_name)
			continue;
		log_msg("%s level \"%.*s\": the name has %zu bytes; the merge renames the level's textures "
			"\"<texture>_<level>_nm.dds\", up to %zu bytes longer than the name, and an entry name holds at most %zu "
			"bytes: a level name may have at most %zu bytes", level.level, int(level.name.size()), level.name.data(),
			level.name.size(), k_renamed_bytes_beyond_level_name, xr_platform::k_max_name, k_max_level_name);
		fit = false;
	}
	return fit;
}

// What the merged file would lack when only one level has it, next to the file it must match.
std::string out_of_step(std::string_view missing, std::string_view other, const char* lacking_level,
	const char* having_level)
{
	const std::string lacking = lacking_level;
	const std::string having = having_level;
	const std::string merged_other = "the merged " + std::string(other);
	if (missing == "level.ai")
		return merged_other + " would refer to the " + lacking + "'s AI nodes, which the merged level.ai would not hold";
	if (missing == "level.gct")
		return "the merged level.gct would have entries for the " + having + "'s nodes only, while " + merged_other +
			" holds both levels'";
	if (other == "level.gct")
		return merged_other + " would refer to the " + lacking + "'s graph vertices, which the merged level.graph " +
			"would not hold";
	return "the merged level.graph would cover the " + having + "'s part of " + merged_other + " only";
}

// When both levels have navigation files, each of the three must be in both or in neither:
// the merged cross table counts the merged map's nodes and the merged graph's vertices.
bool navigation_in_step(const xr_file_system& fs, const level_folder (&levels)[2])
{
	bool has[2][3];
	bool any[2] = {false, false};
	for (int l = 0; l < 2; ++l) {
		for (int f = 0; f < 3; ++f) {
			has[l][f] = fs.regular_file_present(levels[l].alias, k_trio[f]);
			any[l] = any[l] || has[l][f];
		}
	}
	// A level without any of them leaves the other's as they are.
	if (!any[0] || !any[1])
		return true;
	bool in_step = true;
	for (int f = 0; f < 3; ++f) {
		if (has[0][f] == has[1][f])
			continue;
		const int lacking = has[0][f] ? 1 : 0;
		// The file the missing one must match: the cross table where the level has one.
		const int other = f != 1 && has[lacking][1] ? 1 : f != 0 && has[lacking][0] ? 0 : 2;
		log_msg("refusing to merge the navigation files: the %s has %s but no %s (tried %s); %s", levels[lacking].level,
			k_trio[other], k_trio[f], xr_platform::native_path(fs.path_in(levels[lacking].alias, k_trio[f])).c_str(),
			out_of_step(k_trio[f], k_trio[other], levels[lacking].level, levels[1 - lacking].level).c_str());
		in_step = false;
	}
	return in_step;
}

// Letters to change, add, remove or swap with a neighbour to turn a into b, ignoring ASCII case.
size_t edit_distance(std::string_view a, std::string_view b)
{
	auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
	std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
	for (size_t i = 0; i <= a.size(); ++i)
		d[i][0] = i;
	for (size_t j = 0; j <= b.size(); ++j)
		d[0][j] = j;
	for (size_t i = 1; i <= a.size(); ++i) {
		for (size_t j = 1; j <= b.size(); ++j) {
			const bool same = fold(a[i - 1]) == fold(b[j - 1]);
			d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
			if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
				d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
		}
	}
	return d[a.size()][b.size()];
}

} // namespace

std::string closest_level_folders(const xr_file_system& fs, std::string_view level_name)
{
	std::vector<std::string> names;
	if (!xr_platform::list_folder(fs.path_in("$game_levels$"), names))
		return {};
	const size_t allowed = std::max<size_t>(1, (level_name.size() + 2) / 4);
	std::vector<std::pair<size_t, std::string>> close;
	for (std::string& name : names) {
		xr_platform::file_attributes attributes;
		const size_t distance = edit_distance(level_name, name);
		if (distance <= allowed && xr_platform::get_attributes(fs.path_in("$game_levels$", name), attributes) &&
			attributes.folder && !name.ends_with(k_staging_suffix) && !name.ends_with(k_previous_suffix))
			close.emplace_back(distance, std::move(name));
	}
	if (close.empty())
		return {};
	std::sort(close.begin(), close.end());
	constexpr size_t k_named = 3;
	std::string text = "; the closest level folders: ";
	for (size_t i = 0; i < std::min(close.size(), k_named); ++i)
		text += (i ? ", \"" : "\"") + close[i].second + "\"";
	return text;
}

namespace {

// For a level name that names no folder: why, if it looks like a slip, and the level folders whose
// names come closest (a few letters off).
std::string what_was_meant(const xr_file_system& fs, const level_folder& level)
{
	if (level.name.starts_with('-'))
		return std::string("; it begins with '-', so the value of -") + level.level + " looks missing (-" +
			level.level + " <level_name>)";
	return closest_level_folders(fs, level.name);
}

} // namespace

preflight_result check_before_writing(const xr_file_system& fs, const preflight_input& input)
{
	const level_folder levels[2] = {
		{"parent", "$parent_level$", input.parent_name},
		{"child", "$child_level$", input.child_name},
	};
	bool folder_found[2];
	for (int l = 0; l < 2; ++l) {
		folder_found[l] = fs.folder_exists(levels[l].alias);
		if (!folder_found[l])
			log_msg("%s level \"%.*s\": no level folder %s%s", levels[l].level, int(levels[l].name.size()),
				levels[l].name.data(), xr_platform::native_path(fs.path_in(levels[l].alias)).c_str(),
				what_was_meant(fs, levels[l]).c_str());
	}

	// The first missing file in reading order decides how the run stops, as it would have there.
	const std::vector<required_file> required = required_files();
	const required_file* first_missing = nullptr;
	const char* first_missing_level = nullptr;
	for (const required_file& file : required) {
		for (int l = 0; l < 2; ++l) {
			if (!(l == 0 ? file.parent : file.child) || fs.regular_file_present(levels[l].alias, file.file_name))
				continue;
			if (folder_found[l])
				log_msg("%s level \"%.*s\": no %s (tried %s)", levels[l].level, int(levels[l].name.size()),
					levels[l].name.data(), file.file_name,
					xr_platform::native_path(fs.path_in(levels[l].alias, file.file_name)).c_str());
			if (!first_missing) {
				first_missing = &file;
				first_missing_level = levels[l].level;
			}
		}
	}
	const bool material_missing = input.remove_fake && !fs.regular_file_present("$game_data$", "gamemtl.xr");
	if (material_missing)
		log_msg("game data: no gamemtl.xr for -remove_fake (tried %s)",
			xr_platform::native_path(fs.path_in("$game_data$", "gamemtl.xr")).c_str());

	if (first_missing && first_missing->pre_pass) {
		log_msg("can't find geometry buffers!");
		return {1};
	}
	if (first_missing)
		stop_run("can't load %s for %s location", first_missing->file_name, first_missing_level);
	if (material_missing)
		stop_run("can't load gamemtl.xr");
	if (!navigation_in_step(fs, levels) || !level_names_fit(levels))
		return {1};

	preflight_result passed;
	const std::string unclassed = unclassed_spawn_warning(fs, "$child_level$");
	if (!unclassed.empty()) {
		log_msg("warning: %s", unclassed.c_str());
		++passed.warnings;
	}
	return passed;
}
