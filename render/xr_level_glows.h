#pragma once

#include <cstdint>
#include <vector>

#include "core/xr_types.h"

class xr_reader;
class xr_writer;

struct xr_glow {
	vec3f position;
	float radius = 0;
	// The slot the merge renumbers; shader_id2 is the one written back.
	uint16_t shader_id = 0;
	uint16_t shader_id2 = 0;
};

// The level's glows, in file order.
class xr_level_glows {
public:
	void load(xr_reader& whole_file, uint32_t version);
	void save(xr_writer& w) const;

	std::vector<xr_glow> glows;
};
