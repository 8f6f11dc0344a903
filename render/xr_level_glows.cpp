/*
 * Reads and writes the glow section as a plain run of fixed-size records, so the chunk's size
 * alone gives the count. The version picks the record layout on loading; saving uses the current
 * one.
 */
#include "render/xr_level_glows.h"

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_section.h"

namespace {

// Position 12, radius 4 and one u16 slot 2.
constexpr size_t k_glow_bytes = 18;
// Before version 12 both slots were stored as u32.
constexpr size_t k_old_glow_bytes = 24;
// The glow section's checks keep the lines they have always been reported at.
constexpr fatal_site k_no_glows = {"xr_level_glows", 29};
constexpr fatal_site k_glows_not_whole = {"xr_level_glows", 30};

} // namespace

void xr_level_glows::load(xr_reader& whole_file, uint32_t version)
{
	bool old_layout = version < k_level_version_current;
	size_t record_bytes = old_layout ? k_old_glow_bytes : k_glow_bytes;
	auto chunk = open_section(whole_file, k_glows_section.in(version));
	check_at(chunk.has_value(), k_no_glows);
	// In the current layout 54 bytes make 3 glows, while 48 bytes fail, though they are 2 whole
	// glows in the old one.
	check_at(chunk->size() % record_bytes == 0, k_glows_not_whole);
	glows.resize(chunk->size() / record_bytes);
	for (xr_glow& glow : glows) {
		glow.position = chunk->read_vec3f();
		glow.radius = chunk->read_f32();
		if (old_layout) {
			// The old record stores shader_id2 first; both slots keep their low 16 bits.
			glow.shader_id2 = uint16_t(chunk->read_u32());
			glow.shader_id = uint16_t(chunk->read_u32());
		} else {
			glow.shader_id = glow.shader_id2 = chunk->read_u16();
		}
	}
}

void xr_level_glows::save(xr_writer& w) const
{
	w.open_chunk(k_glows_section.current);
	for (const xr_glow& glow : glows) {
		w.write_vec3f(glow.position);
		w.write_f32(glow.radius);
		w.write_u16(glow.shader_id2);
	}
	w.close_chunk();
}
