/*
 * Checks how a child's level.spawn and its breakable meshes are joined to a parent's.
 * copy_breakable_meshes counts the parent's meshes and queues both levels' files for the
 * destination, with the child's numbers following on; process uses that count to rename breakables
 * and the parent's ladder count to rename ladders, and also shifts positions and sets graph point
 * locations; merge then appends the child's objects. Queued files appear in the destination after
 * commit_copies. The fixture gives each test its own folders p, c and d, and the step tests run
 * the whole path from files to files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_packet.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_world.h"
#include "entities/xr_level_spawn.h"
#include "merge/copy_meshes.h"
#include "merge/merge_level_spawn.h"
#include "merge/merge_step.h"
#include "tests/spawn_record_support.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"
#include "tools/sample_level_spawn.h"
#include "tools/sample_system_ltx.h"

namespace {

namespace fs = std::filesystem;

// Parent, child and destination level folders with the driver's level and mesh aliases.
class merge_level_spawn_test : public testing::Test {
protected:
	void SetUp() override
	{
		use_level_folders(root.path());
		// the_hand_offs is shared between tests, so the shift is cleared here and again in
		// TearDown for tests that do not set it.
		the_hand_offs.settings.shift = {};
	}
	void TearDown() override
	{
		// The program's file system outlives the test; clearing it keeps this test's aliases from
		// reaching the next one.
		xr_file_system::instance().clear();
		the_hand_offs.settings.shift = {};
	}

	// A level's sample level.spawn and its mesh files, and the sample class configuration.
	std::vector<uint8_t> sample_level(const std::string& level, uint32_t seed, const sample_level_spawn_shape& shape)
	{
		// The configuration has to be in place before a spawn file is loaded, because objects are
		// made by the class it gives their section.
		write_text_file(root.path() / "config" / "system.ltx", make_sample_system_ltx());
		xr_file_system::instance().define_alias("$game_config$", root.str(), "config");
		sample_rng rng(seed);
		xr_memory_writer w;
		write_sample_level_spawn(w, rng, shape);
		write_text_file(root.path() / level / "level.spawn", std::string(reinterpret_cast<const char*>(w.data()), w.size()));
		// Seven characters are cut from the mesh name, the length of the prefix meshes\, since the
		// folder is already part of the path.
		for (const sample_file& mesh : make_sample_breakable_meshes(shape))
			write_text_file(root.path() / level / "meshes" / mesh.name.substr(7),
				std::string(mesh.bytes.begin(), mesh.bytes.end()));
		return w.buffer();
	}
	xr_level_spawn dest_spawn()
	{
		const std::string bytes = read_whole_file(root.path() / "d" / "level.spawn");
		xr_reader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
		xr_level_spawn spawn;
		prepare_test_load(spawn);
		spawn.load(r);
		return spawn;
	}

	// Each file holds its level and number, such as p4, so a copied mesh can be traced to its
	// source after being renamed.
	void meshes(const std::string& level, std::initializer_list<int> numbers)
	{
		for (int n : numbers)
			write_text_file(root.path() / level / "meshes" / breakable_mesh_name(uint32_t(n)), level + std::to_string(n));
	}
	std::string dest_mesh(int n) { return read_whole_file(root.path() / "d" / "meshes" / breakable_mesh_name(uint32_t(n))); }
	size_t dest_mesh_count()
	{
		// A directory_iterator throws on a missing folder, so that case is answered first with
		// zero.
		if (!fs::exists(root.path() / "d" / "meshes"))
			return 0;
		return size_t(std::distance(fs::directory_iterator(root.path() / "d" / "meshes"), fs::directory_iterator()));
	}

	temp_folder root;
};

template <class T> T& add(xr_level_spawn& spawn, const char* clsid, const char* section, const std::string& name)
{
	auto e = create_entity_of_class(make_clsid(clsid));
	e->section_name = section;
	e->name = name;
	e->version = k_entity_newest_version;
	// Casting the reference throws std::bad_cast if the class id does not make a T, so a wrong
	// pairing fails at once.
	T& object = dynamic_cast<T&>(*e);
	// The list owns the object by pointer, so the returned reference stays good while further
	// objects are added, and tests rely on this to look at objects after process.
	spawn.entities.push_back(std::move(e));
	return object;
}

cse_alife_graph_point& add_point(xr_level_spawn& spawn, uint8_t first_location, const char* section = "graph_point")
{
	auto& point = add<cse_alife_graph_point>(spawn, "AI_GRAPH", section, "point");
	// The other three bytes have known values to show that process replaces the first one alone.
	point.locations[0] = first_location;
	point.locations[1] = 21;
	point.locations[2] = 22;
	point.locations[3] = 23;
	return point;
}

cse_alife_object_breakable& add_breakable(xr_level_spawn& spawn, const std::string& name)
{
	auto& b = add<cse_alife_object_breakable>(spawn, "O_BRKBL", "breakable_object", name);
	b.visual_name = "old visual";
	return b;
}

cse_abstract& add_ladder(xr_level_spawn& spawn, const std::string& name)
{
	return add<cse_alife_object_climable>(spawn, "O_CLMBL", "climable_object", name);
}

} // namespace

TEST_F(merge_level_spawn_test, child_meshes_follow_parent_numbers)
{
	meshes("p", {0, 1, 2, 3, 4});
	meshes("c", {0});
	xr_level_spawn parent, child;
	step_facts facts;
	// The return value is the parent's mesh count and so the amount added to the child's numbers:
	// 0 + 5 = 5.
	EXPECT_EQ(copy_breakable_meshes(xr_file_system::instance(), &parent, child, facts), 5u);
	// The copies are only queued until this call, so the destination is looked at afterwards.
	xr_file_system::instance().commit_copies();
	EXPECT_EQ(parent.breakable_mesh_count, 5u);
	EXPECT_EQ(child.breakable_mesh_count, 1u);
	EXPECT_EQ(dest_mesh(4), "p4");
	EXPECT_EQ(dest_mesh(5), "c0");
	EXPECT_EQ(dest_mesh_count(), 6u);
	EXPECT_EQ(facts.warnings, 0u);
}

// The count ends at the first missing number; the meshes after it are named in a warning.
TEST_F(merge_level_spawn_test, mesh_count_stops_at_first_gap_or_missing_folder)
{
	meshes("p", {0, 1, 3});
	meshes("c", {1, 2, 3, 4, 5});
	xr_level_spawn parent, child;
	step_facts facts;
	testing::internal::CaptureStderr();
	// The parent's run 0, 1 ends before the missing 2, giving 2. The child has no mesh 0, so it
	// counts none although five files exist.
	EXPECT_EQ(copy_breakable_meshes(xr_file_system::instance(), &parent, child, facts), 2u);
	xr_file_system::instance().commit_copies();
	// Three of the child's five left-out meshes are named and the other two are counted.
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"warning: parent's breakable mesh brkbl#2.ogf is missing: brkbl#3.ogf after it is left out of the merged "
		"level\n"
		"warning: child's breakable mesh brkbl#0.ogf is missing: brkbl#1.ogf, brkbl#2.ogf, brkbl#3.ogf and 2 more "
		"after it are left out of the merged level\n");
	EXPECT_EQ(facts.warnings, 2u);
	EXPECT_EQ(child.breakable_mesh_count, 0u);
	EXPECT_EQ(dest_mesh(1), "p1");
	EXPECT_EQ(dest_mesh_count(), 2u);

	// Levels without meshes folders; the parent has no spawn file.
	fs::remove_all(root.path() / "p");
	fs::remove_all(root.path() / "c");
	fs::remove_all(root.path() / "d" / "meshes");
	xr_level_spawn lone;
	step_facts lone_facts;
	EXPECT_EQ(copy_breakable_meshes(xr_file_system::instance(), nullptr, lone, lone_facts), 0u);
	EXPECT_EQ(lone.breakable_mesh_count, 0u);
	// The destination folder is made even when there is nothing to copy.
	EXPECT_TRUE(fs::is_directory(root.path() / "d" / "meshes"));
	EXPECT_EQ(dest_mesh_count(), 0u);
	EXPECT_EQ(lone_facts.warnings, 0u);
}

TEST_F(merge_level_spawn_test, child_mesh_beyond_999_is_fatal)
{
	// Numbers 0 to 998 make 999 meshes, so the child's mesh 0 would still fit as 999 and its mesh
	// 1 is the first to overflow. Empty files do, since the numbering goes by file names.
	for (int n = 0; n < 999; ++n)
		write_text_file(root.path() / "p" / "meshes" / breakable_mesh_name(uint32_t(n)), "");
	meshes("c", {0, 1});
	xr_level_spawn parent, child;
	step_facts facts;
	EXPECT_DEATH(copy_breakable_meshes(xr_file_system::instance(), &parent, child, facts),
		"level.spawn: the child's breakable mesh brkbl#1.ogf would be merged as brkbl#1000.ogf; merged numbers end "
		"at 999\n.*unimplemented code path at copy_meshes:28");
}

TEST_F(merge_level_spawn_test, process_renumbers_breakables_and_ladders_after_parent)
{
	meshes("p", {0, 1, 2, 3, 4});
	meshes("c", {0, 1, 2, 3});
	xr_level_spawn parent, child;
	add_ladder(parent, "clmbl#0");
	add_breakable(parent, "meshes\\brkbl#0.ogf");
	add_ladder(parent, "clmbl#1");
	auto& b3 = add_breakable(child, "meshes\\brkbl#3.ogf");
	// The .dds extension gives way to .ogf in the new name.
	auto& b0 = add_breakable(child, "meshes\\brkbl#0.dds");
	// An empty number reads as 0, so this object ends up with the same name as the one before,
	// which is accepted.
	auto& bare = add_breakable(child, "meshes\\brkbl#.ogf");
	// Four characters is the longest number allowed. The number ends at the first dot after it,
	// and 12 + 5 gives 17 with the leading zeros gone; the child needs no mesh file 12 for this.
	auto& padded = add_breakable(child, "meshes\\brkbl#0012.x.y");
	cse_abstract& l0 = add_ladder(child, "clmbl#0");
	cse_abstract& l7 = add_ladder(child, "clmbl#7");
	// A ladder name with no number at all also counts as 0, giving 0 + 2 = 2.
	cse_abstract& short_ladder = add_ladder(child, "clmbl");
	process(&parent, child, the_hand_offs.inputs());

	// The two ladders, counted from the parent's objects, are the amount added to the child's
	// ladder numbers.
	EXPECT_EQ(parent.climable_count, 2u);
	EXPECT_EQ(b3.name, "meshes\\brkbl#8.ogf");
	// visual_name becomes the new name without its extension.
	EXPECT_EQ(b3.visual_name, "meshes\\brkbl#8");
	EXPECT_EQ(b0.name, "meshes\\brkbl#5.ogf");
	EXPECT_EQ(bare.name, "meshes\\brkbl#5.ogf");
	EXPECT_EQ(padded.name, "meshes\\brkbl#17.ogf");
	EXPECT_EQ(padded.visual_name, "meshes\\brkbl#17");
	EXPECT_EQ(l0.name, "clmbl#2");
	EXPECT_EQ(l7.name, "clmbl#9");
	EXPECT_EQ(short_ladder.name, "clmbl#2");
	// The parent's objects are not renamed.
	EXPECT_EQ(parent.entities[1]->name, "meshes\\brkbl#0.ogf");
	xr_file_system::instance().commit_copies();
	EXPECT_EQ(dest_mesh(8), "c3");
}

TEST_F(merge_level_spawn_test, process_gives_graph_points_the_parents_first_location)
{
	xr_level_spawn parent, child;
	// An object of that section without location bytes is passed over.
	add<cse_alife_object_physic>(parent, "O_PHYSIC", "graph_point", "impostor");
	// The first real graph point supplies the byte, so 7 is taken and the 9 after it has no
	// effect.
	add_point(parent, 7);
	add_point(parent, 9);
	auto& p1 = add_point(child, 1);
	auto& p2 = add_point(child, 2);
	// The section has to match in full and in case, so this one and the next keep their locations.
	auto& prefixed = add_point(child, 3, "graph_point_2");
	auto& capitals = add_point(child, 4, "Graph_Point");
	// The right section is not enough: this object is of another class, has no location bytes, and
	// has to pass through without trouble.
	auto& physic = add<cse_alife_object_physic>(child, "O_PHYSIC", "graph_point", "physic");
	process(&parent, child, the_hand_offs.inputs());
	EXPECT_EQ(p1.locations[0], 7);
	EXPECT_EQ(p2.locations[0], 7);
	EXPECT_EQ(p1.locations[1], 21);
	EXPECT_EQ(p1.locations[3], 23);
	EXPECT_EQ(prefixed.locations[0], 3);
	EXPECT_EQ(capitals.locations[0], 4);
	EXPECT_EQ(physic.name, "physic");

	xr_level_spawn no_points, child2;
	auto& lone = add_point(child2, 5);
	process(&no_points, child2, the_hand_offs.inputs());
	// With no graph point in the parent, the child's byte is set to 0, not kept at 5.
	EXPECT_EQ(lone.locations[0], 0);
}

TEST_F(merge_level_spawn_test, process_shifts_positions_only)
{
	the_hand_offs.settings.shift = {100, 0, -50};
	xr_level_spawn child;
	auto& ladder = add<cse_alife_object_climable>(child, "O_CLMBL", "ladder", "clmbl#3");
	ladder.position = {1, 2, 3};
	ladder.angle = {0.1f, 0.2f, 0.3f};
	shape_def sphere;
	sphere.sphere = {{4, 5, 6}, 1};
	ladder.shapes = {sphere};
	auto& point = add_point(child, 6);
	point.position = {-1, -2, -3};
	process(nullptr, child, the_hand_offs.inputs());
	EXPECT_EQ(ladder.position, (vec3f{101, 2, -47}));
	EXPECT_EQ(ladder.angle, (vec3f{0.1f, 0.2f, 0.3f}));
	EXPECT_EQ(ladder.shapes[0], sphere);
	EXPECT_EQ(ladder.name, "clmbl#3");
	EXPECT_EQ(point.position, (vec3f{99, -2, -53}));
	EXPECT_EQ(point.locations[0], 0);
}

TEST_F(merge_level_spawn_test, process_without_parent_spawn_counts_parent_meshes)
{
	meshes("p", {0, 1});
	meshes("c", {0});
	xr_level_spawn child;
	auto& b = add_breakable(child, "meshes\\brkbl#0.ogf");
	cse_abstract& ladder = add_ladder(child, "clmbl#4");
	// The mesh count comes from the files in the parent's folder, so it is 2 even with no parent
	// spawn, while the ladder count comes from the parent's objects and is then 0.
	process(nullptr, child, the_hand_offs.inputs());
	EXPECT_EQ(b.name, "meshes\\brkbl#2.ogf");
	EXPECT_EQ(ladder.name, "clmbl#4");
	xr_file_system::instance().commit_copies();
	EXPECT_EQ(dest_mesh(2), "c0");
}

TEST_F(merge_level_spawn_test, merge_appends_child_objects_in_order)
{
	xr_level_spawn parent, child;
	add_point(parent, 1).name = "p0";
	add_point(child, 1).name = "c0";
	add_ladder(child, "c1");
	// Called without process, merge leaves the names alone: renumbering has to happen before the
	// lists are joined.
	merge(parent, child);
	ASSERT_EQ(parent.entities.size(), 3u);
	EXPECT_EQ(parent.entities[0]->name, "p0");
	EXPECT_EQ(parent.entities[1]->name, "c0");
	EXPECT_EQ(parent.entities[2]->name, "c1");
	EXPECT_TRUE(child.entities.empty());
}

TEST_F(merge_level_spawn_test, names_that_cannot_be_renumbered_are_fatal)
{
	struct bad_case {
		const char* name;
		std::function<void(xr_level_spawn&)> add_object;
		uint32_t parent_ladders;
		// A regular expression for the error output, hence the escaped parentheses and doubled
		// backslashes in the cases below.
		const char* fatal;
	};
	// The mesh number starts after 13 characters, the length of meshes\brkbl#. That is why the dot
	// in mesh.s\brkbl#3 does not count as the start of an extension, and why the 11 characters of
	// brkbl#3.ogf are too few. The length limit looks at characters, not value, so 00001 fails
	// although it is just 1.
	const bad_case cases[] = {
		{"breakable without extension", [](xr_level_spawn& c) { add_breakable(c, "meshes\\brkbl#3"); }, 0,
			"child object \"meshes\\\\brkbl#3\" \\(breakable_object\\): the name has no extension after the mesh "
			"number\n.*assertion failed at merge_level_spawn:"},
		{"breakable with a dot only in the prefix", [](xr_level_spawn& c) { add_breakable(c, "mesh.s\\brkbl#3"); }, 0,
			"the name has no extension after the mesh number"},
		{"short breakable name", [](xr_level_spawn& c) { add_breakable(c, "brkbl#3.ogf"); }, 0,
			"the name has no extension after the mesh number"},
		{"breakable number of five characters", [](xr_level_spawn& c) { add_breakable(c, "meshes\\brkbl#00001.ogf"); },
			0, "\\(breakable_object\\): the number part of the name is longer than four characters"},
		{"breakable number of 1000", [](xr_level_spawn& c) { add_breakable(c, "meshes\\brkbl#998.ogf"); }, 0,
			"child object \"meshes\\\\brkbl#998.ogf\" \\(breakable_object\\): the merged number 1000 has more than "
			"three digits\n.*unimplemented code path at merge_level_spawn:"},
		{"ladder number of five characters", [](xr_level_spawn& c) { add_ladder(c, "clmbl#12345"); }, 0,
			"child object \"clmbl#12345\" \\(climable_object\\): the number part of the name is longer than four"},
		{"ladder number of 1000", [](xr_level_spawn& c) { add_ladder(c, "clmbl#999"); }, 1,
			"\\(climable_object\\): the merged number 1000 has more than three digits"},
	};
	// Two parent meshes take breakable 998 to 1000; the one parent ladder does the same for ladder
	// 999.
	meshes("p", {0, 1});
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_level_spawn parent, child;
		for (uint32_t k = 0; k < c.parent_ladders; ++k)
			add_ladder(parent, "clmbl#" + std::to_string(k));
		c.add_object(child);
		EXPECT_DEATH(process(&parent, child, the_hand_offs.inputs()), c.fatal);
	}
}

TEST_F(merge_level_spawn_test, step_merges_sample_levels_end_to_end)
{
	sample_level_spawn_shape parent_shape;
	parent_shape.location = 7;
	parent_shape.breakable_meshes = 4;
	parent_shape.ladders = 3;
	sample_level_spawn_shape child_shape;
	child_shape.location = 2;
	child_shape.breakables = 2;
	child_shape.breakable_meshes = 2;
	child_shape.objects_per_section = 1;
	sample_level("p", 1, parent_shape);
	const std::vector<uint8_t> child_file = sample_level("c", 2, child_shape);
	the_hand_offs.settings.shift = {50, 0, 0};
	EXPECT_EQ(run_optional_step<xr_level_spawn>("level.spawn").result, step_result::merged);

	xr_level_spawn merged = dest_spawn();
	xr_reader r(child_file.data(), child_file.size());
	xr_level_spawn child;
	prepare_test_load(child);
	child.load(r);
	// The child's objects are at the end of the list, so the difference in size is the index of
	// the first.
	const size_t parent_objects = merged.entities.size() - child.entities.size();
	ASSERT_GT(parent_objects, 0u);
	for (size_t i = 0; i < child.entities.size(); ++i) {
		const cse_abstract& before = *child.entities[i];
		const cse_abstract& after = *merged.entities[parent_objects + i];
		SCOPED_TRACE(before.name);
		EXPECT_EQ(after.position, before.position + vec3f({50, 0, 0}));
		if (before.section_name == "graph_point") {
			EXPECT_EQ(dynamic_cast<const cse_alife_graph_point&>(after).locations[0], 7);
		}
	}
	// The child's graph points come first, then its two breakables, then a ladder. The breakable
	// numbers 0 and 1 go up by the parent's four meshes, and ladder 0 by its three ladders.
	EXPECT_EQ(merged.entities[parent_objects + child_shape.graph_points]->name, "meshes\\brkbl#4.ogf");
	EXPECT_EQ(merged.entities[parent_objects + child_shape.graph_points + 1]->name, "meshes\\brkbl#5.ogf");
	EXPECT_EQ(merged.entities[parent_objects + child_shape.graph_points + 2]->name, "clmbl#3");
	EXPECT_EQ(dest_mesh(5), "sample mesh brkbl#1.ogf");
	EXPECT_EQ(dest_mesh_count(), 6u);
}

TEST_F(merge_level_spawn_test, step_without_parent_spawn_writes_child_renumbered_after_parent_meshes)
{
	sample_level_spawn_shape shape;
	shape.breakables = 1;
	shape.breakable_meshes = 1;
	shape.ladders = 1;
	sample_level("c", 3, shape);
	// The parent has mesh files but no level.spawn, so the breakable goes from 0 to 3 and the
	// ladder stays at 0.
	meshes("p", {0, 1, 2});
	EXPECT_EQ(run_optional_step<xr_level_spawn>("level.spawn").result, step_result::merged);
	xr_level_spawn merged = dest_spawn();
	ASSERT_GT(merged.entities.size(), shape.graph_points + 1);
	EXPECT_EQ(merged.entities[0]->section_name, "graph_point");
	EXPECT_EQ(dynamic_cast<const cse_alife_graph_point&>(*merged.entities[0]).locations[0], 0);
	EXPECT_EQ(merged.entities[shape.graph_points]->name, "meshes\\brkbl#3.ogf");
	EXPECT_EQ(merged.entities[shape.graph_points + 1]->name, "clmbl#0");
	EXPECT_EQ(dest_mesh(3), "sample mesh brkbl#0.ogf");
}

TEST_F(merge_level_spawn_test, step_without_child_spawn_copies_parent_file)
{
	const std::vector<uint8_t> parent_file = sample_level("p", 4, sample_level_spawn_shape{});
	// The child's folder exists but holds no level.spawn, which makes the step report
	// child_missing and pass the parent's bytes through.
	fs::create_directories(root.path() / "c");
	EXPECT_EQ(run_optional_step<xr_level_spawn>("level.spawn").result, step_result::child_missing);
	EXPECT_EQ(read_whole_file(root.path() / "d" / "level.spawn"), std::string(parent_file.begin(), parent_file.end()));
}

// The child has no level.spawn: the parent's is copied through unread, so what it holds (here a
// record of type 2, which the loader refuses) cannot stop the run.
TEST_F(merge_level_spawn_test, step_without_child_spawn_copies_a_parent_file_it_could_not_load)
{
	xr_memory_writer w;
	w.open_chunk(0);
	for (uint8_t b : {uint8_t(2), uint8_t(0), uint8_t('x'), uint8_t(0)})
		w.write_u8(b);
	w.close_chunk();
	const std::string parent_file(reinterpret_cast<const char*>(w.data()), w.size());
	write_text_file(root.path() / "p" / "level.spawn", parent_file);
	fs::create_directories(root.path() / "c");
	const step_report report = run_optional_step<xr_level_spawn>("level.spawn");
	EXPECT_EQ(report.fate, file_fate::parent_copied);
	EXPECT_EQ(read_whole_file(root.path() / "d" / "level.spawn"), parent_file);
}

// A child whose graph point is a version 90 record: it merges (moved, with the parent's location
// byte) and is written in its own version's layout, so it reads back at that version.
TEST_F(merge_level_spawn_test, step_merges_child_records_below_version_94_in_their_own_layout)
{
	sample_level_spawn_shape parent_shape;
	parent_shape.location = 7;
	sample_level("p", 1, parent_shape);
	spawn_header h;
	h.section = "graph_point";
	h.name = "old_point";
	h.version = 90;
	// Two strings ending in zero, then the four location bytes 1 to 4; the second string reads
	// back as link_level.
	const std::vector<uint8_t> state = {'n', 'e', 'x', 't', 0, 'l', 'e', 'v', 'e', 'l', '_', 'b', 0, 1, 2, 3, 4};
	const std::vector<uint8_t> stored = record(h, state);
	xr_memory_writer w;
	w.open_chunk(0);
	w.write_raw(stored.data(), stored.size());
	w.close_chunk();
	const std::string child_file(reinterpret_cast<const char*>(w.data()), w.size());
	write_text_file(root.path() / "c" / "level.spawn", child_file);
	the_hand_offs.settings.shift = {10, 0, 0};

	EXPECT_EQ(run_optional_step<xr_level_spawn>("level.spawn").fate, file_fate::merged);
	xr_level_spawn merged = dest_spawn();
	const auto& point = dynamic_cast<const cse_alife_graph_point&>(*merged.entities.back());
	EXPECT_EQ(point.version, 90);
	EXPECT_EQ(point.name, "old_point");
	EXPECT_EQ(point.position, (vec3f{11, 2, 3}));
	EXPECT_EQ(point.link_level, "level_b");
	EXPECT_EQ(point.locations[0], 7);
	EXPECT_EQ(point.locations[3], 4);
	EXPECT_EQ(point.script_version, h.script_version);
	EXPECT_EQ(point.word_v80, h.word_v80);
	// The state is the stored one but for the location byte the merge gives it, and its size.
	std::string expected(state.begin(), state.end());
	// The four location bytes end the state, so the first is four from the end.
	expected[expected.size() - 4] = 7;
	// The size counts its own two bytes: 17 + 2 = 19, written with the low byte first.
	expected.insert(0, 1, char(state.size() + 2));
	expected.insert(1, 1, '\0');
	const std::string bytes = read_whole_file(root.path() / "d" / "level.spawn");
	// The child's point is the last thing in the file, so its state can be compared with the tail.
	EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);
}

// The step makes its objects by the game folders of the file system it is handed, whatever the
// program's own file system points at.
TEST_F(merge_level_spawn_test, step_classes_objects_by_the_file_system_it_is_handed)
{
	sample_level_spawn_shape shape;
	shape.objects_per_section = 1;
	const std::vector<uint8_t> parent_file = sample_level("p", 1, shape);
	const std::vector<uint8_t> child_file = sample_level("c", 2, shape);
	xr_file_system files;
	use_level_folders(root.path(), files);
	files.define_alias("$game_config$", root.str(), "config");
	// The program's file system: another game, whose configuration knows none of the sections.
	temp_folder other;
	write_text_file(other.path() / "config" / "system.ltx", "[unrelated]\nclass = AI_GRAPH\n");
	// This comes after sample_level, which points the same alias at root on each call.
	xr_file_system::instance().define_alias("$game_config$", other.str(), "config");

	const step_inputs inputs{input_settings, &the_hand_offs.settings, nullptr, nullptr, &files};
	testing::internal::CaptureStderr();
	EXPECT_EQ(run_step("level.spawn", make_step_object<xr_level_spawn>, false, false, inputs).fate, file_fate::merged);
	EXPECT_EQ(testing::internal::GetCapturedStderr().find("can't create entity"), std::string::npos);

	auto loaded_by = [](const std::vector<uint8_t>& bytes, std::shared_ptr<const entity_config> config) {
		xr_reader r(bytes.data(), bytes.size());
		xr_level_spawn spawn;
		// The configuration has to be set before load, which looks up the classes.
		spawn.config = std::move(config);
		spawn.load(r);
		return spawn.entities.size();
	};
	const std::shared_ptr<const entity_config> handed = entity_config::of_game(files);
	const size_t parent_objects = loaded_by(parent_file, handed), child_objects = loaded_by(child_file, handed);
	ASSERT_GT(child_objects, 0u);
	const std::string merged = read_whole_file(root.path() / "d" / "level.spawn");
	EXPECT_EQ(loaded_by(std::vector<uint8_t>(merged.begin(), merged.end()), handed), parent_objects + child_objects);
	// By the program's configuration the same file holds nothing it can make.
	testing::internal::CaptureStderr();
	// Objects whose section the configuration does not know are left out with a message, so the
	// load gives zero objects and does not fail.
	EXPECT_EQ(loaded_by(child_file, entity_config::of_game(xr_file_system::instance())), 0u);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("can't create entity"), std::string::npos);
}
