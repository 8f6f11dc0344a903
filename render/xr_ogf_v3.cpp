#include "render/xr_ogf_v3.h"

#include "core/xr_log.h"

void xr_ogf_v3::load(xr_reader&)
{
	xr_fatal(k_unimplemented_code_path);
}

void xr_ogf_v3::save(xr_writer&) const
{
	xr_fatal(k_unimplemented_code_path);
}
