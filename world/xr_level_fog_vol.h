#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "world/xr_record_list.h"

inline constexpr uint16_t k_fog_vol_version = 3;

// A named fog volume: its transform and the transforms of its parts.
struct fog_volume {
	// An empty name and its line end, the transform and an empty sub-transform count.
	static constexpr size_t min_bytes = 1 + 64 + 4;

	std::string name;
	fmatrix transform;
	std::vector<fmatrix> sub_transforms;

	// The name is a line: exactly one line end (CR LF, LF or CR) follows it.
	void load(xr_reader& r);
	// The name is ended by CR LF.
	void save(xr_writer& w) const;
	void shift(const vec3f& by);
	friend bool operator==(const fog_volume&, const fog_volume&) = default;
};

// level.fog_vol, a flat file: the version (2 or 3), the volume count, the volumes.
class xr_level_fog_vol : public xr_record_list<fog_volume> {
public:
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	uint16_t version = k_fog_vol_version;
};
