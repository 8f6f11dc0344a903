#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/xr_ogf.h"

class xr_reader;
class xr_writer;

// The level's visuals; a model's position in the list is its visual index.
class xr_level_visuals {
public:
	void load(xr_reader& whole_level_file, uint32_t version);
	void save(xr_writer& w) const;

	std::vector<std::unique_ptr<xr_ogf>> models;
};
