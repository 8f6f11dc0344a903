/*
 * Reads and writes the level's sector list, with one numbered sub-chunk per sector that holds its
 * root and its 16-bit portal ids. Loading stops at the first id that is absent, so ids have to run
 * from 0 without gaps, and a sector's id becomes its list position. Saving numbers the sectors by
 * position, which keeps both rules.
 */
#include "render/xr_level_sectors.h"

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_section.h"

namespace {

constexpr uint32_t k_chunk_sector_portals = 1;
constexpr uint32_t k_chunk_sector_root = 2;
// The sector section's checks keep the lines they have always been reported at.
constexpr fatal_site k_no_sectors = {"xr_level_sectors", 26};
constexpr fatal_site k_no_sector_root = {"xr_level_sectors", 35};
constexpr fatal_site k_odd_portal_ids = {"xr_level_sectors", 38};

} // namespace

void xr_level_sectors::load(xr_reader& whole_file, uint32_t version)
{
	auto chunk = open_section(whole_file, k_sectors_section.in(version));
	check_at(chunk.has_value(), k_no_sectors);
	xr_chunk_sequence numbered(*chunk);
	for (uint32_t id = 0;; ++id) {
		auto s = numbered.open(id);
		if (!s)
			break;
		xr_sector& sector = sectors.emplace_back();
		auto root = s->open_chunk(k_chunk_sector_root);
		if (!root)
			report_fatal_at(k_unexpected_code_path, k_no_sector_root);
		sector.root = root->read_u32();
		// A sector may lack this chunk and then has no portals. Each id takes two bytes: a chunk
		// of 6 bytes gives three ids, one of 5 is fatal.
		if (auto ids = s->open_chunk(k_chunk_sector_portals)) {
			check_at(ids->size() % 2 == 0, k_odd_portal_ids);
			sector.portal_ids.resize(ids->size() / 2);
			for (uint16_t& portal : sector.portal_ids)
				portal = ids->read_u16();
		}
	}
}

void xr_level_sectors::save(xr_writer& w) const
{
	w.open_chunk(k_sectors_section.current);
	for (size_t i = 0; i < sectors.size(); ++i) {
		const xr_sector& sector = sectors[i];
		w.open_chunk(uint32_t(i));
		w.open_chunk(k_chunk_sector_root);
		w.write_u32(sector.root);
		w.close_chunk();
		w.open_chunk(k_chunk_sector_portals);
		for (uint16_t portal : sector.portal_ids)
			w.write_u16(portal);
		w.close_chunk();
		w.close_chunk();
	}
	w.close_chunk();
}
