#pragma once

#include <cstdint>
#include <string>

#include "world/xr_record_list.h"

// A static sound source: what it plays, where, and eight values carried through.
struct static_sound {
	std::string name;
	vec3f position;
	uint32_t values[8] = {};

	// Reads the sound's chunk: its data lies in the first inner chunk 0.
	void load(xr_reader& r);
	void save(xr_writer& w) const;
	void shift(const vec3f& by) { position += by; }
	friend bool operator==(const static_sound&, const static_sound&) = default;
};

// level.snd_static: one chunk per sound, numbered from 0.
class xr_level_snd_static : public xr_record_list<static_sound> {
public:
	void load(xr_reader& r) { load_numbered(r, 0); }
	void save(xr_writer& w) const { save_numbered(w, 0); }
};
