/*
 * Reduces the loaded files of a level to one file_summary each: version, named counts, bounds and
 * a note. summarize_level() picks the summarize() overload for each file that was loaded, then
 * appends the files that were counted while loading. The include() helpers grow the bounds, which
 * stay empty until something is placed.
 */
#include "inspect/level_summary.h"

#include <cstdio>
#include <utility>

#include "inspect/level_files.h"

namespace {

// Grows an optional box by a point.
void include(std::optional<bbox3f>& box, const vec3f& p)
{
	// The first point becomes a box of no size. Starting from a default box instead could pull the
	// bounds towards a place where nothing stands.
	if (!box)
		box = bbox3f{p, p};
	else
		box->merge(bbox3f{p, p});
}

void include(std::optional<bbox3f>& box, const bbox3f& b)
{
	if (!box)
		box = b;
	else
		box->merge(b);
}

file_summary summarize(const xr_level& level)
{
	file_summary s{"level", level.version, {}, {}, {}};
	s.counts = {{"visuals", level.visuals.models.size()}, {"shaders", level.shaders.size()},
		{"sectors", level.sectors.sectors.size()}, {"portals", level.portals.portals.size()},
		{"lights", level.lights.lights.size()}, {"glows", level.glows.glows.size()}};
	for (const auto& model : level.visuals.models)
		include(s.box, model->bbox());
	return s;
}

file_summary summarize(const char* name, const xr_level_geom& geom)
{
	file_summary s{name, geom.version, {}, {}, {}};
	uint64_t vertices = 0, indices = 0;
	for (const auto& buffer : geom.vbufs) {
		// The buffer is reached through a pointer, which does not pass on the constness of geom;
		// as_const makes this call the const decoded().
		const xr_vbuf& vb = std::as_const(*buffer).decoded();
		vertices += vb.size();
		// A buffer without points still adds to the vertex count but leaves the box alone.
		if (vb.points)
			for (uint64_t i = 0; i < vb.size(); ++i)
				include(s.box, vb.points[i]);
	}
	for (const auto& ib : geom.ibufs)
		indices += ib->size();
	s.counts = {{"vertex buffers", geom.vbufs.size()}, {"vertices", vertices}, {"index buffers", geom.ibufs.size()},
		{"indices", indices}, {"slide-window buffers", geom.swibufs.size()}};
	return s;
}

// The version comes from the caller, since cform is held in the newest layout whatever the file
// had.
file_summary summarize(const xr_level_cform& cform, uint32_t version)
{
	file_summary s{"level.cform", version, {}, cform.bbox, {}};
	s.counts = {{"vertices", cform.vertices.size()}, {"faces", cform.faces.size()}};
	return s;
}

file_summary summarize(const xr_level_ai& ai)
{
	file_summary s{"level.ai", ai.version, {}, ai.box, {}};
	s.counts = {{"nodes", ai.nodes.size()}};
	char cell[32];
	// %g gives six significant digits, so a float of 0.7 shows as 0.7 and not 0.699999988. The
	// text takes at most 10 characters plus 13 for the number, which fits the buffer.
	std::snprintf(cell, sizeof(cell), "cell size %g", double(ai.cell_size));
	s.note = cell;
	return s;
}

file_summary summarize(const xr_level_graph& graph)
{
	// A graph in the older layout is reported as version 8 whatever its version field holds, and
	// the note says why.
	file_summary s{"level.graph", graph.older_layout() ? 8u : graph.version, {}, {}, {}};
	if (graph.older_layout())
		s.note = "older layout";
	s.counts = {{"levels", graph.levels.size()}, {"vertices", graph.vertices.size()}, {"edges", graph.edges.size()},
		{"points", graph.points.size()}};
	for (const auto& v : graph.vertices)
		include(s.box, v.first_position);
	return s;
}

file_summary summarize(const xr_level_gct& gct)
{
	file_summary s{"level.gct", gct.version, {}, {}, {}};
	s.counts = {{"nodes", gct.entries.size()}, {"graph vertices", gct.graph_vertex_count}};
	return s;
}

file_summary summarize(const xr_level_details& details)
{
	file_summary s{"level.details", details.version, {}, {}, {}};
	s.counts = {{"models", details.models.size()}, {"slots", details.slots.size()}};
	s.note = "grid " + std::to_string(details.size_x) + " x " + std::to_string(details.size_z);
	// Without slots the heights are unset and the box has no height to show.
	if (!details.slots.empty())
		s.box = details.box;
	return s;
}

file_summary summarize(const xr_level_spawn& spawn, bool class_config)
{
	file_summary s{"level.spawn", {}, {}, {}, {}};
	uint64_t breakables = 0;
	for (const auto& e : spawn.entities) {
		include(s.box, e->position);
		// The comparison adds 1 or 0, so breakables are also part of the objects count.
		breakables += e->section_name == "breakable_object";
	}
	s.counts = {{"objects", spawn.entities.size()}, {"breakables", breakables}};
	if (!class_config)
		s.note = "no class configuration (system.ltx): objects not read";
	return s;
}

} // namespace

// The order of these tests is the order of the printed lines. A null member adds no line, so an
// empty folder gives an empty list.
std::vector<file_summary> summarize_level(const level_files& f)
{
	std::vector<file_summary> list;
	if (f.level)
		list.push_back(summarize(*f.level));
	if (f.geom)
		list.push_back(summarize("level.geom", *f.geom));
	if (f.geomx)
		list.push_back(summarize("level.geomx", *f.geomx));
	if (f.cform)
		list.push_back(summarize(*f.cform, f.cform_version));
	if (f.ai)
		list.push_back(summarize(*f.ai));
	if (f.graph)
		list.push_back(summarize(*f.graph));
	if (f.gct)
		list.push_back(summarize(*f.gct));
	if (f.details)
		list.push_back(summarize(*f.details));
	if (f.spawn)
		list.push_back(summarize(*f.spawn, f.class_config));
	// These files carry no box, as their objects were dropped after counting; the text flag turns
	// into the note.
	for (const listed_file& other : f.other_files)
		list.push_back({other.name, other.version, other.counts, {}, other.text ? "text, not read" : ""});
	return list;
}
