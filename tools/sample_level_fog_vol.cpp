/*
 * Writes a flat file without chunks: version and volume count, then each volume's name, transform
 * and counted sub-transforms.
 */
#include "tools/sample_level_fog_vol.h"

#include <cstring>
#include <string>

#include "tools/sample_placement.h"

void write_sample_level_fog_vol(xr_writer& w, sample_rng& rng, const sample_level_fog_vol_shape& shape)
{
	w.write_u16(shape.version);
	w.write_u32(shape.volumes);
	for (uint32_t k = 0; k < shape.volumes; ++k) {
		const std::string name = "fog_" + std::to_string(k);
		// Raw bytes without a closing zero; line_end alone ends the name.
		w.write_raw(name.data(), name.size());
		w.write_raw(shape.line_end, std::strlen(shape.line_end));
		w.write_fmatrix(sample_transform(rng, shape.extent));
		// The + 1 makes the maximum itself reachable.
		const uint32_t subs = rng.below(shape.max_sub_transforms + 1);
		w.write_u32(subs);
		for (uint32_t i = 0; i < subs; ++i)
			w.write_fmatrix(sample_transform(rng, shape.extent));
	}
}
