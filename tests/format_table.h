/*
 * Hides each format class behind two plain function pointers, so code holding just a file name and
 * its bytes can run the right loader. format_of fills an entry by instantiating both function
 * templates for one class. Both take the same path: a reader over a copy of the bytes, a new
 * object, prepare_test_load, then load; the second goes on to save into memory and returns the
 * result. Calls share no object, reader or writer.
 */
#pragma once

// Every level file the merge reads, by name, with its format class: the one table the damage
// catalogue and the round-trip suite run over.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_ai_way.h"
#include "entities/xr_level_spawn.h"
#include "render/xr_level.h"
#include "render/xr_level_geom.h"
#include "tests/test_support.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_cform.h"
#include "world/xr_level_details.h"
#include "world/xr_level_env_mod.h"
#include "world/xr_level_fog_vol.h"
#include "world/xr_level_gct.h"
#include "world/xr_level_graph.h"
#include "world/xr_level_hom.h"
#include "world/xr_level_ps_static.h"
#include "world/xr_level_snd_env.h"
#include "world/xr_level_snd_static.h"
#include "world/xr_level_som.h"
#include "world/xr_level_wallmarks.h"

struct format_entry {
	// Loads the bytes (a fatal report for a bad file).
	void (*load)(const std::vector<uint8_t>& file);
	// Loads the bytes and saves what was loaded.
	std::vector<uint8_t> (*load_and_save)(const std::vector<uint8_t>& file);
};

template <class T> void load_format(const std::vector<uint8_t>& file)
{
	// The reader gets its own copy, so the caller's bytes stay as they were for a later
	// comparison.
	xr_temp_reader r{std::vector<uint8_t>(file)};
	T object;
	// Must come before load, and in both functions alike, so that a file is read under the same
	// conditions whichever pointer is used.
	prepare_test_load(object);
	object.load(r);
}

template <class T> std::vector<uint8_t> load_and_save_format(const std::vector<uint8_t>& file)
{
	xr_temp_reader r{std::vector<uint8_t>(file)};
	T object;
	prepare_test_load(object);
	object.load(r);
	xr_memory_writer w;
	object.save(w);
	// Returned by value, as the writer and its buffer end with this function.
	return w.buffer();
}

template <class T> constexpr format_entry format_of() { return {load_format<T>, load_and_save_format<T>}; }

inline const std::map<std::string, format_entry> k_formats = {
	{"level", format_of<xr_level>()}, {"level.geom", format_of<xr_level_geom>()},
	{"level.geomx", format_of<xr_level_geom>()}, {"level.cform", format_of<xr_level_cform>()},
	{"level.ai", format_of<xr_level_ai>()}, {"level.graph", format_of<xr_level_graph>()},
	{"level.gct", format_of<xr_level_gct>()}, {"level.details", format_of<xr_level_details>()},
	{"level.game", format_of<xr_level_game>()}, {"level.spawn", format_of<xr_level_spawn>()},
	{"level.snd_static", format_of<xr_level_snd_static>()}, {"level.ps_static", format_of<xr_level_ps_static>()},
	{"level.snd_env", format_of<xr_level_snd_env>()}, {"level.env_mod", format_of<xr_level_env_mod>()},
	{"level.fog_vol", format_of<xr_level_fog_vol>()}, {"level.hom", format_of<xr_level_hom>()},
	{"level.som", format_of<xr_level_som>()}, {"build.lights", format_of<xr_build_lights>()},
	{"level.wallmarks", format_of<xr_level_wallmarks>()}};
