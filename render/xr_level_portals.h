#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/xr_types.h"

class xr_reader;
class xr_writer;

inline constexpr size_t k_portal_max_vertices = 6;

struct xr_portal {
	uint16_t first_sector = 0;
	uint16_t second_sector = 0;
	// Only the first vertex_count corners are meaningful; the rest are carried through.
	std::array<vec3f, k_portal_max_vertices> vertices;
	uint32_t vertex_count = 0;
};

// The level's portals; a portal's position in the list is its portal index.
class xr_level_portals {
public:
	void load(xr_reader& whole_file, uint32_t version);
	void save(xr_writer& w) const;

	std::vector<xr_portal> portals;
};
