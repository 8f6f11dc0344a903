#pragma once

#include <cstdint>

#include "world/xr_record_list.h"

inline constexpr uint32_t k_env_mod_version = 23;
// What a modifier of a file without a version chunk carries in place of the stored value.
inline constexpr uint16_t k_env_modifier_no_value = 0xffff;

// An environment modifier: its position, sixteen values carried through and a value stored only by
// files with a version.
struct env_modifier {
	vec3f position;
	uint32_t values[16] = {};
	uint16_t value = k_env_modifier_no_value;

	void load(xr_reader& r, bool versioned);
	void save(xr_writer& w, bool versioned) const;
	void shift(const vec3f& by) { position += by; }
	friend bool operator==(const env_modifier&, const env_modifier&) = default;
};

// level.env_mod: an optional version chunk, then one chunk per modifier.
class xr_level_env_mod : public xr_record_list<env_modifier> {
public:
	void load(xr_reader& r);
	void save(xr_writer& w) const { save_versioned(w, version); }

	// 23, or 0 for a file without a version chunk.
	uint32_t version = k_env_mod_version;
};
