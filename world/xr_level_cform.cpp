/*
 * Defines the level mesh's virtual destructor out of line, in one place.
 */
#include "world/xr_level_cform.h"

xr_level_cform::~xr_level_cform() = default;
