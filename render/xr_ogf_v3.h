#pragma once

#include "render/xr_ogf.h"

// A model in the older format 3. Levels rarely hold one; it cannot be written back, so loading one
// stops the program rather than let the merged level lose the model.
class xr_ogf_v3 : public xr_ogf {
public:
	void load(xr_reader& r) override;
	void save(xr_writer& w) const override;
};
