#pragma once

#include <cstdint>
#include <vector>

#include "core/xr_types.h"

class xr_reader;
class xr_writer;

struct xr_light_color {
	float r = 0, g = 0, b = 0, a = 0;
};

// The renderer's light description, 104 bytes in the file.
struct xr_d3d_light {
	uint32_t type = 0;
	xr_light_color diffuse;
	xr_light_color specular;
	xr_light_color ambient;
	vec3f position;
	vec3f direction;
	float range = 0;
	float falloff = 0;
	float attenuation0 = 0;
	float attenuation1 = 0;
	float attenuation2 = 0;
	float theta = 0;
	float phi = 0;
};

struct xr_light {
	uint32_t group = 0;
	xr_d3d_light light;
};

// The level's static lights, in file order.
class xr_level_lights {
public:
	void load(xr_reader& whole_file, uint32_t version);
	void save(xr_writer& w) const;

	std::vector<xr_light> lights;
};
