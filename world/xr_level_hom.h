#pragma once

#include <cstddef>
#include <cstdint>

#include "world/xr_record_list.h"

// An occluder triangle: three corners and a value carried through.
struct hom_triangle {
	static constexpr size_t bytes = 40;
	static constexpr size_t min_bytes = bytes;

	vec3f corners[3];
	uint32_t value = 0;

	void load(xr_reader& r);
	void save(xr_writer& w) const;
	void shift(const vec3f& by);
	friend bool operator==(const hom_triangle&, const hom_triangle&) = default;
};

// level.hom: a version chunk, then the occluder triangles in chunk 1.
class xr_level_hom : public xr_record_list<hom_triangle> {
public:
	void load(xr_reader& r);
	void save(xr_writer& w) const { save_array_file(w); }
};
