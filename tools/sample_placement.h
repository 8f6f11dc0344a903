#pragma once

#include <cstdint>
#include <string>

#include "core/xr_types.h"
#include "core/xr_writer.h"
#include "tools/sample_rng.h"

// Drawing helpers shared by the builders of the placement files.

// Within +-extent on x and z and 0..extent/10 on y, as the sample collision forms.
inline vec3f sample_position(sample_rng& rng, float extent)
{
	return {rng.uniform(-extent, extent), rng.uniform(0, extent / 10), rng.uniform(-extent, extent)};
}

// Rotation-like elements, a translation at a sample position and 1 in the corner.
inline fmatrix sample_transform(sample_rng& rng, float extent)
{
	fmatrix m;
	for (int i = 0; i < 12; ++i)
		m.m[i] = (i % 4 == 3) ? 0.0f : rng.uniform(-1, 1);
	const vec3f p = sample_position(rng, extent);
	m.m[12] = p.x;
	m.m[13] = p.y;
	m.m[14] = p.z;
	m.m[15] = 1;
	return m;
}

// A folder, a prefix and a drawn number: "ambient\wind_17".
inline std::string sample_name(sample_rng& rng, const char* folder, const char* prefix)
{
	return std::string(folder) + "\\" + prefix + "_" + std::to_string(rng.below(100));
}

inline void write_sample_values(xr_writer& w, sample_rng& rng, int count)
{
	for (int i = 0; i < count; ++i)
		w.write_u32(rng.next());
}
