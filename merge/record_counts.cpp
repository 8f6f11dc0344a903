/*
 * Turns a loaded level file into a list of kind and count pairs, one overload of record_counts per
 * format, so that step_object_of<T>::count_records picks the right one by the type of its object.
 * The overloads only read container sizes or the object's own counts, so they can be called before
 * and after a merge to compare. A kind with no records is still listed, with count 0. record_noun
 * goes the other way, from a kind word to the singular wording a message uses.
 */
#include "merge/record_counts.h"

#include <array>
#include <utility>

#include "entities/xr_ai_way.h"
#include "entities/xr_level_spawn.h"
#include "render/xr_level.h"
#include "render/xr_level_geom.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_cform.h"
#include "world/xr_level_details.h"
#include "world/xr_level_env_mod.h"
#include "world/xr_level_fog_vol.h"
#include "world/xr_level_gct.h"
#include "world/xr_level_graph.h"
#include "world/xr_level_hom.h"
#include "world/xr_level_ps_static.h"
#include "world/xr_level_snd_env.h"
#include "world/xr_level_snd_static.h"
#include "world/xr_level_som.h"
#include "world/xr_level_wallmarks.h"

namespace {

// Takes the xr_cform base, which lets the sound environment pass itself in; the sizes come
// straight from the two vectors.
std::vector<record_count> faces_of(const xr_cform& cform) { return {{"vertices", cform.vertices.size()}, {"faces", cform.faces.size()}}; }

// Works for list formats that keep their entries in a member called records. The kind pointer is
// stored as it is, not copied, so callers pass string literals.
template <class List> std::vector<record_count> records_of(const char* kind, const List& list) { return {{kind, list.records.size()}}; }

} // namespace

std::vector<record_count> record_counts(const xr_level& level)
{
	return {{"visuals", level.visuals.models.size()}, {"sectors", level.sectors.sectors.size()},
		{"portals", level.portals.portals.size()}, {"lights", level.lights.lights.size()}, {"glows", level.glows.glows.size()}};
}

std::vector<record_count> record_counts(const xr_level_geom& geom)
{
	return {{"vertex_buffers", geom.vbufs.size()}, {"index_buffers", geom.ibufs.size()}, {"swi_buffers", geom.swibufs.size()}};
}

// A merge's child forms wait beside the parent's until the file is saved; the merge keeps the
// records as stored, so they are counted as the whole form counts them.
std::vector<record_count> record_counts(const xr_level_cform& cform)
{
	return {{"vertices", cform.vertex_count()}, {"faces", cform.face_count()}};
}

std::vector<record_count> record_counts(const xr_build_lights& lights)
{
	// The three lists are counted apart, each under its own index, so a change in one is not
	// hidden in a sum.
	return {{"lights_0", lights.lists[0].records.size()}, {"lights_1", lights.lists[1].records.size()},
		{"lights_2", lights.lists[2].records.size()}};
}

// A merge's child nodes wait in appended_nodes until the map is saved.
std::vector<record_count> record_counts(const xr_level_ai& ai) { return {{"nodes", ai.nodes.size() + ai.appended_nodes.size()}}; }

std::vector<record_count> record_counts(const xr_level_gct& gct) { return {{"entries", gct.entries.size()}}; }

std::vector<record_count> record_counts(const xr_level_graph& graph)
{
	return {{"vertices", graph.vertices.size()}, {"edges", graph.edges.size()}, {"points", graph.points.size()}};
}

// The points here are the game_points; points belonging to a way are not counted.
std::vector<record_count> record_counts(const xr_level_game& game) { return {{"ways", game.ways.size()}, {"points", game.game_points.size()}}; }

std::vector<record_count> record_counts(const xr_level_details& details) { return {{"models", details.models.size()}}; }

std::vector<record_count> record_counts(const xr_level_env_mod& list) { return records_of("modifiers", list); }
std::vector<record_count> record_counts(const xr_level_fog_vol& list) { return records_of("volumes", list); }
std::vector<record_count> record_counts(const xr_level_hom& list) { return records_of("triangles", list); }
std::vector<record_count> record_counts(const xr_level_som& list) { return records_of("triangles", list); }
std::vector<record_count> record_counts(const xr_level_ps_static& list) { return records_of("particles", list); }
std::vector<record_count> record_counts(const xr_level_snd_static& list) { return records_of("sounds", list); }
std::vector<record_count> record_counts(const xr_level_snd_env& env) { return faces_of(env); }
std::vector<record_count> record_counts(const xr_level_spawn& spawn) { return {{"objects", spawn.entities.size()}}; }
std::vector<record_count> record_counts(const xr_level_wallmarks& list) { return records_of("sets", list); }

// Kinds are matched on the word alone, so formats that share a word, such as "vertices" in
// level.graph and level.cform, share its noun too. A new kind needs a line here to be named in the
// singular.
std::string_view record_noun(std::string_view kind)
{
	// The array size is written out: raise it with each added pair, or the initializer no longer
	// fits.
	static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> k_nouns = {{
		{"visuals", "visual"}, {"sectors", "sector"}, {"portals", "portal"}, {"lights", "light"}, {"glows", "glow"},
		{"vertex_buffers", "vertex buffer"}, {"index_buffers", "index buffer"}, {"swi_buffers", "slide-window buffer"},
		{"vertices", "vertex"}, {"faces", "face"}, {"lights_0", "light of list 0"}, {"lights_1", "light of list 1"},
		{"lights_2", "light of list 2"}, {"nodes", "node"}, {"entries", "entry"}, {"edges", "edge"}, {"points", "point"},
		{"ways", "way"}, {"models", "model"}, {"modifiers", "modifier"}, {"volumes", "volume"}, {"triangles", "triangle"},
		{"particles", "particle"}, {"sounds", "sound"}, {"objects", "object"}, {"sets", "wallmark set"},
	}};
	for (const auto& [plural, one] : k_nouns)
		if (plural == kind)
			return one;
	// An unlisted kind comes back as the caller's own view, valid only as long as the caller's
	// text; listed nouns are literals and last for the whole run.
	return kind;
}
