/*
 * Derives a type without state of its own from the collision mesh, with the moves defaulted
 * because the declared destructor suppresses the implicit ones.
 */
#pragma once

#include "world/xr_cform.h"

// level.cform: the level's collision mesh.
class xr_level_cform : public xr_cform {
public:
	xr_level_cform() = default;
	xr_level_cform(xr_level_cform&&) = default;
	xr_level_cform& operator=(xr_level_cform&&) = default;
	~xr_level_cform() override;
};
