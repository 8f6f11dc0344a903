/*
 * Builds two tiny levels in memory, a parent and a child, and checks how the child's visuals,
 * sectors, portals, shaders, glows and lights are joined to the parent's. Visual specs are saved
 * as model bytes and loaded again, so the tests start from models that came through the loader. A
 * test calls process, which works on the child in place and returns the renumbering, and calls
 * merge after it where the joined level is checked. The shift and the buffer counts reach process
 * through the shared the_hand_offs, which SetUp refills before each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level.h"
#include "render/xr_ogf_v3.h"
#include "render/xr_ogf_v4.h"
#include "merge/merge_level.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"

namespace {

// What a hand-made visual carries; chunks follow from the type.
struct visual_spec {
	// The defaults give a plain visual in a unit box, so a test sets only the fields it is about.
	uint8_t type = mt_normal;
	uint16_t shader = 1;
	bbox3f box{{0, 0, 0}, {1, 1, 1}};
	sphere3f sphere{{0, 0, 0}, 1};
	ogf_geom_ref geom{};
	bool fastpath = false;
	ogf_geom_ref fast{};
	std::vector<uint32_t> children;
	// Written only for mt_tree_progressive. An mt_progressive visual gets its window data inside
	// the model instead.
	uint32_t swi_index = 0;
};

// {1, 4, 3, 0, 0, 3} means vertex buffer 1 with 3 vertices from number 4, then index buffer 0 with
// 3 indices from 0. The chunk lands in whatever chunk the caller has open, or at the top level.
void write_geom_ref(xr_writer& w, const ogf_geom_ref& g)
{
	w.open_chunk(ogf_chunk_geom_ref);
	for (uint32_t v : {g.vb_index, g.vb_offset, g.vb_count, g.ib_index, g.ib_offset, g.ib_count})
		w.write_u32(v);
	w.close_chunk();
}

// The type decides which chunks are written, except that the fast path also needs its flag. A
// group gets a child list in place of geometry.
std::unique_ptr<xr_ogf> make_visual(const visual_spec& s)
{
	xr_memory_writer w;
	w.open_chunk(ogf_chunk_header);
	w.write_u8(4);
	w.write_u8(s.type);
	w.write_u16(s.shader);
	w.write_bbox3f(s.box);
	w.write_sphere3f(s.sphere);
	w.close_chunk();
	bool grouping = s.type == mt_hierarchy || s.type == mt_lod;
	if (grouping) {
		w.open_chunk(ogf_chunk_child_indices);
		w.write_u32(uint32_t(s.children.size()));
		for (uint32_t c : s.children)
			w.write_u32(c);
		w.close_chunk();
	} else {
		write_geom_ref(w, s.geom);
		if (s.fastpath) {
			w.open_chunk(ogf_chunk_fastpath);
			write_geom_ref(w, s.fast);
			w.close_chunk();
		}
	}
	if (s.type == mt_progressive) {
		w.open_chunk(ogf_chunk_swidata);
		for (int i = 0; i < 4; ++i)
			w.write_u32(0);
		w.write_u32(1);
		w.write_u32(0);
		w.write_u16(1);
		w.write_u16(0);
		w.close_chunk();
	}
	if (s.type == mt_lod) {
		w.open_chunk(ogf_chunk_lod_faces);
		for (int v = 0; v < 32; ++v) {
			w.write_vec3f({float(v), 0, 0});
			for (int k = 0; k < 4; ++k)
				w.write_u32(0);
		}
		w.close_chunk();
	}
	if (s.type == mt_tree || s.type == mt_tree_progressive) {
		w.open_chunk(ogf_chunk_tree);
		// Sixteen matrix values, then ten more floats. Only value 12, the x translation, is not
		// zero: a shift of 100 must turn its 10 into 110.
		for (int i = 0; i < 16 + 10; ++i)
			w.write_f32(i == 12 ? 10.0f : 0.0f);
		w.close_chunk();
	}
	if (s.type == mt_tree_progressive) {
		w.open_chunk(ogf_chunk_swi_ref);
		w.write_u32(s.swi_index);
		w.close_chunk();
	}
	xr_reader r(w.data(), w.size());
	auto model = std::make_unique<xr_ogf_v4>();
	model->load(r);
	return model;
}

// A format 3 model: a header and a child list the merge cannot read.
std::unique_ptr<xr_ogf> make_v3_visual(uint8_t type, float size)
{
	xr_memory_writer w;
	w.open_chunk(ogf_chunk_header);
	w.write_u8(3);
	w.write_u8(type);
	w.write_u16(1);
	w.write_bbox3f({{0, 0, 0}, {size, size, size}});
	w.write_sphere3f({{0, 0, 0}, size});
	w.close_chunk();
	w.open_chunk(ogf_chunk_child_indices);
	w.write_u32(1);
	w.write_u32(1);
	w.close_chunk();
	xr_reader r(w.data(), w.size());
	auto model = std::make_unique<xr_ogf_v3>();
	model->load(r);
	return model;
}

// Main sectors are picked by the box of their root visual, so size is how a fixture says which
// sector is the main one.
visual_spec group(std::vector<uint32_t> children, float size)
{
	visual_spec s;
	s.type = mt_hierarchy;
	s.children = std::move(children);
	s.box = {{0, 0, 0}, {size, size, size}};
	s.sphere = {{size / 2, size / 2, size / 2}, size};
	return s;
}

// Parent: sectors 0 (small) and 1 (main), visuals 0..3, one portal, shaders: empty, a/b.
void fill_parent(xr_level& p)
{
	p.shaders.add("", "");
	p.shaders.add("a", "b");
	// count is kept apart from the entries, so it is set once they are all added.
	p.shaders.count = p.shaders.size();
	p.visuals.models.push_back(make_visual(group({1}, 1)));
	p.visuals.models.push_back(make_visual({}));
	p.visuals.models.push_back(make_visual(group({3}, 20)));
	p.visuals.models.push_back(make_visual({}));
	// A sector is given as its root visual and its portal list. The root of sector 1 has a box of
	// 20 against 1 for sector 0, which makes it the main sector.
	p.sectors.sectors = {{0, {0}}, {2, {0}}};
	p.portals.portals.resize(1);
	p.portals.portals[0].first_sector = 0;
	p.portals.portals[0].second_sector = 1;
	p.portals.portals[0].vertex_count = 3;
}

// Child: sectors 0 and 1 (main, the big hierarchy 0), a tree, a normal visual, a glow and a light.
void fill_child(xr_level& c)
{
	c.shaders.add("", "");
	c.shaders.add("a", "b");
	// Slots 0 and 1 repeat the parent's entries and only this one is new.
	c.shaders.add("c", "d");
	c.shaders.count = c.shaders.size();
	c.visuals.models.push_back(make_visual(group({1, 2}, 50)));
	visual_spec tree;
	tree.type = mt_tree;
	tree.shader = 2;
	// Vertices 4 to 6 of buffer 1; the fast path below uses vertices 1 and 2 of its buffer 0.
	// These ranges come back as the unshifted sets.
	tree.geom = {1, 4, 3, 0, 0, 3};
	tree.fastpath = true;
	tree.fast = {0, 1, 2, 0, 0, 3};
	c.visuals.models.push_back(make_visual(tree));
	visual_spec normal;
	normal.geom = {1, 0, 3, 1, 0, 3};
	c.visuals.models.push_back(make_visual(normal));
	c.visuals.models.push_back(make_visual(group({2}, 2)));
	// The main sector is the last one, so sector 0 moves behind the parent's two as number 2 while
	// sector 1 disappears into the parent's main sector.
	c.sectors.sectors = {{3, {0}}, {0, {0, 1}}};
	c.portals.portals.resize(2);
	c.portals.portals[0].first_sector = 0;
	c.portals.portals[0].second_sector = 1;
	c.portals.portals[0].vertex_count = 2;
	c.portals.portals[0].vertices[0] = {1, 2, 3};
	c.portals.portals[0].vertices[2] = {7, 7, 7};
	c.portals.portals[1].first_sector = 1;
	c.portals.portals[1].second_sector = 1;
	c.glows.glows.resize(1);
	c.glows.glows[0].shader_id = 2;
	c.glows.glows[0].position = {1, 1, 1};
	c.lights.lights.resize(1);
	c.lights.lights[0].light.position = {5, 5, 5};
	c.lights.lights[0].light.direction = {0, -1, 0};
}

class merge_level_test : public testing::Test {
protected:
	void SetUp() override
	{
		// The file system object and the_hand_offs outlive a test, and a test may change the shift
		// without restoring it, so both are set up anew each time.
		xr_file_system::instance().clear();
		fresh_hand_offs();
		the_hand_offs.settings.shift = {100, 0, -10};
		// The parent counts all differ, so an offset taken from the wrong kind of buffer gives a
		// wrong index. Vertex buffer 1 becomes 1 + 5 = 6, index buffer 1 becomes 1 + 6 = 7 and
		// window 1 becomes 1 + 7 = 8.
		the_hand_offs.counts = {.parent_vb = 5, .parent_ib = 6, .parent_swi = 7, .parent_vbx = 2, .parent_ibx = 3,
			.child_vb = 2, .child_vbx = 1};
	}
	// The level step, keeping the renumbering it hands on.
	void process_level(xr_level& parent, xr_level& child)
	{
		made = process(&parent, child, the_hand_offs.inputs()).renumbering;
	}
	// Filled by process_level only; a test that calls process directly leaves it at its defaults.
	level_renumbering made;
};

} // namespace

// The child's main sector takes the parent's main number, 1. Sectors before it go behind the
// parent's five, 0 as 5 and 1 as 6. Those after it close the gap it leaves: 3 becomes 5 + 3 - 1 =
// 7.
TEST(sector_fold, remaps_child_sectors_around_folded_main_sector)
{
	sector_fold c;
	c.parent_sector_count = 5;
	c.parent_main_sector = 1;
	c.child_main_sector = 2;
	const std::pair<uint64_t, uint64_t> cases[] = {{0, 5}, {1, 6}, {2, 1}, {3, 7}, {9, 13}};
	for (auto [child, merged] : cases)
		EXPECT_EQ(c.remap_child_sector(child), merged) << child;
}

// The parent's four visuals keep their places, so child visual n is found at 4 + n.
TEST_F(merge_level_test, renumbers_and_moves_child_render_data)
{
	xr_level parent;
	fill_parent(parent);
	xr_level child;
	fill_child(child);
	process_level(parent, child);
	merge(parent, child);

	EXPECT_EQ(made.sectors.parent_main_sector, 1u);
	EXPECT_EQ(made.sectors.child_main_sector, 1u);
	EXPECT_EQ(made.sectors.parent_sector_count, 2u);

	ASSERT_EQ(parent.visuals.models.size(), 8u);
	const xr_ogf& root = *parent.visuals.models[4];
	// Child indices + 4, then the parent root's children.
	EXPECT_EQ(root.child_indices(), (std::vector<uint32_t>{5, 6, 3}));
	// The child's cube of 50, moved by the shift, spans {100, 0, -10} to {150, 50, 40}. Uniting it
	// with the parent root's cube of 20 pulls the lowest x down to 0.
	EXPECT_EQ(root.bbox().min, (vec3f{0, 0, -10}));
	EXPECT_EQ(root.bbox().max, (vec3f{150, 50, 40}));

	const xr_ogf& tree = *parent.visuals.models[5];
	EXPECT_EQ(tree.tree_xform().m[12], 110.0f);
	EXPECT_EQ(tree.tree_xform().m[14], -10.0f);
	EXPECT_EQ(tree.vb_index(), 6u);
	EXPECT_EQ(tree.ib_index(), 6u);
	EXPECT_EQ(tree.fastpath().geom.vb_index, 2u);
	EXPECT_EQ(tree.fastpath().geom.ib_index, 3u);
	EXPECT_EQ(tree.shader_id(), 2u);
	// A tree is moved through its matrix, so its vertices must stay where they are, or it would
	// move twice. The range is filed under the child's own buffer number 1, not the merged number
	// 6.
	EXPECT_EQ(made.vb_unshifted[1], (vertex_set{4, 5, 6}));
	EXPECT_TRUE(made.vb_unshifted[0].empty());
	EXPECT_EQ(made.vbx_unshifted[0], (vertex_set{1, 2}));

	const xr_ogf& normal = *parent.visuals.models[6];
	EXPECT_EQ(normal.vb_index(), 6u);
	EXPECT_EQ(normal.ib_index(), 7u);
	EXPECT_EQ(normal.shader_id(), 1u);
	EXPECT_EQ(normal.bsphere().center, (vec3f{100, 0, -10}));

	// The child's main sector is folded into the parent's: 2 + 2 - 1 sectors.
	ASSERT_EQ(parent.sectors.sectors.size(), 3u);
	// The folded sector starts at the child's root, 0 + 4. Its portals are the parent's 0, then
	// the child's 0 and 1, each raised by the parent's one portal.
	EXPECT_EQ(parent.sectors.sectors[1].root, 4u);
	EXPECT_EQ(parent.sectors.sectors[1].portal_ids, (std::vector<uint16_t>{0, 1, 2}));
	EXPECT_EQ(parent.sectors.sectors[2].root, 7u);
	EXPECT_EQ(parent.sectors.sectors[2].portal_ids, (std::vector<uint16_t>{1}));

	ASSERT_EQ(parent.portals.portals.size(), 3u);
	const xr_portal& moved = parent.portals.portals[1];
	EXPECT_EQ(moved.first_sector, 2u);
	EXPECT_EQ(moved.second_sector, 1u);
	EXPECT_EQ(moved.vertices[0], (vec3f{101, 2, -7}));
	EXPECT_EQ(moved.vertices[2], (vec3f{7, 7, 7})) << "corners past vertex_count stay";
	EXPECT_EQ(parent.portals.portals[2].first_sector, 1u);

	ASSERT_EQ(parent.shaders.size(), 3u);
	EXPECT_EQ(parent.shaders.remap, (std::vector<uint16_t>{0, 1, 2}));
	ASSERT_EQ(parent.glows.glows.size(), 1u);
	EXPECT_EQ(parent.glows.glows[0].shader_id, 2u);
	// The fixture sets shader_id alone, so this value was filled in along the way.
	EXPECT_EQ(parent.glows.glows[0].shader_id2, 2u);
	EXPECT_EQ(parent.glows.glows[0].position, (vec3f{101, 1, -9}));
	ASSERT_EQ(parent.lights.lights.size(), 1u);
	EXPECT_EQ(parent.lights.lights[0].light.position, (vec3f{105, 5, -5}));
	// A direction is not a place, so the shift must leave it alone.
	EXPECT_EQ(parent.lights.lights[0].light.direction, (vec3f{0, -1, 0}));

	// The models are handed over, not shared, so the child is no longer a usable level after
	// merge.
	EXPECT_TRUE(child.visuals.models.empty());
	EXPECT_TRUE(child.sectors.sectors.empty());
}

// For the first case the centres are 100 apart with radii 20 and 10, so the spheres reach from -20
// to 110 along x: centre 45, radius 65. When one sphere holds the other, the larger is kept as it
// is.
TEST_F(merge_level_test, folded_root_sphere_holds_both_roots)
{
	struct sphere_case {
		const char* name;
		sphere3f parent_root, child_root, folded;
	};
	const sphere_case cases[] = {
		{"apart", {{0, 0, 0}, 20}, {{100, 0, 0}, 10}, {{45, 0, 0}, 65}},
		{"nested", {{0, 0, 0}, 100}, {{5, 0, 0}, 1}, {{0, 0, 0}, 100}},
		{"child holds parent", {{5, 0, 0}, 1}, {{0, 0, 0}, 100}, {{0, 0, 0}, 100}},
		{"same centre", {{3, 4, 5}, 2}, {{3, 4, 5}, 7}, {{3, 4, 5}, 7}},
	};
	the_hand_offs.settings.shift = {};
	for (const sphere_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_level parent;
		fill_parent(parent);
		xr_level child;
		fill_child(child);
		// Only the spheres are replaced. The boxes still pick the main sectors, so these two
		// visuals remain the roots that are folded.
		parent.visuals.models[2]->bsphere() = c.parent_root;
		child.visuals.models[0]->bsphere() = c.child_root;
		process_level(parent, child);
		EXPECT_EQ(child.visuals.models[0]->bsphere(), c.folded);
	}
}

TEST_F(merge_level_test, single_sector_child_becomes_parent_main_root)
{
	xr_level parent;
	fill_parent(parent);
	xr_level child;
	fill_child(child);
	// This leaves the main sector alone at index 0. Both portals name sector 1, which no longer
	// exists, so they are removed too.
	child.sectors.sectors.erase(child.sectors.sectors.begin());
	child.portals.portals.clear();
	process_level(parent, child);
	merge(parent, child);
	ASSERT_EQ(parent.sectors.sectors.size(), 2u);
	EXPECT_EQ(parent.sectors.sectors[1].root, 4u);
}

TEST_F(merge_level_test, progressive_tree_gains_slide_window_offset)
{
	xr_level parent;
	fill_parent(parent);
	xr_level child;
	fill_child(child);
	visual_spec tree;
	tree.type = mt_tree_progressive;
	tree.geom = {0, 0, 2, 0, 0, 3};
	tree.swi_index = 1;
	child.visuals.models.push_back(make_visual(tree));
	visual_spec progressive;
	progressive.type = mt_progressive;
	child.visuals.models.push_back(make_visual(progressive));
	process_level(parent, child);
	EXPECT_EQ(child.visuals.models[4]->swi_index(), 8u);
	EXPECT_EQ(made.vb_unshifted[0], (vertex_set{0, 1}));
	// The parent's window count is added only to indices into the shared windows; this model has
	// its own.
	EXPECT_EQ(child.visuals.models[5]->swi_index(), 0u);
}

// Each case damages one thing in an otherwise valid child. Only process is run, so the fault has
// to be found before merge.
TEST_F(merge_level_test, rejects_what_the_merge_cannot_carry)
{
	struct bad_case {
		const char* name;
		void (*damage)(xr_level& child);
		const char* message;
	};
	const bad_case cases[] = {
		{"visual type 5",
			[](xr_level& c) {
				visual_spec s;
				s.type = mt_normal_alt;
				c.visuals.models.push_back(make_visual(s));
			},
			"visual 4 has type 5.*unexpected code path at terrastitch"},
		{"format 3 visual", [](xr_level& c) { c.visuals.models.push_back(make_v3_visual(mt_normal, 1)); },
			"child visual 4 is a format 3 model, which cannot be renumbered.*unimplemented code path at terrastitch"},
		{"tree buffer beyond the sets",
			[](xr_level& c) {
				visual_spec s;
				s.type = mt_tree;
				s.geom = {9, 0, 1, 0, 0, 3};
				c.visuals.models.push_back(make_visual(s));
			},
			"child visual 4 uses vertex buffer 9 of level.geom, which has 2"},
		{"main root not a group",
			[](xr_level& c) { c.sectors.sectors[1].root = 2; c.visuals.models[2]->bbox().max = {99, 99, 99}; },
			"main sector 1 has root visual 2 of type 0"},
		{"group beyond the visuals", [](xr_level& c) { c.visuals.models[3]->child_indices() = {2, 4}; },
			"child visual 3 groups visual 4, beyond the 4 visuals"},
		{"portal with seven corners", [](xr_level& c) { c.portals.portals[0].vertex_count = 7; },
			"portal 0 has 7 corners"},
		{"glow slot beyond shaders", [](xr_level& c) { c.glows.glows[0].shader_id = 3; },
			"glow 0 uses shader slot 3"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		xr_level parent;
	fill_parent(parent);
		xr_level child;
	fill_child(child);
		c.damage(child);
		EXPECT_DEATH(process(&parent, child, the_hand_offs.inputs()), c.message);
	}
}

// Parent visuals keep their numbers because the child goes behind them, so models that cannot be
// renumbered pass through byte for byte.
TEST_F(merge_level_test, keeps_parent_format_3_models_unchanged)
{
	xr_level parent;
	fill_parent(parent);
	// The root of the small sector and a child of the main root.
	parent.visuals.models[0] = make_v3_visual(mt_hierarchy, 1);
	parent.visuals.models[3] = make_v3_visual(mt_normal, 2);
	const auto root_bytes = saved_bytes(*parent.visuals.models[0]);
	const auto normal_bytes = saved_bytes(*parent.visuals.models[3]);
	xr_level child;
	fill_child(child);
	process_level(parent, child);
	merge(parent, child);
	ASSERT_EQ(parent.visuals.models.size(), 8u);
	EXPECT_EQ(made.sectors.parent_main_sector, 1u);
	EXPECT_EQ(saved_bytes(*parent.visuals.models[0]), root_bytes);
	EXPECT_EQ(saved_bytes(*parent.visuals.models[3]), normal_bytes);
	EXPECT_EQ(parent.visuals.models[4]->child_indices(), (std::vector<uint32_t>{5, 6, 3}));
}

// Folding appends the children of the parent's main root to the child's root, so that one list has
// to be readable.
TEST_F(merge_level_test, refuses_format_3_parent_main_root)
{
	xr_level parent;
	fill_parent(parent);
	// Its box, larger than the other root's, makes sector 0 the main sector.
	parent.visuals.models[0] = make_v3_visual(mt_hierarchy, 90);
	xr_level child;
	fill_child(child);
	EXPECT_DEATH(process(&parent, child, the_hand_offs.inputs()),
		"the parent's main sector 0 has root visual 0, a format 3 model whose children cannot be read.*"
		"unimplemented code path at terrastitch");
}
