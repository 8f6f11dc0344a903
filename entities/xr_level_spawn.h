#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entities/xr_entity.h"

class entity_config;
class xr_reader;
class xr_writer;

// level.spawn: one chunk per placed object, ids 0, 1, 2, ... in object order, each holding the
// object's spawn record. Loading stops at the first missing or empty id.
class xr_level_spawn {
public:
	// Objects are made through config, given before loading (without one, none can be made).
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	// The game's class configuration the objects are made by; never stored in the file.
	std::shared_ptr<const entity_config> config;

	// Set by the spawn step for its renumbering; never stored in the file.
	uint32_t breakable_mesh_count = 0;
	uint32_t climable_count = 0;
	std::vector<std::unique_ptr<cse_abstract>> entities;
};
