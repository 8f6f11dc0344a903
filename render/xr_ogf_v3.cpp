#include "render/xr_ogf_v3.h"

#include <cassert>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_header = {"xr_ogf_v3", 14};

} // namespace

void xr_ogf_v3::load(xr_reader& r)
{
	assert(loaded_chunks_ == 0 && "a model is loaded once");
	raw_chunks_.assign(r.data(), r.data() + r.size());
	if (!read_header(r))
		report_fatal_at(k_unexpected_code_path, k_no_header);
}

void xr_ogf_v3::save(xr_writer& w) const
{
	w.write_raw(raw_chunks_.data(), raw_chunks_.size());
}
