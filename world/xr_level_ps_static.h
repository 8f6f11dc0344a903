#pragma once

#include <cstdint>
#include <string>

#include "world/xr_record_list.h"

inline constexpr uint32_t k_ps_static_version = 1;
// What a particle of a file without a version chunk carries in place of the stored value.
inline constexpr uint16_t k_particle_no_value = 0xffff;

// A static particle system: a value (stored only by files with a version), its effect's name and
// its transform.
struct static_particle {
	uint16_t value = k_particle_no_value;
	std::string name;
	fmatrix transform;

	void load(xr_reader& r, bool versioned);
	void save(xr_writer& w, bool versioned) const;
	void shift(const vec3f& by) { translate(transform, by); }
	friend bool operator==(const static_particle&, const static_particle&) = default;
};

// level.ps_static: an optional version chunk, then one chunk per particle system.
class xr_level_ps_static : public xr_record_list<static_particle> {
public:
	void load(xr_reader& r);
	void save(xr_writer& w) const { save_versioned(w, version); }

	// 1, or 0 for a file without a version chunk.
	uint32_t version = k_ps_static_version;
};
