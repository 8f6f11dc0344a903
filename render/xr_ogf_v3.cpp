#include "render/xr_ogf_v3.h"

#include <cassert>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

void xr_ogf_v3::load(xr_reader& r)
{
	assert(loaded_chunks_ == 0 && "a model is loaded once");
	raw_chunks_.assign(r.data(), r.data() + r.size());
	// Looked up, not opened: a compressed header is an error, not something to unpack.
	uint32_t size = r.find_chunk(ogf_chunk_header);
	if (size == 0)
		xr_fatal(k_unexpected_code_path);
	xr_reader h(r.read_span(size), size);
	loaded_chunks_ |= 1u << ogf_chunk_header;
	format_version_ = h.read_u8();
	type_ = h.read_u8();
	shader_id_ = h.read_u16();
	bbox_ = h.read_bbox3f();
	bsphere_ = h.read_sphere3f();
}

void xr_ogf_v3::save(xr_writer& w) const
{
	w.write_raw(raw_chunks_.data(), raw_chunks_.size());
}
