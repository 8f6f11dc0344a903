#include "render/xr_ogf.h"

#include "core/xr_reader.h"

bool xr_ogf::read_header(xr_reader& r)
{
	// Looked up, not opened: a compressed header is an error, not something to unpack.
	uint32_t size = r.find_chunk(ogf_chunk_header);
	if (size == 0)
		return false;
	xr_reader h(r.read_span(size), size);
	loaded_chunks_ |= 1u << ogf_chunk_header;
	format_version_ = h.read_u8();
	type_ = h.read_u8();
	shader_id_ = h.read_u16();
	bbox_ = h.read_bbox3f();
	bsphere_ = h.read_sphere3f();
	return true;
}
