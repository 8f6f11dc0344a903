#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entities/xr_ai_way.h"
#include "entities/xr_level_spawn.h"
#include "render/xr_level.h"
#include "render/xr_level_geom.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_cform.h"
#include "world/xr_level_details.h"
#include "world/xr_level_gct.h"
#include "world/xr_level_graph.h"
#include "world/xr_level_snd_static.h"

// What the inspector keeps of a file it reads only to count: its version and its record counts.
struct listed_file {
	std::string name;
	std::optional<uint32_t> version;
	std::vector<std::pair<std::string, uint64_t>> counts;
	// Set for a file read as text, not counted.
	bool text = false;
};

// A level file that is there but cannot be opened, or a level folder that is not there.
class inspect_error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

// The files of one level folder that the inspector reads, each loaded by its format class; a file
// that is not in the folder stays null.
struct level_files {
	// The file-system alias of the folder; resources named by the files are looked up under it.
	std::string alias;
	std::unique_ptr<xr_level> level;
	std::unique_ptr<xr_level_geom> geom;
	std::unique_ptr<xr_level_geom> geomx;
	std::unique_ptr<xr_level_cform> cform;
	// The collision form is always held in the newest layout; this is the file's own version.
	uint32_t cform_version = 0;
	std::unique_ptr<xr_level_ai> ai;
	std::unique_ptr<xr_level_graph> graph;
	std::unique_ptr<xr_level_gct> gct;
	std::unique_ptr<xr_level_details> details;
	std::unique_ptr<xr_level_spawn> spawn;
	// The game's class configuration was found, so the spawn file's objects could be classed.
	bool class_config = false;
	// The other level files in the folder, counted only.
	std::vector<listed_file> other_files;

	// A file (alias-relative name, backslashes as separators) in the folder.
	bool exists(std::string_view file_name) const;
	// Whether the named level file was loaded.
	bool loaded(std::string_view file_name) const;
};

// Loads every level file of the folder behind the alias. A file that exists but cannot be opened
// throws inspect_error; damaged data ends in report_fatal, with file_being_read() naming the file.
level_files load_level_files(const std::string& alias);

// Only the AI map of a folder (a merge's parent); none when it has none.
std::unique_ptr<xr_level_ai> load_level_ai(const std::string& alias);
// The collision form, with the file's own version (it is held in the newest layout); none without
// the file.
std::unique_ptr<xr_level_cform> load_level_cform(const std::string& alias, uint32_t& version);
// Only the bounding box of the collision form, from the file's header; none without the file.
std::optional<bbox3f> load_level_cform_box(const std::string& alias);
// Only the level main file; none when the folder has none.
std::unique_ptr<xr_level> load_level_main(const std::string& alias);
// Only the vertex count of the collision form, from the file's header; none without the file.
std::optional<uint32_t> load_level_cform_vertices(const std::string& alias);
// The files the view page draws that the report only counts; none when the folder lacks them.
std::unique_ptr<xr_build_lights> load_build_lights(const std::string& alias);
std::unique_ptr<xr_level_game> load_level_game(const std::string& alias);
std::unique_ptr<xr_level_snd_static> load_level_snd_static(const std::string& alias);

// The file (folder and name) a loader is working on, or empty between files.
const std::string& file_being_read();

// True when $game_config$ + "system.ltx" is there for the entity factory.
bool has_class_config();
