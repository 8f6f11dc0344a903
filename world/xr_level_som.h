#pragma once

#include <cstddef>
#include <cstdint>

#include "world/xr_record_list.h"

// A sound occluder triangle: three corners and two values carried through.
struct som_triangle {
	static constexpr size_t bytes = 44;
	static constexpr size_t min_bytes = bytes;

	vec3f corners[3];
	uint32_t values[2] = {};

	void load(xr_reader& r);
	void save(xr_writer& w) const;
	void shift(const vec3f& by);
	friend bool operator==(const som_triangle&, const som_triangle&) = default;
};

// level.som: a version chunk, then the sound occluder triangles in chunk 1.
class xr_level_som : public xr_record_list<som_triangle> {
public:
	void load(xr_reader& r);
	void save(xr_writer& w) const { save_array_file(w); }
};
