/*
 * Loads, saves and combines a whole level through its section objects. Loading reads the version
 * first, because the sections need it to find their data; saving refuses older versions and writes
 * a fixed order of chunks. For a merge, main_sector finds the dominant sector through its root
 * visual, append_child moves the child's records behind this level's, and release_lists then drops
 * the emptied originals.
 */
#include "render/xr_level.h"

#include <cassert>
#include <cfloat>
#include <iterator>
#include <utility>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_header = {"xr_level", 29};
constexpr fatal_site k_old_version_written = {"xr_level", 52};
constexpr fatal_site k_no_main_sector = {"xr_level", 84};
constexpr fatal_site k_main_sector_beyond_portals = {"xr_level", 88};
constexpr fatal_site k_sector_root_beyond_visuals = {"xr_level", 104};

constexpr uint32_t k_chunk_header = 1;

// The source keeps its length, with moved-from elements, until it is cleared.
template <class T> void move_append(std::vector<T>& to, std::vector<T>& from)
{
	to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

float extent_sum(const bbox3f& b) { return (b.max.x - b.min.x) + (b.max.y - b.min.y) + (b.max.z - b.min.z); }

} // namespace

void xr_level::load(xr_reader& whole_file)
{
	// The header is the one chunk opened here; the sections get the whole file and find their own.
	auto header = whole_file.open_chunk(k_chunk_header);
	if (!header)
		report_fatal_at(k_unexpected_code_path, k_no_header);
	version = header->read_u16();
	header_extra = header->read_u16();
	log_progress("......visuals");
	visuals.load(whole_file, version);
	log_progress("......shaders/textures");
	shaders.load(whole_file, version);
	log_progress("......sectors");
	sectors.load(whole_file, version);
	log_progress("......portals");
	portals.load(whole_file, version);
	log_progress("......lights");
	lights.load(whole_file, version);
	log_progress("......glows");
	glows.load(whole_file, version);
}

void xr_level::save(xr_writer& w) const
{
	// The sections would be written in the current layout under an old version number.
	if (version < k_level_version_current) {
		log_msg("level: version %u cannot be written; only levels of version %u and later are supported", version,
			k_level_version_current);
		report_fatal_at(k_unimplemented_code_path, k_old_version_written);
	}
	w.open_chunk(k_chunk_header);
	w.write_u16(version);
	w.write_u16(header_extra);
	w.close_chunk();
	log_progress("...portals");
	portals.save(w);
	log_progress("...lights");
	lights.save(w);
	log_progress("...glows");
	glows.save(w);
	log_progress("...visuals");
	visuals.save(w);
	log_progress("...shaders/textures");
	shaders.save(w);
	log_progress("...sectors");
	sectors.save(w);
}

uint16_t xr_level::main_sector() const
{
	const std::vector<xr_sector>& list = sectors.sectors;
	// FLT_MIN is the smallest positive normal float, so a box with a zero or negative extent sum
	// is never chosen.
	float best = FLT_MIN;
	// One past the end means none found, which is fatal below; an empty sector list ends there
	// too.
	size_t main = list.size();
	for (size_t i = 0; i < list.size(); ++i) {
		float size = extent_sum(root_visual(i).bbox());
		// Strictly greater keeps the first of equals: sums of 300, 500 and 500 give sector 1.
		if (size > best) {
			best = size;
			main = i;
		}
	}
	check_at(main < list.size(), k_no_main_sector);
	// Portals name sectors with 16 bits.
	if (main > UINT16_MAX) {
		log_msg("level: main sector %zu is beyond the %u sectors a portal can name", main, UINT16_MAX + 1u);
		report_fatal_at(k_assertion_failed, k_main_sector_beyond_portals);
	}
	return uint16_t(main);
}

xr_ogf& xr_level::root_visual(size_t sector)
{
	// Shares the const overload's range check; the cast is sound because this object is not const
	// here.
	return const_cast<xr_ogf&>(std::as_const(*this).root_visual(sector));
}

const xr_ogf& xr_level::root_visual(size_t sector) const
{
	assert(sector < sectors.sectors.size());
	uint32_t root = sectors.sectors[sector].root;
	// The root comes from file data, so it is checked in every build, unlike the sector number,
	// which is the caller's duty and only asserted.
	if (root >= visuals.models.size()) {
		log_msg("level: sector %zu root %u is beyond the %zu visuals", sector, root, visuals.models.size());
		report_fatal_at(k_assertion_failed, k_sector_root_beyond_visuals);
	}
	assert(visuals.models[root]);
	return *visuals.models[root];
}

// Records move unchanged, and no index in them is shifted. Behind 100 visuals, a child sector
// whose root was 5 needs root 105 before root_visual can find the right one.
void xr_level::append_child(xr_level& child)
{
	assert(&child != this);
	move_append(sectors.sectors, child.sectors.sectors);
	move_append(portals.portals, child.portals.portals);
	move_append(visuals.models, child.visuals.models);
	move_append(lights.lights, child.lights.lights);
	move_append(glows.glows, child.glows.glows);
}

void xr_level::release_lists()
{
	sectors.sectors.clear();
	portals.portals.clear();
	visuals.models.clear();
	lights.lights.clear();
	glows.glows.clear();
}
