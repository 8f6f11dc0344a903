#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_types.h"

class xr_level_spawn;

// Sample spawn records of the entity classes, encoded here field by field from the record layouts and
// independently of the entity classes, so tests can hold what the classes read and write against them.
// Every stored value is drawn from the seed; values that the writers replace by fixed ones (discarded
// fields, fixed script data) hold those fixed values, so every sample reads and writes back unchanged.

// Versions of the game releases whose layouts the writers produce; a sample can be made at each of them
// for every class that the release can write (see sample_entity_versions).
inline constexpr uint16_t k_sample_release_versions[] = {101, 118, 122, 123, 124, 128};

// The script version the samples of a version carry: high enough for every script field of that release.
uint16_t sample_script_version(uint16_t version);

// The class state of a registered class (by class name, "se_stalker") at one of the release versions:
// the bytes that follow the state size in a record. Empty for a class name that is not known here.
std::vector<uint8_t> make_sample_entity_state(std::string_view class_name, uint16_t version, uint32_t seed);

// The release versions at which the class can be written back, newest last.
std::vector<uint16_t> sample_entity_versions(std::string_view class_name);

// Every class name known here: all registered entity classes.
std::vector<std::string_view> sample_entity_class_names();

struct sample_entity_record {
	std::string class_name;
	// A class text that creates the class ("AI_STL_S") and the sample section ("sample_se_stalker").
	std::string class_id;
	std::string section;
	std::string name;
	uint16_t version = 128;
	uint16_t script_version = 0;
	vec3f position;
	vec3f angle;
	std::vector<uint8_t> state;
};

struct sample_entity_options {
	uint32_t seed = 1;
	// Positions lie in [0, extent) along x and z and in [0, 10) along y.
	float extent = 100.0f;
	// Records of each class at its newest version.
	uint32_t per_class = 1;
	// Adds one record of each class at each older release version it can be written in.
	bool older_layouts = true;
	// Classes whose samples come from the world-object builder are left out when false.
	bool world_objects = false;
};

// Records of every item, creature, zone and script-level class (and, on request, of the world-object
// classes), each under the section "sample_" + its class name; none of these is a section whose object
// names the spawn merge renumbers.
std::vector<sample_entity_record> make_sample_entity_records(const sample_entity_options& options);

// "[section]\r\nclass = <id>\r\n" for the section of every class the options include: the lines to add
// to the sample system.ltx (the seed and counts do not change them).
std::string make_sample_entity_config(const sample_entity_options& options);

// One whole spawn record: the header of the record's version, the state size and the state.
std::vector<uint8_t> make_sample_spawn_record(const sample_entity_record& record);

// Reads each record into an object of its class and appends it to the spawn file.
void append_sample_entity_records(xr_level_spawn& spawn, const std::vector<sample_entity_record>& records);
