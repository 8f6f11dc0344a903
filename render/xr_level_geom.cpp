#include "render/xr_level_geom.h"

#include <cassert>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_header = {"xr_level_geom", 22};
constexpr fatal_site k_header_too_short = {"xr_level_geom", 23};

// The least a buffer of each list can take in the file, to bound the list before it is sized.
constexpr size_t k_min_vbuf_bytes = 8 + 4;
constexpr size_t k_min_ibuf_bytes = 4;
// Four reserved u32 values and the record count.
constexpr size_t k_min_swibuf_bytes = 16 + 4;

} // namespace

void xr_level_geom::load(xr_reader& r)
{
	const uint32_t header_size = r.find_chunk(k_geom_chunk_header);
	if (header_size == 0)
		report_fatal_at(k_unexpected_code_path, k_no_header);
	check_at(header_size >= 4, k_header_too_short);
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

namespace {

// A list chunk: a u32 count, then the buffers, each load_one(chunk, buffer); the count is checked
// against the least a buffer takes before the list is sized. A missing chunk fails at the line it is
// known by.
template <class Buffer, class Load_one>
void load_buffer_list(xr_reader& r, uint32_t chunk_id, size_t min_bytes, unsigned missing_line,
	std::vector<std::unique_ptr<Buffer>>& list, Load_one load_one)
{
	auto s = r.open_chunk(chunk_id);
	check_at(s.has_value(), {"xr_level_geom", missing_line});
	const uint32_t count = s->read_u32();
	s->check_count(count, min_bytes);
	list.clear();
	list.reserve(count);
	for (uint32_t i = 0; i < count; ++i) {
		auto buffer = std::make_unique<Buffer>();
		load_one(*s, *buffer);
		list.push_back(std::move(buffer));
	}
}

// The mirror of load_buffer_list: the count, then save_one(w, buffer) for each.
template <class Buffer, class Save_one>
void save_buffer_list(xr_writer& w, uint32_t chunk_id, const std::vector<std::unique_ptr<Buffer>>& list, Save_one save_one)
{
	w.open_chunk(chunk_id);
	w.write_u32(uint32_t(list.size()));
	for (const auto& buffer : list)
		save_one(w, *buffer);
	w.close_chunk();
}

} // namespace

void xr_level_geom::load_vbufs(xr_reader& r)
{
	vertex_declaration decl;
	load_buffer_list(r, k_geom_chunk_vbufs, k_min_vbuf_bytes, 45, vbufs, [this, &decl](xr_reader& s, xr_level_vbuf& vb) {
		read_declaration(s, decl);
		const uint32_t n = s.read_u32();
		if (keep_stored_vertices)
			vb.emplace<xr_stored_vertices>().load(s, n, decl);
		else
			vb.emplace<xr_vbuf>().load(s, n, decl);
	});
}

void xr_level_geom::save_vbufs(xr_writer& w) const
{
	save_buffer_list(w, k_geom_chunk_vbufs, vbufs, [](xr_writer& out, const xr_level_vbuf& vb) {
		assert(vb.size() <= UINT32_MAX);
		write_declaration(out, vb.declaration());
		out.write_u32(uint32_t(vb.size()));
		vb.save(out);
	});
}

void xr_level_geom::load_ibufs(xr_reader& r)
{
	load_buffer_list(r, k_geom_chunk_ibufs, k_min_ibuf_bytes, 79, ibufs, [](xr_reader& s, xr_ibuf& ib) {
		const uint32_t n = s.read_u32();
		ib.load(s, n);
	});
}

void xr_level_geom::save_ibufs(xr_writer& w) const
{
	save_buffer_list(w, k_geom_chunk_ibufs, ibufs, [](xr_writer& out, const xr_ibuf& ib) {
		assert(ib.size() <= UINT32_MAX);
		out.write_u32(uint32_t(ib.size()));
		ib.save(out);
	});
}

void xr_level_geom::load_swibufs(xr_reader& r)
{
	load_buffer_list(r, k_geom_chunk_swibufs, k_min_swibuf_bytes, 107, swibufs,
		[](xr_reader& s, xr_swibuf& swi) { swi.load(s); });
}

void xr_level_geom::save_swibufs(xr_writer& w) const
{
	save_buffer_list(w, k_geom_chunk_swibufs, swibufs, [](xr_writer& out, const xr_swibuf& swi) { swi.save(out); });
}
