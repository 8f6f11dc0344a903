/*
 * Converts the level's lights between the file's records and memory. On loading, layout_of turns
 * the version into a chunk number, a record size and whether a group is stored, and a missing
 * group is derived from the light's type. Saving writes a group and a light description for each
 * record, in the default layout whatever version was loaded.
 */
#include "render/xr_level_lights.h"

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_section.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_unknown_light_type = {"xr_level_lights", 39};
constexpr fatal_site k_no_lights = {"xr_level_lights", 100};
constexpr fatal_site k_lights_not_whole = {"xr_level_lights", 101};

constexpr uint32_t k_chunk_lights = 6;
constexpr size_t k_d3d_light_bytes = 104;
// The group's u32 in front of the description makes 108 bytes.
constexpr size_t k_light_bytes = 4 + k_d3d_light_bytes;
constexpr uint32_t k_d3d_light_point = 1;
constexpr uint32_t k_d3d_light_directional = 3;

struct light_layout {
	uint32_t chunk_id;
	size_t record_bytes;
	// Old layouts store no group but trailing bytes that are dropped.
	bool has_group;
};

// Versions 5 and 9 share chunk 8 but not the record size, so the chunk number alone cannot tell
// the layouts apart.
light_layout layout_of(uint32_t version)
{
	switch (version) {
	case 5: return {8, 124, false};
	case 8: return {7, 176, false};
	case 9: return {8, k_light_bytes, true};
	default: return {k_chunk_lights, k_light_bytes, true};
	}
}

// Stands in for the group that old records lack. Any type but point and directional, a spot light
// for instance, stops the run.
uint32_t group_of_type(uint32_t type)
{
	if (type == k_d3d_light_point)
		return 2;
	if (type == k_d3d_light_directional)
		return 1;
	report_fatal_at(k_unexpected_code_path, k_unknown_light_type);
}

xr_light_color read_color(xr_reader& r)
{
	xr_light_color c;
	c.r = r.read_f32();
	c.g = r.read_f32();
	c.b = r.read_f32();
	c.a = r.read_f32();
	return c;
}

void write_color(xr_writer& w, const xr_light_color& c)
{
	w.write_f32(c.r);
	w.write_f32(c.g);
	w.write_f32(c.b);
	w.write_f32(c.a);
}

// Field order is the file order, and write_d3d_light must match it. The type, three colours, two
// vectors and seven floats take 4 + 48 + 24 + 28 = 104 bytes.
void read_d3d_light(xr_reader& r, xr_d3d_light& l)
{
	l.type = r.read_u32();
	l.diffuse = read_color(r);
	l.specular = read_color(r);
	l.ambient = read_color(r);
	l.position = r.read_vec3f();
	l.direction = r.read_vec3f();
	l.range = r.read_f32();
	l.falloff = r.read_f32();
	l.attenuation0 = r.read_f32();
	l.attenuation1 = r.read_f32();
	l.attenuation2 = r.read_f32();
	l.theta = r.read_f32();
	l.phi = r.read_f32();
}

void write_d3d_light(xr_writer& w, const xr_d3d_light& l)
{
	w.write_u32(l.type);
	write_color(w, l.diffuse);
	write_color(w, l.specular);
	write_color(w, l.ambient);
	w.write_vec3f(l.position);
	w.write_vec3f(l.direction);
	w.write_f32(l.range);
	w.write_f32(l.falloff);
	w.write_f32(l.attenuation0);
	w.write_f32(l.attenuation1);
	w.write_f32(l.attenuation2);
	w.write_f32(l.theta);
	w.write_f32(l.phi);
}

} // namespace

void xr_level_lights::load(xr_reader& whole_file, uint32_t version)
{
	light_layout layout = layout_of(version);
	auto chunk = open_section(whole_file, layout.chunk_id);
	check_at(chunk.has_value(), k_no_lights);
	// A remainder would mean a cut record or the wrong layout; 216 bytes are 2 lights at 108 each.
	check_at(chunk->size() % layout.record_bytes == 0, k_lights_not_whole);
	lights.resize(chunk->size() / layout.record_bytes);
	for (xr_light& light : lights) {
		if (layout.has_group) {
			light.group = chunk->read_u32();
			read_d3d_light(*chunk, light.light);
		} else {
			read_d3d_light(*chunk, light.light);
			// Moves to the next record's start: 20 bytes for version 5, 72 for version 8.
			chunk->skip(layout.record_bytes - k_d3d_light_bytes);
			// Needs the type, so it follows the read of the description.
			light.group = group_of_type(light.light.type);
		}
	}
}

void xr_level_lights::save(xr_writer& w) const
{
	w.open_chunk(k_chunk_lights);
	for (const xr_light& light : lights) {
		w.write_u32(light.group);
		write_d3d_light(w, light.light);
	}
	w.close_chunk();
}
