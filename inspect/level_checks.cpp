/*
 * Holds the table of consistency checks on a loaded level and runs it. A check takes the
 * level_files, compares the references in one file with the sizes of the lists they point into,
 * and returns at the first one out of range, so a failure names one example and not all.
 * run_level_check first looks at the files a check needs and skips it when one is not loaded,
 * which is what lets the check functions dereference those files without testing them. Two checks
 * need no loaded file, as they look at the folder itself.
 */
#include "inspect/level_checks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "core/xr_types.h"
#include "inspect/level_files.h"
#include "render/xr_ogf.h"
#include "merge/merge_steps.h"

namespace {

// Rests on the defaults of check_result, which must go on meaning a pass.
check_result passed() { return {}; }

// Declared apart from its definition to carry the attribute, which makes the compiler match the
// arguments to the format: the format is argument 1 and its values start at argument 2.
check_result failed(const char* format, ...) __attribute__((format(XR_PRINTF_FORMAT, 1, 2)));
check_result failed(const char* format, ...)
{
	// A longer message is cut to 511 characters, not overrun, which matters for the file names
	// some checks put in.
	char text[512];
	va_list args;
	va_start(args, format);
	std::vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	return {check_status::failed, text};
}

// Entries and nodes pair up by index, so the shorter count is also the first index without a
// partner: with 10 entries and 12 nodes, node 10 has no entry.
check_result gct_node_count(const level_files& f)
{
	const size_t entries = f.gct->entries.size(), nodes = f.ai->nodes.size();
	if (entries == nodes)
		return passed();
	if (entries < nodes)
		return failed("level.gct has %zu nodes, level.ai %zu: node %zu has no entry", entries, nodes, entries);
	return failed("level.gct has %zu nodes, level.ai %zu: entry %zu has no node", entries, nodes, nodes);
}

// Compares a count stored in level.gct with the real list of level.graph. The entries themselves
// are left to gct_vertices, so either check can fail without the other.
check_result gct_graph_vertex_count(const level_files& f)
{
	const size_t vertices = f.graph->vertices.size();
	if (f.gct->graph_vertex_count == vertices)
		return passed();
	return failed("level.gct counts %" PRIu32 " graph vertices, level.graph has %zu", f.gct->graph_vertex_count,
		vertices);
}

// Valid indices run from 0 to the count less one, hence >= here and in the checks below. With no
// entries it passes; with entries but no vertices, entry 0 fails.
check_result gct_vertices(const level_files& f)
{
	const size_t vertices = f.graph->vertices.size();
	const auto& entries = f.gct->entries;
	for (size_t i = 0; i < entries.size(); ++i)
		if (entries[i].graph_vertex >= vertices)
			return failed("entry %zu: graph vertex %u; level.graph has %zu vertices", i,
				unsigned(entries[i].graph_vertex), vertices);
	return passed();
}

// The sector is an index into the level file's list, so this check reads two files and is skipped
// when either is absent.
check_result cform_sectors(const level_files& f)
{
	const size_t sectors = f.level->sectors.sectors.size();
	const auto& faces = f.cform->faces;
	for (size_t i = 0; i < faces.size(); ++i)
		if (faces[i].sector() >= sectors)
			return failed("face %zu: sector %u; level has %zu sectors", i, unsigned(faces[i].sector()), sectors);
	return passed();
}

check_result cform_vertices(const level_files& f)
{
	const size_t vertices = f.cform->vertices.size();
	const auto& faces = f.cform->faces;
	// The three corners of a face are tested in turn, so the message can name the corner as well
	// as the face.
	for (size_t i = 0; i < faces.size(); ++i)
		for (unsigned k = 0; k < 3; ++k)
			if (faces[i].v[k] >= vertices)
				return failed("face %zu corner %u: vertex %" PRIu32 "; level.cform has %zu vertices", i, k,
					faces[i].v[k], vertices);
	return passed();
}

// A root is an index into the same list of visuals that the hierarchy and LOD checks use.
check_result sector_roots(const level_files& f)
{
	const size_t visuals = f.level->visuals.models.size();
	const auto& sectors = f.level->sectors.sectors;
	for (size_t i = 0; i < sectors.size(); ++i)
		if (sectors[i].root >= visuals)
			return failed("sector %zu: root visual %" PRIu32 "; level has %zu visuals", i, sectors[i].root, visuals);
	return passed();
}

// The child indices of the visuals of one grouping type.
check_result child_indices_of(const level_files& f, uint8_t model_type, const char* kind)
{
	const auto& models = f.level->visuals.models;
	for (size_t i = 0; i < models.size(); ++i) {
		// Visuals of other types are passed over; the index i still counts all visuals, so the
		// message gives the place in the whole list.
		if (models[i]->model_type() != model_type)
			continue;
		const auto& children = models[i]->child_indices();
		// Children are indices into the level's whole list of visuals, not into a list of their
		// own: with 100 visuals, child 99 is the last valid one.
		for (size_t k = 0; k < children.size(); ++k)
			if (children[k] >= models.size())
				return failed("visual %zu (%s) child %zu: visual %" PRIu32 "; level has %zu visuals", i, kind, k,
					children[k], models.size());
	}
	return passed();
}

// The two grouping types share one search and differ only in the type picked and the word in the
// message.
check_result hierarchy_children(const level_files& f) { return child_indices_of(f, mt_hierarchy, "hierarchy"); }
check_result lod_children(const level_files& f) { return child_indices_of(f, mt_lod, "LOD"); }

check_result portal_sectors(const level_files& f)
{
	const size_t sectors = f.level->sectors.sectors.size();
	const auto& portals = f.level->portals.portals;
	// Both sides are tested, and the message says which one is wrong; when both are, the first is
	// named.
	for (size_t i = 0; i < portals.size(); ++i) {
		if (portals[i].first_sector >= sectors)
			return failed("portal %zu: first sector %u; level has %zu sectors", i, unsigned(portals[i].first_sector),
				sectors);
		if (portals[i].second_sector >= sectors)
			return failed("portal %zu: second sector %u; level has %zu sectors", i,
				unsigned(portals[i].second_sector), sectors);
	}
	return passed();
}

// Ids are compared with the size of the shader list alone; what an entry holds is not looked at
// here.
check_result visual_shaders(const level_files& f)
{
	const size_t shaders = f.level->shaders.size();
	const auto& models = f.level->visuals.models;
	for (size_t i = 0; i < models.size(); ++i)
		if (models[i]->shader_id() >= shaders)
			return failed("visual %zu: shader %u; level has %zu shaders", i, unsigned(models[i]->shader_id()), shaders);
	return passed();
}

check_result glow_shaders(const level_files& f)
{
	const size_t shaders = f.level->shaders.size();
	const auto& glows = f.level->glows.glows;
	// A glow has two shader ids and both must be valid. The cast to unsigned in the message is for
	// %u, as a 16-bit value would be passed as int.
	for (size_t i = 0; i < glows.size(); ++i)
		for (uint16_t id : {glows[i].shader_id, glows[i].shader_id2})
			if (id >= shaders)
				return failed("glow %zu: shader %u; level has %zu shaders", i, unsigned(id), shaders);
	return passed();
}

// Decides which check owns a visual's vertex range: geom_references and geomx_references leave it
// out for these types and tree_vertices takes it up. All three must use this same test, or a range
// would be checked twice or not at all.
bool is_tree(const xr_ogf& model)
{
	return model.model_type() == mt_tree || model.model_type() == mt_tree_progressive;
}

// Where one visual's reference into a geometry file goes wrong, or empty. The vertex range of a tree
// is left to its own check: the merge keeps those vertices in place by it.
std::string bad_reference(const char* file, const xr_level_geom* geom, const ogf_geom_ref& ref, bool vertices,
	bool indices, bool vertex_range)
{
	char text[256];
	// A missing file is a failure here rather than a skip, since the visual plainly refers to it.
	if (!geom) {
		std::snprintf(text, sizeof(text), "refers to %s, which is not in the folder", file);
		return text;
	}
	if (vertices) {
		// Must come before the size is read, because the index is used on the buffer list right
		// below.
		if (ref.vb_index >= geom->vbufs.size()) {
			std::snprintf(text, sizeof(text), "vertex buffer %" PRIu32 "; %s has %zu", ref.vb_index, file,
				geom->vbufs.size());
			return text;
		}
		const uint64_t size = geom->vbufs[ref.vb_index]->size();
		// Added in 64 bits, since two 32-bit values can wrap: 4294967290 + 10 would become 4 and
		// seem to fit. A range that ends exactly at the size is valid, such as 90 + 10 of 100.
		if (vertex_range && uint64_t(ref.vb_offset) + ref.vb_count > size) {
			std::snprintf(text, sizeof(text), "vertices %" PRIu32 " + %" PRIu32 " past the %" PRIu64
				" of vertex buffer %" PRIu32 " in %s", ref.vb_offset, ref.vb_count, size, ref.vb_index, file);
			return text;
		}
	}
	// The vertex side comes first, so a visual wrong in both is reported by its vertices. Index
	// ranges are checked for trees too.
	if (indices) {
		if (ref.ib_index >= geom->ibufs.size()) {
			std::snprintf(text, sizeof(text), "index buffer %" PRIu32 "; %s has %zu", ref.ib_index, file,
				geom->ibufs.size());
			return text;
		}
		const uint64_t size = geom->ibufs[ref.ib_index]->size();
		if (uint64_t(ref.ib_offset) + ref.ib_count > size) {
			std::snprintf(text, sizeof(text), "indices %" PRIu32 " + %" PRIu32 " past the %" PRIu64
				" of index buffer %" PRIu32 " in %s", ref.ib_offset, ref.ib_count, size, ref.ib_index, file);
			return text;
		}
	}
	return {};
}

check_result geom_references(const level_files& f)
{
	const auto& models = f.level->visuals.models;
	for (size_t i = 0; i < models.size(); ++i) {
		const xr_ogf& m = *models[i];
		const ogf_geom_ref ref{m.vb_index(), m.vb_offset(), m.vb_count(), m.ib_index(), m.ib_offset(), m.ib_count()};
		// One combined reference stands for both kinds; otherwise each kind counts only if its own
		// chunk was loaded. A visual with neither has nothing to compare and needs no level.geom.
		const bool vertices = m.has_geom_ref() || m.loaded(ogf_chunk_vertex_ref);
		const bool indices = m.has_geom_ref() || m.loaded(ogf_chunk_index_ref);
		std::string problem;
		if (vertices || indices)
			problem = bad_reference("level.geom", f.geom.get(), ref, vertices, indices, !is_tree(m));
		// Asked only when the buffers are in order, so the first problem is the one reported.
		// Without level.geom the count is 0 and any index fails.
		if (problem.empty() && m.model_type() == mt_tree_progressive) {
			const size_t swibufs = f.geom ? f.geom->swibufs.size() : 0;
			if (m.swi_index() >= swibufs)
				return failed("visual %zu: slide-window buffer %" PRIu32 "; level.geom has %zu", i, m.swi_index(),
					swibufs);
		}
		if (!problem.empty())
			return failed("visual %zu: %s", i, problem.c_str());
	}
	return passed();
}

check_result geomx_references(const level_files& f)
{
	const auto& models = f.level->visuals.models;
	for (size_t i = 0; i < models.size(); ++i) {
		const xr_ogf& m = *models[i];
		if (!m.has_fastpath())
			continue;
		// The fast path refers into level.geomx, whose buffers are numbered apart from those of
		// level.geom. Vertices and indices are both checked, as the reference carries both.
		std::string problem = bad_reference("level.geomx", f.geomx.get(), m.fastpath().geom, true, true, !is_tree(m));
		if (!problem.empty())
			return failed("visual %zu fast path: %s", i, problem.c_str());
	}
	return passed();
}

// A tree's vertex range in one buffer file; a buffer index that is itself wrong is the reference
// checks' to report.
std::string bad_tree_range(const char* file, const xr_level_geom* geom, const ogf_geom_ref& ref)
{
	// Returns empty for a missing file too. The index test also guards the look-up on the next
	// line.
	if (!geom || ref.vb_index >= geom->vbufs.size())
		return {};
	const uint64_t size = geom->vbufs[ref.vb_index]->size();
	if (uint64_t(ref.vb_offset) + ref.vb_count <= size)
		return {};
	char text[256];
	std::snprintf(text, sizeof(text), "vertices %" PRIu32 " + %" PRIu32 " past the %" PRIu64
		" of vertex buffer %" PRIu32 " in %s", ref.vb_offset, ref.vb_count, size, ref.vb_index, file);
	return text;
}

check_result tree_vertices(const level_files& f)
{
	const auto& models = f.level->visuals.models;
	for (size_t i = 0; i < models.size(); ++i) {
		const xr_ogf& m = *models[i];
		if (!is_tree(m))
			continue;
		if (m.has_geom_ref() || m.loaded(ogf_chunk_vertex_ref)) {
			// The index fields are zero because only the vertex range is looked at.
			const ogf_geom_ref ref{m.vb_index(), m.vb_offset(), m.vb_count(), 0, 0, 0};
			std::string problem = bad_tree_range("level.geom", f.geom.get(), ref);
			if (!problem.empty())
				return failed("visual %zu (tree): %s", i, problem.c_str());
		}
		// Tested apart from the reference above: a tree may have either or both, and each range
		// lies in its own file.
		if (m.has_fastpath()) {
			std::string problem = bad_tree_range("level.geomx", f.geomx.get(), m.fastpath().geom);
			if (!problem.empty())
				return failed("visual %zu (tree) fast path: %s", i, problem.c_str());
		}
	}
	return passed();
}

check_result ai_links(const level_files& f)
{
	const auto& nodes = f.ai->nodes;
	for (size_t i = 0; i < nodes.size(); ++i)
		for (unsigned k = 0; k < k_ai_link_slots; ++k) {
			const uint32_t target = nodes[i].link(k);
			// A slot without a link holds a marker value and not a node index, so it is let
			// through before the range test.
			if (target != k_ai_no_link && target >= nodes.size())
				return failed("node %zu link %u: node %" PRIu32 "; level.ai has %zu nodes", i, k, target, nodes.size());
		}
	return passed();
}

// Only the target can be wrong here; the edge's own index is its place in the list.
check_result graph_edges(const level_files& f)
{
	const size_t vertices = f.graph->vertices.size();
	const auto& edges = f.graph->edges;
	for (size_t i = 0; i < edges.size(); ++i)
		if (edges[i].target >= vertices)
			return failed("edge %zu: vertex %" PRIu32 "; level.graph has %zu vertices", i, edges[i].target, vertices);
	return passed();
}

check_result detail_models(const level_files& f)
{
	const size_t models = f.details->models.size();
	const auto& slots = f.details->slots;
	for (size_t i = 0; i < slots.size(); ++i)
		for (unsigned k = 0; k < 4; ++k) {
			const uint32_t id = slots[i].model_id(k);
			// An empty item is let through first, as its id stands for no model. Each slot has
			// four items, and each is judged on its own.
			if (id != k_detail_empty_id && id >= models)
				return failed("slot %zu item %u: model %" PRIu32 "; level.details has %zu models (63 is empty)", i, k,
					id, models);
		}
	return passed();
}

// The level's own lightmap files, where the merge copies them from: the numbered pairs lie in the
// level folder, a terrain entry's lightmap in its terrain folder (its 8-character folder prefix
// replaced). A lone lightmap of any other entry is a game texture, not a file of the level.
std::vector<std::string> lightmap_files_of(const xr_level_shaders& shaders, size_t entry)
{
	const std::string& first = shaders.lightmaps1[entry];
	const std::string& second = shaders.lightmaps2[entry];
	// Both lightmaps present make a numbered pair, and both files are expected.
	if (!first.empty() && !second.empty())
		return {first + ".dds", second + ".dds"};
	// The first 8 characters are dropped whatever they are: terrain\field_lm becomes
	// terrain\field_lm.dds. A name of 8 characters or fewer leaves only terrain\.dds.
	if (!first.empty() && shaders.textures[entry].find("terrain") != std::string::npos)
		return {"terrain\\" + (first.size() > 8 ? first.substr(8) : std::string()) + ".dds"};
	return {};
}

check_result lightmap_files(const level_files& f)
{
	const xr_level_shaders& shaders = f.level->shaders;
	// Entries that name no file of the level give an empty list and are passed over without a look
	// at the folder.
	for (size_t i = 0; i < shaders.size(); ++i)
		for (const std::string& file : lightmap_files_of(shaders, i))
			if (!f.exists(file))
				return failed("shader %zu: no lightmap file %s in the level folder", i, file.c_str());
	return passed();
}

check_result breakable_meshes(const level_files& f)
{
	// Skipped rather than failed: without the classes the objects cannot be read, which says
	// nothing about the level.
	if (!f.class_config)
		return {check_status::skipped, "no class configuration (system.ltx) to read level.spawn's objects with"};
	const auto& entities = f.spawn->entities;
	for (size_t i = 0; i < entities.size(); ++i) {
		const cse_abstract& e = *entities[i];
		// The object's name is itself the file name to look for in the level folder.
		if (e.section_name == "breakable_object" && !f.exists(e.name))
			return failed("object %zu \"%s\": no file %s in the level folder", i, e.name.c_str(), e.name.c_str());
	}
	return passed();
}

// The files a merge stops without: neither the game nor the merge can use the folder without them,
// so their absence is a failure, not a reason to skip.
check_result required_files(const level_files& f)
{
	std::string missing;
	// The list of files comes from the merge's own steps, so a step whose rule becomes stops is
	// covered here without a change. All missing files are gathered, so one run names them
	// together.
	for (const merge_step_entry& step : merge_steps()) {
		if (step.rule != missing_file::stops || f.exists(step.file_name))
			continue;
		missing += missing.empty() ? "" : ", ";
		missing += step.file_name;
	}
	if (missing.empty())
		return passed();
	return failed("not in the folder: %s, which every level has", missing.c_str());
}

// A whole file is written under a temporary name and renamed when complete: one left behind is
// a write that never finished.
check_result temporary_files(const level_files& f)
{
	const path_alias* folder = xr_file_system::instance().find_alias(f.alias);
	// Without a folder behind the alias there is nothing to list, and the check passes.
	if (!folder)
		return passed();
	// The empty string is the level folder itself. The others end in a backslash because they are
	// put straight before the file name in the message.
	for (const char* sub : {"", "terrain\\", "meshes\\"}) {
		std::vector<std::string> names;
		// A subfolder that cannot be listed is passed over, so a level without it does not fail.
		if (!xr_platform::list_folder(folder->path + sub, names))
			continue;
		// Sorted so that the name reported does not depend on the order in which the system lists
		// the folder.
		std::sort(names.begin(), names.end());
		const std::string_view suffix = xr_file_system::k_temporary_suffix;
		for (const std::string& name : names) {
			// The name must be longer than the suffix, so a file called just by the suffix is not
			// counted.
			if (name.size() > suffix.size() && name.ends_with(suffix))
				return failed("%s%s is left from a write that did not finish", sub, name.c_str());
		}
	}
	return passed();
}

} // namespace

// Built on the first call and kept for the whole run; the outcomes point into this list, so it
// must not be changed afterwards. Its order is the order of the report.
const std::vector<level_check>& level_checks()
{
	// The third value lists the files that must be loaded for the check to run. A check that reads
	// a file without testing for it must list it here, or it would follow an empty pointer. The
	// two geometry checks list only level, because they report a missing level.geom or level.geomx
	// themselves.
	static const std::vector<level_check> checks = {
		{"required_files", "the folder holds level, level.geom and level.cform", {}, required_files},
		{"temporary_files", "no file is left half-written (*.~tmp)", {}, temporary_files},
		{"gct_node_count", "the cross table has one entry per AI map node", {"level.gct", "level.ai"}, gct_node_count},
		{"gct_graph_vertex_count", "the cross table counts the graph's vertices", {"level.gct", "level.graph"},
			gct_graph_vertex_count},
		{"gct_vertices", "cross-table vertices lie below the graph's vertex count", {"level.gct", "level.graph"},
			gct_vertices},
		{"cform_sectors", "collision faces name sectors of the level", {"level.cform", "level"}, cform_sectors},
		{"cform_vertices", "collision faces name vertices of the collision form", {"level.cform"}, cform_vertices},
		{"sector_roots", "sector roots are visuals of the level", {"level"}, sector_roots},
		{"hierarchy_children", "hierarchy children are visuals of the level", {"level"}, hierarchy_children},
		{"lod_children", "LOD children are visuals of the level", {"level"}, lod_children},
		{"portal_sectors", "portals join sectors of the level", {"level"}, portal_sectors},
		{"visual_shaders", "visual shader ids lie below the shader count", {"level"}, visual_shaders},
		{"glow_shaders", "glow shader ids lie below the shader count", {"level"}, glow_shaders},
		{"geom_references", "visual buffer references and ranges lie inside level.geom", {"level"}, geom_references},
		{"geomx_references", "fast-path buffer references and ranges lie inside level.geomx", {"level"},
			geomx_references},
		{"tree_vertices", "tree vertex ranges lie inside their buffers", {"level"}, tree_vertices},
		{"ai_links", "AI map links name nodes of the map", {"level.ai"}, ai_links},
		{"graph_edges", "graph edges name vertices of the graph", {"level.graph"}, graph_edges},
		{"detail_models", "detail slots name models of the list or 63", {"level.details"}, detail_models},
		{"lightmap_files", "every lightmap file the shader list names is in the folder", {"level"}, lightmap_files},
		{"breakable_meshes", "every breakable mesh the spawn file names is in the folder", {"level.spawn"},
			breakable_meshes},
	};
	return checks;
}

check_result run_level_check(const level_check& check, const level_files& files)
{
	std::string missing;
	// Goes through all needed files instead of stopping at the first absent one, so the note names
	// each of them. A check with an empty list always runs.
	for (std::string_view file : check.needs)
		if (!files.loaded(file)) {
			if (!missing.empty())
				missing += ", ";
			missing += file;
		}
	if (!missing.empty())
		return {check_status::skipped, "not in the folder: " + missing};
	return check.run(files);
}

// Gives one outcome per check, skipped ones included, so the counts in the report add up to the
// whole table. A failed check does not stop those after it.
std::vector<check_outcome> run_level_checks(const level_files& files)
{
	std::vector<check_outcome> outcomes;
	for (const level_check& check : level_checks())
		outcomes.push_back({&check, run_level_check(check, files)});
	return outcomes;
}
