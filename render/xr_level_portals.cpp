#include "render/xr_level_portals.h"

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_section.h"

namespace {

constexpr uint32_t k_chunk_portals = 4;
constexpr size_t k_portal_bytes = 80;

// Levels of versions 10 and 11 have no portal list.
constexpr section_chunk_ids k_portals_chunk = {
	.current = k_chunk_portals,
	.versions_10_11 = 0,
	.up_to_version_9 = 6,
	.version_5 = 7,
};
// A portal's corners, as stored.

void read_vertices(xr_reader& r, xr_portal& portal)
{
	for (vec3f& v : portal.vertices)
		v = r.read_vec3f();
}

} // namespace

void xr_level_portals::load(xr_reader& whole_file, uint32_t version)
{
	uint32_t id = k_portals_chunk.in(version);
	if (id == 0)
		return;
	auto chunk = whole_file.open_chunk(id);
	if (!chunk)
		return;
	xr_check(chunk->size() % k_portal_bytes == 0);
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
	w.open_chunk(k_chunk_portals);
	for (const xr_portal& portal : portals) {
		w.write_u16(portal.first_sector);
		w.write_u16(portal.second_sector);
		for (const vec3f& v : portal.vertices)
			w.write_vec3f(v);
		w.write_u32(portal.vertex_count);
	}
	w.close_chunk();
}
