#include "render/xr_level_portals.h"

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_section.h"

namespace {

// Two u16 sectors (4), six corners of 12 bytes (72) and the u32 count (4).
constexpr size_t k_portal_bytes = 80;

// The portal list's check keeps the line it has always been reported at.
constexpr fatal_site k_portals_not_whole = {"xr_level_portals", 38};

// A portal's corners, as stored.
void read_vertices(xr_reader& r, xr_portal& portal)
{
	for (vec3f& v : portal.vertices)
		v = r.read_vec3f();
}

} // namespace

void xr_level_portals::load(xr_reader& whole_file, uint32_t version)
{
	uint32_t id = k_portals_section.in(version);
	if (id == 0)
		return;
	auto chunk = whole_file.open_chunk(id);
	if (!chunk)
		return;
	check_at(chunk->size() % k_portal_bytes == 0, k_portals_not_whole);
	portals.resize(chunk->size() / k_portal_bytes);
	for (xr_portal& portal : portals) {
		portal.first_sector = chunk->read_u16();
		portal.second_sector = chunk->read_u16();
		if (version == 5) {
			// The oldest layout stores the count before the corners.
			portal.vertex_count = chunk->read_u32();
			read_vertices(*chunk, portal);
		} else {
			read_vertices(*chunk, portal);
			portal.vertex_count = chunk->read_u32();
		}
	}
}

void xr_level_portals::save(xr_writer& w) const
{
	w.open_chunk(k_portals_section.current);
	for (const xr_portal& portal : portals) {
		w.write_u16(portal.first_sector);
		w.write_u16(portal.second_sector);
		for (const vec3f& v : portal.vertices)
			w.write_vec3f(v);
		w.write_u32(portal.vertex_count);
	}
	w.close_chunk();
}
