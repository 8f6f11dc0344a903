/*
 * Proves that each level check fires on the inconsistency it is meant for and on nothing else. A
 * generated level is loaded, one entry of broken_levels() damages it and returns the message to
 * expect, and the whole list of checks is run again, either on the damaged objects in memory or on
 * files written out and reloaded. Loading and writing both go through the process-wide file
 * system, which generated_level points at its own folder, so just one such level can be in use at
 * a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "inspect/level_checks.h"
#include "inspect/level_files.h"
#include "render/xr_ogf.h"
#include "tests/inspect_test_support.h"

namespace {

// Loading and write_back share this alias, so a file written by a case is the one the next load
// reads.
constexpr const char* k_alias = "$inspect_level$";

// A generated game with one level, "lvl", and this process's file system pointed at it.
class generated_level {
public:
	generated_level()
	{
		make_sample_game(game_.path(), {"lvl"});
		xr_file_system& fs = xr_file_system::instance();
		// The file system is shared by the whole process and still holds the aliases of the
		// previous test's level. They are dropped before new ones are defined.
		fs.clear();
		fs.define_alias("$game_config$", (game_.path() / "config").string(), "");
		fs.define_alias(k_alias, folder().string(), "");
	}
	std::filesystem::path folder() const { return game_.path() / "levels" / "lvl"; }
	const std::filesystem::path& game() const { return game_.path(); }
	// Reads the folder anew on each call, which is how a test sees files written or removed since
	// the last load.
	level_files load() const { return load_level_files(k_alias); }

private:
	// Held as a member so that the folder lasts as long as the object whose aliases point into it.
	temp_folder game_;
};

// Serializes into memory first and then saves the result in one go. ASSERT_TRUE returns from this
// function alone: after a failed save the test is marked as failed but its caller carries on.
template <class T> void write_back(const T& object, const char* file_name)
{
	xr_memory_writer w;
	object.save(w);
	ASSERT_TRUE(xr_file_writer::save_whole(xr_file_system::instance().open_writer(k_alias, file_name), w)) << file_name;
}

// Every check but the named one holds; the named one fails with the detail.
void expect_only_failure(const level_files& files, const std::string& check, const std::string& detail)
{
	// A skipped check counts as a failure here too, because the others must have status passed.
	// The name must exist in level_checks(), or the loop would merely confirm that everything
	// passes; the parameterized test asserts that beforehand.
	for (const check_outcome& c : run_level_checks(files)) {
		if (c.check->name == check) {
			EXPECT_EQ(c.result.status, check_status::failed) << check;
			EXPECT_EQ(c.result.detail, detail);
		} else {
			EXPECT_EQ(c.result.status, check_status::passed) << c.check->name << ": " << c.result.detail;
		}
	}
}

// Picks the lowest index that matches, since a check reports the first offending record. When
// nothing matches, the test is marked as failed and 0 is returned, as ADD_FAILURE does not stop
// the caller.
size_t first_visual(const level_files& f, const std::function<bool(const xr_ogf&)>& wanted)
{
	const auto& models = f.level->visuals.models;
	for (size_t i = 0; i < models.size(); ++i)
		if (wanted(*models[i]))
			return i;
	ADD_FAILURE() << "the generated level has no such visual";
	return 0;
}

// The values go through C varargs, so their types must fit the format exactly: %zu for size_t, %u
// for uint32_t, and c_str() for strings. Results longer than 511 characters are cut.
std::string text(const char* format, auto... values)
{
	char buffer[512];
	std::snprintf(buffer, sizeof(buffer), format, values...);
	return buffer;
}

// One inconsistency: what it breaks (returning the detail its check must give), in memory, and
// which file it then writes back with the project's writer (none: the loaders themselves refuse
// such a file, so the check can only meet it in memory).
struct broken_level {
	// Must equal the name of a check in level_checks(). It also becomes the test's name.
	const char* check;
	std::function<std::string(level_files&, const std::filesystem::path& folder)> breaks;
	// Null runs the checks on the changed objects in memory. An empty function means that the
	// damage was done to the folder itself, so a plain reload is enough to meet it.
	std::function<void(const level_files&)> write;
};

const std::vector<broken_level>& broken_levels()
{
	static const std::vector<broken_level> cases = {
		{"required_files",
			[](level_files&, const std::filesystem::path& folder) {
				// The files are removed after loading and the case has no writer, so the loaded
				// geometry stays in memory. After a reload, the checks that need these files would
				// be skipped and the case would fail. The message lists the files in an order of
				// its own, not that of removal.
				std::filesystem::remove(folder / "level.cform");
				std::filesystem::remove(folder / "level.geom");
				return std::string("not in the folder: level.geom, level.cform, which every level has");
			},
			nullptr},
		{"temporary_files",
			[](level_files&, const std::filesystem::path& folder) {
				// Two leftovers are made, one of them in a subfolder, yet the message names just
				// the one in the level folder itself.
				write_text_file(folder / "meshes" / "brkbl#0.ogf.~tmp", "half");
				write_text_file(folder / "level.spawn.~tmp", "half");
				return std::string("level.spawn.~tmp is left from a write that did not finish");
			},
			[](const level_files&) {}},
		{"gct_node_count",
			[](level_files& f, auto&) {
				// With 100 nodes, dropping the last entry leaves 99, and node 99 is the first
				// without one.
				f.gct->entries.pop_back();
				const size_t n = f.ai->nodes.size();
				return text("level.gct has %zu nodes, level.ai %zu: node %zu has no entry", n - 1, n, n - 1);
			},
			[](const level_files& f) { write_back(*f.gct, "level.gct"); }},
		{"gct_graph_vertex_count",
			[](level_files& f, auto&) {
				// Only the stored count changes. The entries still point at existing vertices, so
				// gct_vertices keeps passing.
				++f.gct->graph_vertex_count;
				return text("level.gct counts %zu graph vertices, level.graph has %zu", f.graph->vertices.size() + 1,
					f.graph->vertices.size());
			},
			[](const level_files& f) { write_back(*f.gct, "level.gct"); }},
		{"gct_vertices",
			[](level_files& f, auto&) {
				// Valid indices end at size - 1, so the size itself is the smallest bad value.
				// Most of the cases below use the same step just past the end.
				f.gct->entries[5].graph_vertex = uint16_t(f.graph->vertices.size());
				return text("entry 5: graph vertex %zu; level.graph has %zu vertices", f.graph->vertices.size(),
					f.graph->vertices.size());
			},
			nullptr},
		{"cform_sectors",
			[](level_files& f, auto&) {
				const size_t sectors = f.level->sectors.sectors.size();
				f.cform->faces[7].set_sector(uint16_t(sectors));
				return text("face 7: sector %zu; level has %zu sectors", sectors, sectors);
			},
			[](const level_files& f) { write_back(*f.cform, "level.cform"); }},
		{"cform_vertices",
			[](level_files& f, auto&) {
				const size_t vertices = f.cform->vertices.size();
				f.cform->faces[3].v[1] = uint32_t(vertices);
				return text("face 3 corner 1: vertex %zu; level.cform has %zu vertices", vertices, vertices);
			},
			[](const level_files& f) { write_back(*f.cform, "level.cform"); }},
		{"sector_roots",
			[](level_files& f, auto&) {
				const size_t visuals = f.level->visuals.models.size();
				f.level->sectors.sectors[1].root = uint32_t(visuals);
				return text("sector 1: root visual %zu; level has %zu visuals", visuals, visuals);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"hierarchy_children",
			[](level_files& f, auto&) {
				// At least two children are required, because the second one is the one
				// overwritten.
				const size_t v = first_visual(f, [](const xr_ogf& m) {
					return m.model_type() == mt_hierarchy && m.child_indices().size() > 1;
				});
				const size_t visuals = f.level->visuals.models.size();
				f.level->visuals.models[v]->child_indices()[1] = uint32_t(visuals);
				return text("visual %zu (hierarchy) child 1: visual %zu; level has %zu visuals", v, visuals, visuals);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"lod_children",
			[](level_files& f, auto&) {
				const size_t v = first_visual(
					f, [](const xr_ogf& m) { return m.model_type() == mt_lod && !m.child_indices().empty(); });
				const size_t visuals = f.level->visuals.models.size();
				// Goes four further than the first bad index, so a check that looked only for
				// equality with the count would miss it.
				f.level->visuals.models[v]->child_indices()[0] = uint32_t(visuals + 4);
				return text("visual %zu (LOD) child 0: visual %zu; level has %zu visuals", v, visuals + 4, visuals);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"portal_sectors",
			[](level_files& f, auto&) {
				const size_t sectors = f.level->sectors.sectors.size();
				f.level->portals.portals[2].second_sector = uint16_t(sectors);
				return text("portal 2: second sector %zu; level has %zu sectors", sectors, sectors);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"visual_shaders",
			[](level_files& f, auto&) {
				const size_t shaders = f.level->shaders.size();
				f.level->visuals.models[4]->set_shader_id(uint16_t(shaders));
				return text("visual 4: shader %zu; level has %zu shaders", shaders, shaders);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"glow_shaders",
			[](level_files& f, auto&) {
				const size_t shaders = f.level->shaders.size();
				// Both ids get the same bad value, so the message is the same whichever of them is
				// looked at.
				f.level->glows.glows[1].shader_id = f.level->glows.glows[1].shader_id2 = uint16_t(shaders + 1);
				return text("glow 1: shader %zu; level has %zu shaders", shaders + 1, shaders);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"geom_references",
			[](level_files& f, auto&) {
				const size_t v = first_visual(
					f, [](const xr_ogf& m) { return m.model_type() == mt_normal && m.has_geom_ref(); });
				xr_ogf& m = *f.level->visuals.models[v];
				const size_t ibufs = f.geom->ibufs.size();
				// The index can be moved only by adding to it, so the difference is added. With 3
				// buffers and index 1, adding 2 gives 3, the first that does not exist.
				m.add_ib_index(uint32_t(ibufs) - m.ib_index());
				return text("visual %zu: index buffer %zu; level.geom has %zu", v, ibufs, ibufs);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"geomx_references",
			[](level_files& f, auto&) {
				const size_t v = first_visual(
					f, [](const xr_ogf& m) { return m.model_type() == mt_progressive && m.has_fastpath(); });
				ogf_geom_ref& ref = f.level->visuals.models[v]->fastpath().geom;
				const uint64_t size = f.geomx->vbufs[ref.vb_index]->size();
				// Makes the range end exactly one vertex too far: with 100 vertices and offset 40
				// the count becomes 61, and 40 + 61 = 101.
				ref.vb_count = uint32_t(size) - ref.vb_offset + 1;
				return text("visual %zu fast path: vertices %u + %u past the %llu of vertex buffer %u in level.geomx", v,
					ref.vb_offset, ref.vb_count, (unsigned long long)size, ref.vb_index);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"tree_vertices",
			[](level_files& f, auto&) {
				const size_t v = first_visual(
					f, [](const xr_ogf& m) { return m.model_type() == mt_tree && m.has_fastpath(); });
				ogf_geom_ref& ref = f.level->visuals.models[v]->fastpath().geom;
				const uint64_t size = f.geomx->vbufs[ref.vb_index]->size();
				// Starting at the very end puts even one vertex outside the buffer, so the count
				// can stay as it is. The visual must be a tree: geomx_references has to go on
				// passing for this case.
				ref.vb_offset = uint32_t(size);
				return text("visual %zu (tree) fast path: vertices %u + %u past the %llu of vertex buffer %u in "
					"level.geomx", v, ref.vb_offset, ref.vb_count, (unsigned long long)size, ref.vb_index);
			},
			[](const level_files& f) { write_back(*f.level, "level"); }},
		{"ai_links",
			[](level_files& f, auto&) {
				const size_t nodes = f.ai->nodes.size();
				f.ai->nodes[10].set_link(2, uint32_t(nodes));
				return text("node 10 link 2: node %zu; level.ai has %zu nodes", nodes, nodes);
			},
			[](const level_files& f) { write_back(*f.ai, "level.ai"); }},
		{"graph_edges",
			[](level_files& f, auto&) {
				const size_t vertices = f.graph->vertices.size();
				f.graph->edges[3].target = uint32_t(vertices);
				return text("edge 3: vertex %zu; level.graph has %zu vertices", vertices, vertices);
			},
			nullptr},
		{"detail_models",
			[](level_files& f, auto&) {
				const size_t models = f.details->models.size();
				// Id 63 marks an empty item, so this works only while the level does not have
				// exactly 63 models.
				f.details->slots[9].set_model_id(3, uint32_t(models));
				return text("slot 9 item 3: model %zu; level.details has %zu models (63 is empty)", models, models);
			},
			[](const level_files& f) { write_back(*f.details, "level.details"); }},
		{"lightmap_files",
			[](level_files& f, const std::filesystem::path& folder) {
				const xr_level_shaders& s = f.level->shaders;
				size_t entry = 0;
				// Looks for the first shader with both lightmaps set, then removes the file of its
				// second one, so the message shows that the second name is checked as well.
				while (entry < s.size() && (s.lightmaps1[entry].empty() || s.lightmaps2[entry].empty()))
					++entry;
				EXPECT_LT(entry, s.size()) << "the generated level has no lightmap pair";
				std::filesystem::remove(folder / (s.lightmaps2[entry] + ".dds"));
				return text("shader %zu: no lightmap file %s.dds in the level folder", entry, s.lightmaps2[entry].c_str());
			},
			[](const level_files&) {}},
		{"breakable_meshes",
			[](level_files& f, const std::filesystem::path& folder) {
				size_t object = 0;
				const auto& entities = f.spawn->entities;
				while (object < entities.size() && entities[object]->section_name != "breakable_object")
					++object;
				EXPECT_LT(object, entities.size()) << "the generated level has no breakable";
				const std::string name = entities[object]->name;
				// The object's name holds a folder and a file separated by a backslash, while the
				// path on disk is built from parts. For a name such as meshes\brkbl#0.ogf this
				// keeps brkbl#0.ogf. Without a backslash, npos + 1 wraps to 0 and the whole name
				// is kept. The message uses the full name.
				std::filesystem::remove(folder / "meshes" / name.substr(name.find('\\') + 1));
				return text("object %zu \"%s\": no file %s in the level folder", object, name.c_str(), name.c_str());
			},
			[](const level_files&) {}},
	};
	return cases;
}

// The baseline for the broken cases: a failure there can be put down to the damage only if the
// untouched level passes. Asking for passed rather than not failed also rules out skipped checks,
// and thus files that were not loaded.
TEST(inspect_checks, a_generated_level_passes_every_check)
{
	generated_level game;
	const level_files files = game.load();
	for (std::string_view name : {"level", "level.geom", "level.geomx", "level.cform", "level.ai", "level.graph", "level.gct",
			 "level.details", "level.spawn"})
		EXPECT_TRUE(files.loaded(name)) << name;
	for (const check_outcome& c : run_level_checks(files))
		EXPECT_EQ(c.result.status, check_status::passed) << c.check->name << ": " << c.result.detail;
}

TEST(inspect_checks, a_check_is_skipped_when_a_file_it_needs_is_missing)
{
	generated_level game;
	// Removed before loading, so the file counts as absent instead of staying in memory.
	std::filesystem::remove(game.folder() / "level.graph");
	const level_files files = game.load();
	for (const check_outcome& c : run_level_checks(files)) {
		const bool needs_graph =
			std::find(c.check->needs.begin(), c.check->needs.end(), "level.graph") != c.check->needs.end();
		EXPECT_EQ(c.result.status, needs_graph ? check_status::skipped : check_status::passed) << c.check->name;
		if (needs_graph) {
			EXPECT_EQ(c.result.detail, "not in the folder: level.graph");
		}
	}
}

TEST(inspect_checks, every_check_has_a_case_that_breaks_it)
{
	for (const level_check& check : level_checks()) {
		bool found = false;
		for (const broken_level& b : broken_levels())
			found = found || b.check == std::string_view(check.name);
		EXPECT_TRUE(found) << check.name;
	}
}

// The parameter is an index into broken_levels(), which case_name turns into a readable test name.
class inspect_broken_level : public ::testing::TestWithParam<size_t> {};

TEST_P(inspect_broken_level, fires_exactly_its_check_naming_the_first_offending_record)
{
	const broken_level& b = broken_levels()[GetParam()];
	ASSERT_TRUE(std::any_of(level_checks().begin(), level_checks().end(),
		[&](const level_check& c) { return b.check == std::string_view(c.name); }))
		<< b.check;
	generated_level game;
	level_files files = game.load();
	// The expected message is worked out while the damage is made, from the sizes in memory, so it
	// does not depend on how large the generated level is.
	const std::string detail = b.breaks(files, game.folder());
	if (!b.write) {
		expect_only_failure(files, b.check, detail);
		return;
	}
	b.write(files);
	// The reload shows that the damage survives being written and read, and that the check finds
	// it in real files.
	expect_only_failure(game.load(), b.check, detail);
}

// The test framework accepts only letters, digits and underscores in these names and needs them to
// be unique, so a check can have just one entry in broken_levels().
std::string case_name(const ::testing::TestParamInfo<size_t>& info) { return broken_levels()[info.param].check; }

// The range excludes its end. The table is a static inside a function, so it is built on first use
// even though this line runs during static initialization.
INSTANTIATE_TEST_SUITE_P(cases, inspect_broken_level, ::testing::Range<size_t>(0, broken_levels().size()), case_name);

// The two inconsistencies the loaders refuse: written to a file, they make the level unreadable.
TEST(inspect_checks, files_the_loaders_refuse_stop_the_inspector_naming_the_file)
{
	struct refused {
		const char* check;
		const char* file;
		// A plain function pointer is enough, as these lambdas capture nothing.
		void (*write)(const level_files&);
	};
	const refused cases[] = {
		{"gct_vertices", "level.gct", [](const level_files& f) { write_back(*f.gct, "level.gct"); }},
		{"graph_edges", "level.graph", [](const level_files& f) { write_back(*f.graph, "level.graph"); }},
	};
	for (const refused& r : cases) {
		SCOPED_TRACE(r.check);
		generated_level game;
		level_files files = game.load();
		// Applies the same damage as the in-memory case. The returned message is dropped, because
		// the loader stops before any check could give it.
		for (const broken_level& b : broken_levels())
			if (b.check == std::string_view(r.check))
				b.breaks(files, game.folder());
		r.write(files);
		// Runs the inspector as a separate program, since what counts here is its exit status and
		// what it prints.
		tool_run run = run_terrastitch_inspect(game.game(), {"lvl"});
		EXPECT_EQ(run.exit_status, 2) << run.err;
		EXPECT_NE(run.err.find(std::string("levels\\lvl\\") + r.file + ": damaged data"), std::string::npos) << run.err;
	}
}

} // namespace
