#include "tools/sample_level.h"

#include <algorithm>
#include <cmath>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_level_spawn.h"
#include "render/xr_level.h"
#include "render/xr_ogf.h"
#include "tools/sample_build_lights.h"
#include "tools/sample_cform.h"
#include "tools/sample_gamemtl.h"
#include "tools/sample_entities.h"
#include "tools/sample_geom.h"
#include "tools/sample_level_ai.h"
#include "tools/sample_level_details.h"
#include "tools/sample_level_env_mod.h"
#include "tools/sample_level_fog_vol.h"
#include "tools/sample_level_game.h"
#include "tools/sample_level_gct.h"
#include "tools/sample_level_graph.h"
#include "tools/sample_level_ltx.h"
#include "tools/sample_level_main.h"
#include "tools/sample_level_occluders.h"
#include "tools/sample_level_ps_static.h"
#include "tools/sample_level_snd_env.h"
#include "tools/sample_level_snd_static.h"
#include "tools/sample_level_spawn.h"
#include "tools/sample_level_wallmarks.h"
#include "tools/sample_rng.h"
#include "tools/sample_system_ltx.h"
#include "tools/sample_visuals.h"

namespace {

sample_file file_of(std::string name, const xr_memory_writer& w) { return {std::move(name), w.buffer()}; }

sample_file texture_file(std::string name)
{
	// Stand-in texture bytes: the merge copies them, it never reads them.
	std::string text = "sample texture " + name;
	return {std::move(name), std::vector<uint8_t>(text.begin(), text.end())};
}

struct geometry_counts {
	uint32_t vbufs, ibufs, swibufs;
	// Per buffer: their draws average half of these.
	uint32_t max_vertices, max_triangles;
};

void add_geometry(std::vector<sample_file>& files, sample_rng& rng, const char* name, const geometry_counts& counts)
{
	sample_geom_shape shape;
	shape.vbufs = counts.vbufs;
	shape.ibufs = counts.ibufs;
	shape.swibufs = counts.swibufs;
	shape.max_vertices = counts.max_vertices;
	shape.max_triangles = counts.max_triangles;
	xr_memory_writer w;
	write_sample_geom(w, rng, shape);
	files.push_back(file_of(name, w));
}

// Leaves of every kind the merge takes, and one grouping root per sector, so sectors and
// hierarchies refer to real visuals without cycles.
std::vector<sample_visual_shape> visual_shapes(uint32_t size, uint32_t sectors)
{
	std::vector<sample_visual_shape> shapes;
	for (uint32_t i = 0; i < sectors; ++i) {
		sample_visual_shape root;
		root.model_type = mt_hierarchy;
		shapes.push_back(root);
	}
	for (uint32_t i = 0; i < size; ++i) {
		for (uint8_t type : {mt_normal, mt_progressive, mt_tree, mt_tree_progressive, mt_lod}) {
			sample_visual_shape leaf;
			leaf.model_type = type;
			leaf.fastpath = type != mt_lod && i % 2 == 0;
			shapes.push_back(leaf);
		}
	}
	return shapes;
}

void load_visuals(xr_level& level, sample_rng& rng, const std::vector<sample_visual_shape>& shapes,
	const sample_visual_limits& limits)
{
	xr_memory_writer w;
	write_sample_visual_list(w, rng, shapes, limits);
	xr_reader r(w.data(), w.size());
	level.visuals.load(r, level.version);
}

void link_visuals(xr_level& level, sample_rng& rng, uint32_t sectors)
{
	auto& models = level.visuals.models;
	const uint32_t leaves = uint32_t(models.size()) - sectors;
	for (uint32_t i = 0; i < models.size(); ++i) {
		if (!models[i]->is_hierarchy())
			continue;
		auto& children = models[i]->child_indices();
		for (uint32_t& child : children)
			child = sectors + rng.below(leaves);
		// The root of a sector spans what it groups.
		if (i < sectors)
			for (uint32_t child : children)
				models[i]->bbox().merge(models[child]->bbox());
	}
	for (uint32_t i = 0; i < level.sectors.sectors.size(); ++i)
		level.sectors.sectors[i].root = i;
}

// An AI grid from the origin along +x and +z, a graph on it and the cross table between them. The
// grid grows along z only, so its nodes and its long rims (the border nodes) grow with the size.
void add_navigation(std::vector<sample_file>& files, sample_rng& rng, uint32_t size)
{
	sample_level_ai_shape ai;
	ai.columns = sample_ai_columns(size);
	ai.rows = 8 * size;
	ai.cell_size = 0.7f;
	xr_memory_writer ai_file;
	write_sample_level_ai(ai_file, rng, ai);
	files.push_back(file_of("level.ai", ai_file));

	const uint32_t nodes = sample_level_ai_node_count(ai);
	sample_level_graph_shape graph;
	graph.vertices = 4 * size;
	graph.ai_nodes = nodes;
	xr_memory_writer graph_file;
	write_sample_level_graph(graph_file, rng, graph);
	files.push_back(file_of("level.graph", graph_file));

	sample_level_gct_shape gct;
	gct.ai_nodes = nodes;
	gct.graph_vertices = graph.vertices;
	xr_memory_writer gct_file;
	write_sample_level_gct(gct_file, rng, gct);
	files.push_back(file_of("level.gct", gct_file));
}

// A collision mesh over the level's sectors with every sample material, some of them fake, and the
// level.ltx that names the level's map.
void add_collision(std::vector<sample_file>& files, sample_rng& rng, uint32_t size, uint32_t sectors,
	const std::string& name)
{
	sample_cform_shape shape;
	shape.vertices = 512 * size;
	shape.faces = 1024 * size;
	shape.sectors = sectors;
	shape.material_ids.clear();
	for (const sample_material& m : sample_materials())
		shape.material_ids.push_back(uint16_t(m.id));
	shape.extent = 100.0f * float(size);
	xr_level_cform cform = make_sample_cform(rng, shape);
	xr_memory_writer w;
	cform.save(w);
	files.push_back(file_of("level.cform", w));
	std::string ltx = make_sample_level_ltx("map_" + name, cform.bbox);
	files.push_back({"level.ltx", std::vector<uint8_t>(ltx.begin(), ltx.end())});
}

// Sounds, particles, volumes, occluders, build lights and wallmarks spread over the level.
void add_placements(std::vector<sample_file>& files, sample_rng& rng, uint32_t size, uint32_t sectors)
{
	const float extent = 100.0f * float(size);
	auto add = [&](const char* name, auto write, const auto& shape) {
		xr_memory_writer w;
		write(w, rng, shape);
		files.push_back(file_of(name, w));
	};
	add("level.snd_static", write_sample_level_snd_static, sample_level_snd_static_shape{3 * size, extent});
	add("level.ps_static", write_sample_level_ps_static, sample_level_ps_static_shape{2 * size, true, extent});
	sample_level_snd_env_shape env;
	env.names = 1 + size;
	env.form.vertices = 12 * size;
	env.form.faces = 16 * size;
	env.form.sectors = sectors;
	env.form.extent = extent;
	add("level.snd_env", write_sample_level_snd_env, env);
	add("level.env_mod", write_sample_level_env_mod, sample_level_env_mod_shape{2 * size, true, extent});
	sample_level_fog_vol_shape fog;
	fog.volumes = size;
	fog.extent = extent;
	add("level.fog_vol", write_sample_level_fog_vol, fog);
	add("level.hom", write_sample_level_hom, sample_level_occluders_shape{8 * size, extent});
	add("level.som", write_sample_level_som, sample_level_occluders_shape{4 * size, extent});
	sample_build_lights_shape lights;
	lights.lights[0] = 3 * size;
	lights.lights[1] = size;
	lights.lights[2] = 2 * size;
	lights.extent = extent;
	add("build.lights", write_sample_build_lights, lights);
	sample_level_wallmarks_shape wallmarks;
	wallmarks.sets = 2 * size;
	wallmarks.extent = extent;
	add("level.wallmarks", write_sample_level_wallmarks, wallmarks);
}

// A details grid whose first models every sample level shares (the merge finds them similar), with
// its texture, and the level's ways.
void add_details_and_ways(std::vector<sample_file>& files, sample_rng& rng, uint32_t size)
{
	sample_level_details_shape details;
	// Two levels' models stay under the 64 a merged grid can name.
	details.models = 4 + std::min(size, 24u);
	details.shared_models = 3;
	// A square grid whose slots grow with the size: 32 by 32 at 2, 1024 by 1024 at 2048.
	const uint32_t side = uint32_t(std::lround(16.0 * std::sqrt(2.0 * double(size))));
	details.offset_x = details.offset_z = int32_t(side / 2);
	details.size_x = details.size_z = side;
	xr_memory_writer details_file;
	write_sample_level_details(details_file, rng, details);
	files.push_back(file_of("level.details", details_file));
	files.push_back(texture_file("build_details.dds"));

	sample_level_game_shape game;
	game.ways = 3 * size;
	game.game_points = 4 * size;
	game.extent = 100.0f * float(size);
	xr_memory_writer game_file;
	write_sample_level_game(game_file, rng, game);
	files.push_back(file_of("level.game", game_file));
}

// Placed objects: world objects, graph points, breakables with their meshes, ladders, and a record of
// every other entity class at the layouts it can be written in.
void add_spawn(std::vector<sample_file>& files, sample_rng& rng, uint32_t size, uint8_t location)
{
	sample_level_spawn_shape spawn;
	spawn.objects_per_section = (size + 3) / 4;
	spawn.graph_points = 4 * size;
	spawn.breakables = 3 * size;
	// Merged mesh and ladder numbers end at 999, so two levels keep to 400 meshes and 200 ladders each.
	spawn.breakable_meshes = 2 * std::min(size, 200u);
	spawn.ladders = std::min(size, 200u);
	spawn.location = location;
	spawn.extent = 100.0f * float(size);
	xr_level_spawn objects = make_sample_level_spawn(rng, spawn);
	sample_entity_options entities;
	entities.seed = rng.next();
	entities.extent = spawn.extent;
	append_sample_entity_records(objects, make_sample_entity_records(entities));
	xr_memory_writer spawn_file;
	objects.save(spawn_file);
	files.push_back(file_of("level.spawn", spawn_file));
	for (sample_file& mesh : make_sample_breakable_meshes(spawn))
		files.push_back(std::move(mesh));
}

} // namespace

uint32_t sample_ai_columns(uint32_t size) { return 10 * std::min(std::max(size, 1u), k_sample_ai_max_size_columns); }

float sample_seam_shift(uint32_t size) { return 0.7f * float(sample_ai_columns(size)); }

std::vector<sample_file> make_sample_game_files(uint32_t seed)
{
	sample_rng rng(seed);
	xr_memory_writer gamemtl;
	write_sample_gamemtl(gamemtl, rng, sample_materials());
	std::string system = make_sample_system_ltx() + make_sample_entity_config(sample_entity_options{});
	return {file_of("data\\gamemtl.xr", gamemtl), {"config\\system.ltx", std::vector<uint8_t>(system.begin(), system.end())}};
}

std::vector<sample_file> make_sample_level(const sample_level_options& options)
{
	sample_rng rng(options.seed);
	const uint32_t size = std::max(options.size, 1u);
	std::vector<sample_file> files;

	// About 50 KB of level.geom per size unit.
	const geometry_counts geom{4 * size, 2 * size, size, 880, 512};
	const geometry_counts geomx{2 * size, size, 0, 256, 128};
	add_geometry(files, rng, "level.geom", geom);
	add_geometry(files, rng, "level.geomx", geomx);

	sample_level_main_sizes sizes;
	sizes.shaders = 6 + 2 * size;
	// A level has a few dozen lightmaps however large it is.
	sizes.lightmap_pairs = 1 + std::min(size, 63u);
	sizes.sectors = 1 + size;
	sizes.portals = 2 * size;
	sizes.lights = 3 * size;
	sizes.glows = 2 * size;

	xr_level level;
	sample_visual_limits limits;
	// Every reference stays inside the smallest list and the smallest buffer of one element.
	limits.buffers = std::min({geom.ibufs, geom.swibufs, geomx.vbufs, geomx.ibufs});
	limits.buffer_size = 2;
	limits.shaders = uint32_t(sizes.shaders);
	limits.extent = 100.0f * float(size);
	const uint32_t sectors = uint32_t(sizes.sectors);
	auto shapes = visual_shapes(size, sectors);
	limits.visuals = uint32_t(shapes.size());
	load_visuals(level, rng, shapes, limits);

	fill_sample_shaders(level.shaders, rng, sizes.shaders, sizes.lightmap_pairs);
	const std::string name = "sample" + std::to_string(options.seed);
	level.shaders.add("terrain", "terrain\\terrain_" + name, "terrain\\terrain_" + name + "_lm");
	level.shaders.add("lod", "level_lods");
	level.shaders.count = level.shaders.size();
	fill_sample_sectors(level.sectors, rng, sectors, shapes.size(), sizes.portals);
	fill_sample_portals(level.portals, rng, sizes.portals, sectors);
	fill_sample_lights(level.lights, rng, sizes.lights);
	fill_sample_glows(level.glows, rng, sizes.glows, sizes.shaders);
	link_visuals(level, rng, sectors);
	xr_memory_writer main;
	level.save(main);
	files.push_back(file_of("level", main));

	for (size_t n = 1; n <= sizes.lightmap_pairs; ++n) {
		files.push_back(texture_file("lmap#" + std::to_string(n) + "_1.dds"));
		files.push_back(texture_file("lmap#" + std::to_string(n) + "_2.dds"));
	}
	for (const char* extension : {".dds", ".thm"}) {
		files.push_back(texture_file("terrain\\terrain_" + name + extension));
		files.push_back(texture_file("terrain\\terrain_" + name + "_lm" + extension));
	}
	add_navigation(files, rng, size);
	add_collision(files, rng, size, sectors, name);
	add_placements(files, rng, size, sectors);
	add_details_and_ways(files, rng, size);
	add_spawn(files, rng, size, uint8_t(options.seed));

	files.push_back(texture_file("level_lods.dds"));
	files.push_back(texture_file("level_lods_nm.dds"));
	return files;
}
