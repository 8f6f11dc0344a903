#pragma once

#include <cstdint>
#include <vector>

#include "render/xr_ogf.h"

// A model in the older format 3. Only its header is decoded, for the bounds a level's sectors are
// measured by; its chunks are kept as read and written back unchanged, so it cannot be renumbered.
class xr_ogf_v3 : public xr_ogf {
public:
	void load(xr_reader& r) override;
	void save(xr_writer& w) const override;

	// The model's chunks, as the visual's sub-chunk held them.

private:
	std::vector<uint8_t> raw_chunks_;
};
