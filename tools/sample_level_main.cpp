/*
 * Generates the sections of a level main file and writes them as one level. The fill functions
 * append random records to shader, sector, portal, light and glow lists, drawing each reference
 * below a count passed in by the caller. The writer fills all the lists first, then saves them in
 * chunk order with the visuals between glows and shaders. Since everything draws from one
 * generator, changing the order of the calls changes the file a seed gives.
 */
#include "tools/sample_level_main.h"

#include <string>

#include "core/xr_writer.h"
#include "render/xr_level_glows.h"
#include "render/xr_level_lights.h"
#include "render/xr_level_portals.h"
#include "render/xr_level_sectors.h"
#include "render/xr_level_shaders.h"

namespace {

constexpr float k_extent = 500.0f;

const char* const k_shader_names[] = {"default", "def_shaders\\def_vertex", "def_shaders\\def_trans",
	"effects\\lightplanes", "flora\\leaf_wave"};
// Terrain textures come with files of their own, so only the level's own terrain entry names one.
const char* const k_texture_names[] = {"act\\act_wall_01", "ston\\ston_plita_06", "wood\\wood_planks",
	"grnd\\grnd_earth_01", "level_lods", "level_lods_nm", "glow\\glow_sun"};

// The array length is deduced, so names can be added to a list without touching a count.
template <size_t n> const char* pick(sample_rng& rng, const char* const (&names)[n]) { return names[rng.below(n)]; }

vec3f sample_point(sample_rng& rng)
{
	return {rng.uniform(-k_extent, k_extent), rng.uniform(-k_extent, k_extent), rng.uniform(-k_extent, k_extent)};
}

// Number 3 with suffix "_1" gives "lmap#3_1".
std::string lightmap_name(uint32_t number, const char* suffix) { return "lmap#" + std::to_string(number) + suffix; }

xr_light_color sample_color(sample_rng& rng)
{
	return {rng.uniform(0, 1), rng.uniform(0, 1), rng.uniform(0, 1), rng.uniform(0, 1)};
}

} // namespace

void fill_sample_shaders(xr_level_shaders& shaders, sample_rng& rng, size_t entries, size_t lightmap_pairs)
{
	if (entries == 0)
		return;
	// The empty entry counts toward entries, so the loop starts at 1: 12 entries are this one and
	// 11 drawn ones.
	shaders.add({}, {});
	for (size_t i = 1; i < entries; ++i) {
		std::string shader = pick(rng, k_shader_names);
		std::string texture = pick(rng, k_texture_names);
		// Without lightmap pairs no draw is made and every entry takes the plain form.
		switch (lightmap_pairs ? rng.below(3) : 0) {
		case 0:
			shaders.add(shader, texture);
			break;
		case 1:
			shaders.add(shader, texture, texture + "_lm");
			break;
		default: {
			// Numbers start at 1, so 4 pairs give 1 to 4. Both lightmaps of an entry share the
			// number.
			uint32_t number = 1 + rng.below(uint32_t(lightmap_pairs));
			shaders.add(shader, texture, lightmap_name(number, "_1"), lightmap_name(number, "_2"));
		}
		}
	}
}

// Roots are drawn below visual_count, so sectors need at least one visual to name. Each sector
// gets 0 to 4 portal ids, drawn independently, so an id may repeat; portals do not list these
// sectors in return.
void fill_sample_sectors(xr_level_sectors& sectors, sample_rng& rng, size_t count, size_t visual_count,
	size_t portal_count)
{
	for (size_t i = 0; i < count; ++i) {
		xr_sector& sector = sectors.sectors.emplace_back();
		sector.root = rng.below(uint32_t(visual_count));
		for (uint32_t n = portal_count ? rng.below(5) : 0; n; --n)
			sector.portal_ids.push_back(uint16_t(rng.below(uint32_t(portal_count))));
	}
}

// The two sectors are drawn independently and may be the same one. Ids are stored in 16 bits, so
// sector_count should not exceed 65536.
void fill_sample_portals(xr_level_portals& portals, sample_rng& rng, size_t count, size_t sector_count)
{
	for (size_t i = 0; i < count; ++i) {
		xr_portal& portal = portals.portals.emplace_back();
		portal.first_sector = uint16_t(rng.below(uint32_t(sector_count)));
		portal.second_sector = uint16_t(rng.below(uint32_t(sector_count)));
		// Unused corners carry whatever the file held.
		for (vec3f& v : portal.vertices)
			v = sample_point(rng);
		// From 3 to 6 corners are in use.
		portal.vertex_count = 3 + rng.below(4);
	}
}

void fill_sample_lights(xr_level_lights& lights, sample_rng& rng, size_t count)
{
	for (size_t i = 0; i < count; ++i) {
		xr_light& light = lights.lights.emplace_back();
		bool point = rng.below(2) == 0;
		// Group and type go together: 2 with a Direct3D point light (type 1), 1 with a directional
		// light (type 3).
		light.group = point ? 2 : 1;
		xr_d3d_light& l = light.light;
		l.type = point ? 1 : 3;
		l.diffuse = sample_color(rng);
		l.specular = sample_color(rng);
		l.ambient = sample_color(rng);
		l.position = sample_point(rng);
		l.direction = {0, -1, 0};
		l.range = rng.uniform(1, 50);
		l.falloff = 1;
		l.attenuation0 = 1;
		l.attenuation1 = rng.uniform(0, 1);
		l.attenuation2 = rng.uniform(0, 1);
		// Theta stays within 0 to 1 and phi within 1 to 2, so the inner cone angle does not exceed
		// the outer.
		l.theta = rng.uniform(0, 1);
		l.phi = rng.uniform(1, 2);
	}
}

void fill_sample_glows(xr_level_glows& glows, sample_rng& rng, size_t count, size_t shader_count)
{
	for (size_t i = 0; i < count; ++i) {
		xr_glow& glow = glows.glows.emplace_back();
		glow.position = sample_point(rng);
		glow.radius = rng.uniform(0.5f, 5);
		// One draw serves both ids, so they are equal.
		glow.shader_id = glow.shader_id2 = uint16_t(rng.below(uint32_t(shader_count)));
	}
}

void write_sample_level_main(xr_writer& w, sample_rng& rng, const std::vector<sample_visual_shape>& visuals,
	const sample_level_main_sizes& sizes)
{
	xr_level_shaders shaders;
	xr_level_sectors sectors;
	xr_level_portals portals;
	xr_level_lights lights;
	xr_level_glows glows;
	fill_sample_shaders(shaders, rng, sizes.shaders, sizes.lightmap_pairs);
	fill_sample_sectors(sectors, rng, sizes.sectors, visuals.size(), sizes.portals);
	fill_sample_portals(portals, rng, sizes.portals, sizes.sectors);
	fill_sample_lights(lights, rng, sizes.lights);
	fill_sample_glows(glows, rng, sizes.glows, sizes.shaders);
	// Visuals are generated against these limits, which must match the lists filled above for
	// their references to hold.
	sample_visual_limits limits;
	limits.visuals = uint32_t(visuals.size());
	limits.shaders = uint32_t(sizes.shaders);

	w.open_chunk(1);
	w.write_u16(uint16_t(k_level_version_current));
	w.write_u16(uint16_t(rng.next()));
	w.close_chunk();
	portals.save(w);
	lights.save(w);
	glows.save(w);
	write_sample_visual_list(w, rng, visuals, limits);
	shaders.save(w);
	sectors.save(w);
}
