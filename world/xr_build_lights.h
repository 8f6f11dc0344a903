#pragma once

#include <cstddef>
#include <cstdint>

#include "world/xr_record_list.h"

inline constexpr uint32_t k_narrow_light_bytes = 100;
inline constexpr uint32_t k_wide_light_bytes = 104;

// A light of the level build: its position and the values around it, carried through. The last
// value is stored only by files of the wide form; it is 0 when read from a narrow one.
struct build_light {
	static constexpr size_t min_bytes = k_narrow_light_bytes;

	uint16_t head[2] = {};
	uint32_t leading[3] = {};
	vec3f position;
	uint32_t trailing[18] = {};
	uint32_t wide_value = 0;

	void load(xr_reader& r, bool wide);
	void save(xr_writer& w, bool wide) const;
	void shift(const vec3f& by) { position += by; }
	friend bool operator==(const build_light&, const build_light&) = default;
};

// build.lights: three lists of lights in chunks 0, 1 and 2, all in one record size that the
// chunk sizes tell.
class xr_build_lights {
public:
	// When every chunk holds a whole number of records of both sizes (all empty, say), the size
	// cannot be told: a message, and nothing is loaded.
	void load(xr_reader& r);
	// In the file's record size; the wide one when it is not known.
	void save(xr_writer& w) const;

	bool wide() const { return record_size != k_narrow_light_bytes; }

	// 100 or 104; 0 when the file did not tell.
	uint32_t record_size = 0;
	xr_record_list<build_light> lists[3];
};
