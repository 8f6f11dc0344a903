#pragma once

#include <cstdint>
#include <vector>

class xr_reader;
class xr_writer;

struct xr_sector {
	uint32_t root = 0;
	std::vector<uint16_t> portal_ids;
};

// The level's sectors; a sector's position in the list is its sector index.
class xr_level_sectors {
public:
	void load(xr_reader& whole_file, uint32_t version);
	void save(xr_writer& w) const;

	std::vector<xr_sector> sectors;
};
