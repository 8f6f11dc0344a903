/*
 * Checks how two level.details grids become one: where child slots land after the shift, how their
 * items are renumbered to the merged model list, and which detail textures are copied under which
 * names. The in-memory grid tests give slots recognizable tags, run process and, where there is a
 * parent, merge, which puts the result into the parent. The shift must be in the_hand_offs before
 * process is called, because it travels in the inputs. The fixture tests work on temporary level
 * folders p and c and look for results in d.
 */
#include <gtest/gtest.h>

#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/copy_detail_textures.h"
#include "merge/left_out_files.h"
#include "merge/merge_level_details.h"
#include "merge/merge_step.h"
#include "tests/level_test_bytes.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"
#include "tools/sample_level_details.h"
#include "world/xr_level_details.h"

namespace {

// A triangle whose first vertex is at (tag, 0, 0): models of different tags are not similar.
std::unique_ptr<xr_level_dm> model(float tag, const std::string& texture = "grass")
{
	auto m = std::make_unique<xr_level_dm>();
	m->name = "model";
	m->texture = texture;
	m->create_vertices(3);
	m->vertices.points[0] = {tag, 0, 0};
	m->vertices.points[1] = {0, 1, 0};
	m->vertices.points[2] = {1, 0, 0};
	m->indices.create(3);
	for (uint16_t k = 0; k < 3; ++k)
		m->indices.indices()[k] = k;
	return m;
}

// size_x by size_z slots from (-2 offset_x, -2 offset_z). Slot i has height code first_code + i,
// item 0 naming model i mod the model count, the other items empty, and carries tag + i.
xr_level_details grid(int32_t offset_x, int32_t offset_z, uint32_t size_x, uint32_t size_z, uint32_t models,
	uint16_t tag, uint32_t first_code = 1000)
{
	xr_level_details d;
	d.offset_x = offset_x;
	d.offset_z = offset_z;
	d.size_x = size_x;
	d.size_z = size_z;
	// Model m is tagged tag + m, so 5 models from tag 100 run from 100 to 104, and a model(104)
	// put into a child matches the parent's model 4.
	for (uint32_t m = 0; m < models; ++m)
		d.models.push_back(model(float(tag) + float(m)));
	d.slots.resize(d.cell_count());
	for (uint32_t i = 0; i < d.slots.size(); ++i) {
		detail_slot& s = d.slots[i];
		s = detail_slot::empty(first_code + i);
		s.word0 |= 3u << 12;
		// With no models the modulo would divide by zero, so item 0 then stays empty like the
		// others.
		if (models)
			s.set_model_id(0, i % models);
		s.word1 |= uint32_t(tag) << 12;
		s.values = {uint16_t(tag + i), 1, 2, 3};
	}
	d.index_slots();
	return d;
}

// The shift is in world units and a cell is 2 units wide, so 8 along x moves a child by 4 cells.
void set_shift(vec3f shift)
{
	the_hand_offs.settings.shift = shift;
}

std::vector<uint8_t> saved_details(const xr_level_details& d)
{
	return saved(d);
}

// Goes through the saved bytes, so a test can check that header and slots survive the file and are
// not just right in memory.
xr_level_details reloaded(const xr_level_details& d)
{
	const std::vector<uint8_t> file = saved(d);
	xr_reader r(file.data(), file.size());
	xr_level_details again;
	again.load(r);
	return again;
}

// The tags the slots carry, row by row; 0 for an empty slot.
std::vector<uint16_t> tags_of(const xr_level_details& d)
{
	std::vector<uint16_t> tags;
	for (const detail_slot& s : d.slots)
		tags.push_back(s.values[0]);
	return tags;
}

} // namespace

TEST(merge_level_details, merge_uses_similar_parent_model_for_child_model_and_reports_it)
{
	// The child takes columns 4 and 5, which makes the merged grid 6 by 2. Child slot 3, in row 1
	// and column 5, ends at index 1 * 6 + 5 = 11.
	set_shift({8, 0, 0});
	xr_level_details parent = grid(0, 0, 2, 2, 5, 100);
	xr_level_details child = grid(0, 0, 2, 2, 1, 200);
	// The child's only model is the parent's model 4 with its own texture.
	child.models[0] = model(104, "other_texture");

	testing::internal::CaptureStderr();
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "found similar for idx 0: 4\n");

	// Similarity goes by geometry and not by texture, so the child's model is matched instead of
	// appended and the list keeps its 5 models.
	EXPECT_EQ(parent.models.size(), 5u);
	ASSERT_EQ(parent.slots.size(), 12u);
	// Child slot 0 lies at cell (4, 0), its item now naming parent model 4.
	EXPECT_EQ(parent.slots[4].values[0], 200);
	EXPECT_EQ(parent.slots[4].model_id(0), 4u);
	EXPECT_EQ(parent.slots[11].model_id(0), 4u);
	// The empty id is no model number and passes through the renumbering unchanged.
	EXPECT_EQ(parent.slots[11].model_id(1), k_detail_empty_id);
	EXPECT_EQ(parent.slots[1].model_id(0), 1u);
}

TEST(merge_level_details, merge_appends_new_child_models_and_renumbers_their_items)
{
	set_shift({4, 0, 0});
	xr_level_details parent = grid(0, 0, 2, 1, 10, 100);
	xr_level_details child = grid(0, 0, 2, 1, 2, 200);
	// Child model 0 now matches parent model 2, while child model 1, tagged 201, is new and goes
	// to index 10, behind the parent's ten. Ids are thus mapped 0 to 2 and 1 to 10, in whichever
	// item they stand.
	child.models[0] = model(102);
	child.slots[1].set_model_id(3, 0);
	child.slots[0].set_model_id(2, 1);

	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);

	ASSERT_EQ(parent.models.size(), 11u);
	EXPECT_EQ(parent.models[10]->vertices.points[0].x, 201.0f);
	// merge uses up the child, so its models and slots cannot be read afterwards.
	EXPECT_TRUE(child.models.empty());
	EXPECT_TRUE(child.slots.empty());
	EXPECT_EQ(tags_of(parent), (std::vector<uint16_t>{100, 101, 200, 201}));
	const detail_slot& a = parent.slots[2];
	EXPECT_EQ(a.model_id(0), 2u);
	EXPECT_EQ(a.model_id(1), k_detail_empty_id);
	EXPECT_EQ(a.model_id(2), 10u);
	const detail_slot& b = parent.slots[3];
	EXPECT_EQ(b.model_id(0), 10u);
	EXPECT_EQ(b.model_id(3), 2u);
	// Bits 12-31 of word 1 and the values are the child's own.
	EXPECT_EQ(b.word1 >> 12, 200u);
	EXPECT_EQ(b.values, (std::array<uint16_t, 4>{201, 1, 2, 3}));
	EXPECT_EQ(reloaded(parent).models.size(), 11u);
}

// 63 models is the limit of the merged list. A parent already there takes nothing from the child,
// not even slots: its saved bytes are the same before and after.
TEST(merge_level_details, merge_leaves_parent_with_63_models_as_loaded)
{
	set_shift({4, 0, 0});
	xr_level_details parent = grid(0, 0, 2, 2, 63, 100);
	xr_level_details child = grid(0, 0, 2, 2, 3, 1000);
	const std::vector<uint8_t> before = saved_details(parent);
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);
	EXPECT_EQ(saved_details(parent), before);
}

TEST(merge_level_details, merge_empties_items_of_child_models_that_find_no_room)
{
	set_shift({0, 0, 4});
	xr_level_details parent = grid(0, 0, 1, 2, 61, 100);
	xr_level_details child = grid(0, 0, 1, 4, 4, 1000);
	// There is room for 63 - 61 = 2 models. Child models 0 and 1 take indices 61 and 62, model 2
	// matches parent model 5 and needs no room, and model 3 is dropped.
	child.models[2] = model(105);

	testing::internal::CaptureStderr();
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "found similar for idx 2: 5\n");

	ASSERT_EQ(parent.models.size(), 63u);
	EXPECT_EQ(parent.models[61]->vertices.points[0].x, 1000.0f);
	EXPECT_EQ(parent.models[62]->vertices.points[0].x, 1001.0f);
	// Child slot i lies at cell z = 2 + i and used model i.
	ASSERT_EQ(parent.slots.size(), 6u);
	EXPECT_EQ(parent.slots[2].model_id(0), 61u);
	EXPECT_EQ(parent.slots[3].model_id(0), 62u);
	EXPECT_EQ(parent.slots[4].model_id(0), 5u);
	// The slot is still placed with its own values; its item that named the dropped model becomes
	// empty.
	EXPECT_EQ(parent.slots[5].values[0], 1003);
	EXPECT_EQ(parent.slots[5].model_id(0), k_detail_empty_id);
}

TEST(merge_level_details, merge_fills_the_gap_between_levels_with_empty_slots_at_the_lowest_height)
{
	set_shift({8, 0, 0});
	xr_level_details parent = grid(0, 0, 2, 2, 1, 100, 1000);
	// The child's codes start at 400 and the parent's at 1000, so 400 is the lowest of both levels
	// and sets the height of the filler slots and the floor of the box.
	xr_level_details child = grid(0, 0, 2, 2, 1, 200, 400);
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);

	EXPECT_EQ(parent.offset_x, 0);
	EXPECT_EQ(parent.offset_z, 0);
	EXPECT_EQ(parent.size_x, 6u);
	EXPECT_EQ(parent.size_z, 2u);
	EXPECT_EQ(parent.box.min.x, 0.0f);
	EXPECT_EQ(parent.box.max.x, 12.0f);
	EXPECT_FLOAT_EQ(parent.box.min.y, detail_base_height(400));
	// Each merged row of 6 holds two parent slots, two gap cells and two child slots, so parent
	// slot 2 moves from index 2 to index 6.
	EXPECT_EQ(tags_of(parent), (std::vector<uint16_t>{100, 101, 0, 0, 200, 201, 102, 103, 0, 0, 202, 203}));
	const detail_slot gap = detail_slot::empty(400);
	for (uint32_t id : {2, 3, 8, 9}) {
		EXPECT_EQ(parent.slots[id], gap) << id;
		EXPECT_EQ(parent.records[id].cell_id, id);
		// Positions follow the merged width: cell 8 is in column 8 % 6 = 2, at x = 4.
		EXPECT_EQ(parent.records[id].position.x, float(id % 6) * 2);
	}
	EXPECT_EQ(parent.slots[10].height_code(), 402u);
	EXPECT_EQ(parent.slots[7].height_code(), 1003u);

	const xr_level_details again = reloaded(parent);
	EXPECT_EQ(again.slots, parent.slots);
	EXPECT_EQ(saved_details(again), saved_details(parent));
}

TEST(merge_level_details, merge_keeps_the_parent_slot_where_both_levels_fill_a_cell)
{
	// One cell of overlap; the child also rises by one unit, five height codes.
	set_shift({2, 1, 0});
	// The child starts one column to the right. Its slots 0 and 2 fall on parent slots 1 and 3 and
	// are dropped, while its slots 1 and 3 form the new third column.
	xr_level_details parent = grid(0, 0, 2, 2, 1, 100, 1000);
	xr_level_details child = grid(0, 0, 2, 2, 1, 200, 400);
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);

	EXPECT_EQ(parent.size_x, 3u);
	EXPECT_EQ(tags_of(parent), (std::vector<uint16_t>{100, 101, 201, 102, 103, 203}));
	EXPECT_EQ(parent.slots[1].height_code(), 1001u);
	// Child slot 1 had code 401 and gains 5 from the rise; parent codes stay as they are.
	EXPECT_EQ(parent.slots[2].height_code(), 406u);
	EXPECT_EQ(parent.slots[5].height_code(), 408u);
	// The child's slot 0, at 400 + 5 = 405, still counts for the floor although it lost its cell.
	// The lowest code left in the grid is 406.
	EXPECT_FLOAT_EQ(parent.box.min.y, detail_base_height(405));
}

TEST(merge_level_details, merge_recomputes_header_for_a_child_on_the_negative_side)
{
	set_shift({-6, 0, -4});
	xr_level_details parent = grid(0, 0, 2, 2, 1, 100);
	xr_level_details child = grid(0, 0, 2, 2, 1, 200);
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);

	// An offset counts cells on the negative side of the origin, so its sign is opposite to the
	// shift: -6 units give 3. The width is those 3 cells plus the parent's 2, the depth 2 + 2.
	EXPECT_EQ(parent.offset_x, 3);
	EXPECT_EQ(parent.offset_z, 2);
	EXPECT_EQ(parent.size_x, 5u);
	EXPECT_EQ(parent.size_z, 4u);
	EXPECT_EQ(parent.box.min.x, -6.0f);
	EXPECT_EQ(parent.box.min.z, -4.0f);
	// Here the parent's slots move within the array: slot 0 goes to row 2, column 3, which is
	// index 2 * 5 + 3 = 13.
	EXPECT_EQ(tags_of(parent),
		(std::vector<uint16_t>{200, 201, 0, 0, 0, 202, 203, 0, 0, 0, 0, 0, 0, 100, 101, 0, 0, 0, 102, 103}));
	const xr_level_details again = reloaded(parent);
	EXPECT_EQ(again.box.min.x, -6.0f);
	EXPECT_EQ(again.box.max.z, 4.0f);
}

TEST(merge_level_details, merge_takes_the_extent_of_a_parent_without_models)
{
	set_shift({4, 0, 0});
	xr_level_details parent = grid(0, 0, 2, 1, 0, 100);
	// The header still says 2 by 1 cells while no slot is left, so the merged size has to come
	// from the header and the parent's cells are filled with empty slots.
	parent.slots.clear();
	parent.index_slots();
	xr_level_details child = grid(0, 0, 2, 1, 2, 200, 500);
	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);

	ASSERT_EQ(parent.models.size(), 2u);
	EXPECT_EQ(parent.size_x, 4u);
	EXPECT_EQ(tags_of(parent), (std::vector<uint16_t>{0, 0, 200, 201}));
	// No parent slot is left to give a height, so the filler takes the child's lowest code, 500.
	EXPECT_EQ(parent.slots[0], detail_slot::empty(500));
	EXPECT_EQ(parent.slots[3].model_id(0), 1u);
}

TEST(merge_level_details, merge_stops_on_a_child_item_that_names_no_model)
{
	set_shift({4, 0, 0});
	xr_level_details parent = grid(0, 0, 2, 1, 2, 100);
	xr_level_details child = grid(0, 0, 2, 1, 2, 200);
	child.slots[1].set_model_id(2, 5);
	// process lets the bad id through; the check is in merge, which accepts only ids 0 and 1 here,
	// or the empty id.
	process(&parent, child, the_hand_offs.inputs());
	EXPECT_DEATH(merge(parent, child), "level.details: child slot 1 item 2 model id 5 is beyond the 2 models");
}

TEST(merge_level_details, process_moves_a_child_without_parent_onto_its_shifted_grid)
{
	set_shift({4, 1, -6});
	xr_level_details child = grid(0, 0, 2, 2, 1, 200, 400);
	// Without a parent there is no merge call, and process itself moves the child: 2 cells along x
	// make offset_x -2, 3 cells back along z make offset_z 3, and one unit up adds 5 to each code.
	// Size and slot order stay.
	process(nullptr, child, the_hand_offs.inputs());

	EXPECT_EQ(child.offset_x, -2);
	EXPECT_EQ(child.offset_z, 3);
	EXPECT_EQ(child.size_x, 2u);
	EXPECT_EQ(child.size_z, 2u);
	EXPECT_EQ(tags_of(child), (std::vector<uint16_t>{200, 201, 202, 203}));
	EXPECT_EQ(child.slots[3].height_code(), 408u);
	const xr_level_details again = reloaded(child);
	EXPECT_EQ(again.box.min.x, 4.0f);
	EXPECT_EQ(again.box.min.z, -6.0f);
	EXPECT_FLOAT_EQ(again.box.min.y, detail_base_height(405));
}

namespace {

// Level folders p, c and d under a temporary levels folder, with the driver's aliases.
class copy_detail_textures_test : public testing::Test {
protected:
	// Each file holds its own folder and name as text, so a copy in d shows which source it came
	// from even under a new name.
	void SetUp() override
	{
		use_level_folders(root.path());
		for (const char* level : {"p", "c"}) {
			for (const char* name : {"build_details.dds", "build_details_big.dds", "grass.dds"})
				write_text_file(root.path() / level / name, std::string(level) + "/" + name);
		}
	}

	// Tests that call process or copy_detail_textures directly call commit_copies before they look
	// into d; the one that goes through run_optional_step does not need to.
	std::string dest(const std::string& name) { return read_whole_file(root.path() / "d" / name); }
	bool dest_has(const std::string& name) { return std::filesystem::exists(root.path() / "d" / name); }

	temp_folder root;
};

// The running count serves as the tag. There are no slots, since the tests using this look at
// texture names and copied files and do not call merge.
xr_level_details with_textures(std::initializer_list<const char*> textures)
{
	xr_level_details d;
	for (const char* t : textures)
		d.models.push_back(model(float(d.models.size()), t));
	return d;
}

} // namespace

TEST_F(copy_detail_textures_test, short_names_get_the_level_suffix_and_long_names_keep_theirs)
{
	xr_level_details parent = with_textures({"build_details", "grass", "build_details_big"});
	xr_level_details child = with_textures({"build_details"});
	step_facts facts;
	left_out_files left_out(facts, xr_file_system::instance());
	// Both levels name build_details but have different files for it, so each gets its level's
	// suffix and the two can lie side by side in d. grass is neither renamed nor copied, although
	// both folders have it.
	copy_detail_textures(&parent, child, "alpha", "beta", left_out);
	xr_file_system::instance().commit_copies();

	EXPECT_EQ(parent.models[0]->texture, "build_details_alpha");
	EXPECT_EQ(parent.models[1]->texture, "grass");
	EXPECT_EQ(parent.models[2]->texture, "build_details_big");
	EXPECT_EQ(child.models[0]->texture, "build_details_beta");
	EXPECT_EQ(dest("build_details_alpha.dds"), "p/build_details.dds");
	EXPECT_EQ(dest("build_details_beta.dds"), "c/build_details.dds");
	EXPECT_EQ(dest("build_details_big.dds"), "p/build_details_big.dds");
	EXPECT_FALSE(dest_has("build_details.dds"));
	EXPECT_FALSE(dest_has("grass.dds"));
}

// The run's limit on lines of files left out is shared with the level step, whose count comes with
// the step's inputs; the texture's name in the model is the one it would have had.
TEST_F(copy_detail_textures_test, missing_texture_is_left_out_within_what_the_level_step_left_of_the_limit)
{
	std::filesystem::remove(root.path() / "p" / "build_details.dds");
	std::filesystem::remove(root.path() / "c" / "build_details.dds");
	const std::string parent_folder = xr_platform::native_path((root.path() / "p").string());
	// The limit is 10 lines. With 9 already shown, the parent's texture takes the last line and
	// the child's is held back, so 1 is shown and 1 held back; with 10, it is 0 and 2. Both count
	// as warnings either way.
	for (const unsigned shown_before : {9u, 10u}) {
		SCOPED_TRACE(shown_before);
		test_hand_offs& hand_offs = fresh_hand_offs();
		hand_offs.settings.parent_name = "alpha";
		hand_offs.settings.child_name = "beta";
		hand_offs.renumbering.left_out_shown = shown_before;
		xr_level_details parent = with_textures({"build_details", "build_details_big"});
		xr_level_details child = with_textures({"build_details"});
		testing::internal::CaptureStderr();
		const step_facts facts = process(&parent, child, hand_offs.inputs());
		xr_file_system::instance().commit_copies();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), shown_before == 9 ?
			"warning: parent's level.details names build_details.dds, which is not in \"" + parent_folder +
				"\": left out of the merged level\n" : "");
		EXPECT_EQ(facts.warnings, 2u);
		EXPECT_EQ(facts.left_out_shown, 10u - shown_before);
		EXPECT_EQ(facts.left_out_held_back, shown_before - 8u);
		EXPECT_EQ(facts.textures_copied, 1u);
		EXPECT_EQ(parent.models[0]->texture, "build_details_alpha");
		EXPECT_EQ(child.models[0]->texture, "build_details_beta");
		EXPECT_FALSE(dest_has("build_details_beta.dds"));
		EXPECT_EQ(dest("build_details_big.dds"), "p/build_details_big.dds");
	}
}

TEST_F(copy_detail_textures_test, child_alone_copies_only_its_own_textures)
{
	the_hand_offs.settings.child_name = "beta";
	the_hand_offs.settings.shift = {};
	xr_level_details child = with_textures({"build_details_big"});
	process(nullptr, child, the_hand_offs.inputs());
	xr_file_system::instance().commit_copies();
	EXPECT_EQ(dest("build_details_big.dds"), "c/build_details_big.dds");
	EXPECT_EQ(child.models[0]->texture, "build_details_big");
	// A default-constructed iterator marks the end, so the distance is the number of files in d:
	// neither the parent's textures nor the child's unnamed ones were copied.
	const std::filesystem::directory_iterator files(root.path() / "d"), end;
	EXPECT_EQ(std::distance(files, end), 1);
}

TEST_F(copy_detail_textures_test, step_merges_generated_levels_and_their_detail_textures)
{
	run_settings& ctx = the_hand_offs.settings;
	ctx.parent_name = "alpha";
	ctx.child_name = "beta";
	// The generated grids are 16 by 16 cells, so 32 units put the child right beside the parent,
	// without gap or overlap.
	ctx.shift = {32, 0, 0};
	sample_level_details_shape shape;
	shape.models = 5;
	// Three of the five models are alike in both files, so the merged list has 5 + 5 - 3 = 7.
	shape.shared_models = 3;
	sample_rng rng(21);
	for (const char* level : {"p", "c"}) {
		const std::vector<uint8_t> file = bytes_of([&](xr_writer& w) { write_sample_level_details(w, rng, shape); });
		write_text_file(root.path() / level / "level.details", std::string(file.begin(), file.end()));
	}

	testing::internal::CaptureStderr();
	EXPECT_EQ(run_optional_step<xr_level_details>("level.details").result, step_result::merged);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"level.details\n...reading parent\n...reading child\n...process\n...merge\nfound similar for idx 0: 0\n"
		"found similar for idx 1: 1\nfound similar for idx 2: 2\n...writing merged\n");

	const std::string out = dest("level.details");
	xr_reader r(reinterpret_cast<const uint8_t*>(out.data()), out.size());
	xr_level_details merged;
	merged.load(r);
	ASSERT_EQ(merged.models.size(), 7u);
	EXPECT_EQ(merged.size_x, 32u);
	EXPECT_EQ(merged.size_z, 16u);
	// Matched models keep the parent's entry and with it the parent's texture name; the appended
	// ones, 5 and 6, bring the child's.
	for (size_t i = 0; i < merged.models.size(); ++i)
		EXPECT_EQ(merged.models[i]->texture, i < 5 ? "build_details_alpha" : "build_details_beta") << i;
	EXPECT_EQ(dest("build_details_alpha.dds"), "p/build_details.dds");
	EXPECT_EQ(dest("build_details_beta.dds"), "c/build_details.dds");
}
