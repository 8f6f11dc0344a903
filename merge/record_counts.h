#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The number of records of one kind a level file holds. The kind is a word of the manifest
// ("visuals", "nodes", "objects").
struct record_count {
	const char* kind;
	uint64_t count;
};

class xr_level;
class xr_level_geom;
class xr_level_cform;
class xr_build_lights;
class xr_level_ai;
class xr_level_gct;
class xr_level_graph;
class xr_level_game;
class xr_level_details;
class xr_level_env_mod;
class xr_level_fog_vol;
class xr_level_hom;
class xr_level_som;
class xr_level_ps_static;
class xr_level_snd_static;
class xr_level_snd_env;
class xr_level_spawn;
class xr_level_wallmarks;

// The records of each level file, kind by kind in file order; found by argument lookup from the
// step frame (step_object_of<T>::count_records).
std::vector<record_count> record_counts(const xr_level& level);
std::vector<record_count> record_counts(const xr_level_geom& geom);
std::vector<record_count> record_counts(const xr_level_cform& cform);
std::vector<record_count> record_counts(const xr_build_lights& lights);
std::vector<record_count> record_counts(const xr_level_ai& ai);
std::vector<record_count> record_counts(const xr_level_gct& gct);
std::vector<record_count> record_counts(const xr_level_graph& graph);
std::vector<record_count> record_counts(const xr_level_game& game);
std::vector<record_count> record_counts(const xr_level_details& details);
std::vector<record_count> record_counts(const xr_level_env_mod& list);
std::vector<record_count> record_counts(const xr_level_fog_vol& list);
std::vector<record_count> record_counts(const xr_level_hom& list);
std::vector<record_count> record_counts(const xr_level_som& list);
std::vector<record_count> record_counts(const xr_level_ps_static& list);
std::vector<record_count> record_counts(const xr_level_snd_static& list);
std::vector<record_count> record_counts(const xr_level_snd_env& env);
std::vector<record_count> record_counts(const xr_level_spawn& spawn);
std::vector<record_count> record_counts(const xr_level_wallmarks& list);

// One record of a kind, as a message names it: "object", "vertex buffer"; the kind itself when
// it is not one of the above.
std::string_view record_noun(std::string_view kind);
