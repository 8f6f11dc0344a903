/*
 * Loads and saves the geometry file as a header and three lists of vertex, index and slide-window
 * buffers, each in a chunk of its own that starts with a count. List order is file order in both
 * directions, which keeps every buffer's position stable. The contents of a buffer are left to the
 * buffer's own load and save, called one after another on the same chunk, so each has to consume
 * exactly its own bytes.
 */
#include "render/xr_level_geom.h"

#include <cassert>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The least a buffer of each list can take in the file, to bound the list before it is sized.
constexpr size_t k_min_vbuf_bytes = 8 + 4;
constexpr size_t k_min_ibuf_bytes = 4;
// Four reserved u32 values and the record count.
constexpr size_t k_min_swibuf_bytes = 16 + 4;

} // namespace

void xr_level_geom::load(xr_reader& r)
{
	const uint32_t header_size = r.find_chunk(k_geom_chunk_header);
	// The header fields are read from r itself, where find_chunk left it, so they have to be read
	// before the list loaders look for their own chunks.
	if (header_size == 0)
		xr_fatal(k_unexpected_code_path);
	xr_check(header_size >= 4);
	version = r.read_u16();
	header_extra = r.read_u16();
	load_vbufs(r);
	load_ibufs(r);
	load_swibufs(r);
}

void xr_level_geom::save(xr_writer& w) const
{
	w.open_chunk(k_geom_chunk_header);
	w.write_u16(version);
	w.write_u16(header_extra);
	w.close_chunk();
	save_vbufs(w);
	save_ibufs(w);
	save_swibufs(w);
}

void xr_level_geom::load_vbufs(xr_reader& r)
{
	auto s = r.open_chunk(k_geom_chunk_vbufs);
	xr_check(s);
	const uint32_t count = s->read_u32();
	// The least is 12 bytes, a declaration of just its terminator plus the vertex count.
	s->check_count(count, k_min_vbuf_bytes);
	vbufs.clear();
	vbufs.reserve(count);
	vertex_declaration decl;
	for (uint32_t i = 0; i < count; ++i) {
		auto vb = std::make_unique<xr_vbuf>();
		read_declaration(*s, decl);
		const uint32_t n = s->read_u32();
		// Both calls take the same n vertices from the chunk, so the next declaration is found
		// either way; only the form in memory differs.
		if (keep_stored_vertices)
			vb->load_stored(*s, n, decl);
		else
			vb->load(*s, n, decl);
		vbufs.push_back(std::move(vb));
	}
}

void xr_level_geom::save_vbufs(xr_writer& w) const
{
	w.open_chunk(k_geom_chunk_vbufs);
	w.write_u32(uint32_t(vbufs.size()));
	for (const auto& vb : vbufs) {
		// Sizes are 64 bits wide in memory but the file's count field has 32, so the cast would
		// cut a larger one.
		assert(vb->size() <= UINT32_MAX);
		write_declaration(w, vb->declaration);
		w.write_u32(uint32_t(vb->size()));
		vb->save(w);
	}
	w.close_chunk();
}

void xr_level_geom::load_ibufs(xr_reader& r)
{
	auto s = r.open_chunk(k_geom_chunk_ibufs);
	xr_check(s);
	const uint32_t count = s->read_u32();
	s->check_count(count, k_min_ibuf_bytes);
	ibufs.clear();
	ibufs.reserve(count);
	for (uint32_t i = 0; i < count; ++i) {
		auto ib = std::make_unique<xr_ibuf>();
		const uint32_t n = s->read_u32();
		ib->load(*s, n);
		ibufs.push_back(std::move(ib));
	}
}

void xr_level_geom::save_ibufs(xr_writer& w) const
{
	w.open_chunk(k_geom_chunk_ibufs);
	w.write_u32(uint32_t(ibufs.size()));
	for (const auto& ib : ibufs) {
		assert(ib->size() <= UINT32_MAX);
		w.write_u32(uint32_t(ib->size()));
		ib->save(w);
	}
	w.close_chunk();
}

void xr_level_geom::load_swibufs(xr_reader& r)
{
	auto s = r.open_chunk(k_geom_chunk_swibufs);
	xr_check(s);
	const uint32_t count = s->read_u32();
	s->check_count(count, k_min_swibuf_bytes);
	swibufs.clear();
	swibufs.reserve(count);
	for (uint32_t i = 0; i < count; ++i) {
		auto swi = std::make_unique<xr_swibuf>();
		// The record count comes after the reserved values and is read inside load, so none is
		// read here as for the other two lists.
		swi->load(*s);
		swibufs.push_back(std::move(swi));
	}
}

void xr_level_geom::save_swibufs(xr_writer& w) const
{
	w.open_chunk(k_geom_chunk_swibufs);
	w.write_u32(uint32_t(swibufs.size()));
	for (const auto& swi : swibufs)
		swi->save(w);
	w.close_chunk();
}
