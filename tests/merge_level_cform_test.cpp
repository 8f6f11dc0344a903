/*
 * Tests the merge of a parent's and a child's level.cform, from single calls up to the whole step
 * and a chain of merges. process runs first: it moves the child, points its faces behind the
 * parent's vertices, renumbers its sectors, drops fake faces from both forms if asked, and writes
 * level.ltx. merge then unites the boxes and appends the child's records to the parent. Settings
 * travel through the shared the_hand_offs, which a test fills before it calls inputs(). Several
 * tests do the same merge with faces decoded and with records kept as stored, and demand identical
 * bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/merge_level_cform.h"
#include "merge/merge_step.h"
#include "merge/merge_steps.h"
#include "tests/level_test_bytes.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"
#include "tools/sample_cform.h"
#include "tools/sample_gamemtl.h"
#include "tools/sample_level_ltx.h"
#include "world/xr_gamemtls_lib.h"
#include "world/xr_level_cform.h"

namespace {

namespace fs = std::filesystem;

// One face as a test writes it: three vertex indices into its own form and the word built by
// packed(). Nothing checks the indices here, so a test can describe a face that points past its
// vertices.
struct face_spec {
	uint32_t a, b, c;
	uint32_t packed;
};

// Bits 14 and 15 of the packed word, just above the 14 bits of the material id. Tests set them to
// prove that renumbering a sector leaves them alone.
constexpr uint32_t k_flags = 0xc000;

// Material in the low bits, flags above it, sector in the high 16 bits: packed(0x2345, 4, k_flags)
// is 0x4e345. The sector is widened before the shift so that ids from 0x8000 up don't overflow a
// signed int.
uint32_t packed(uint32_t material, uint16_t sector, uint32_t flags = 0) { return material | flags | uint32_t(sector) << 16; }

// Vertex k of a form tagged t sits at (t, k, -k).
xr_level_cform make_form(float tag, uint32_t vertices, std::vector<face_spec> faces, bbox3f box)
{
	xr_level_cform form;
	form.bbox = box;
	// The tag ends up in x, so a merged vertex shows which form it came from, and y shows its
	// index there: tag 2, vertex 1 gives (2, 1, -1).
	for (uint32_t k = 0; k < vertices; ++k)
		form.vertices.push_back({{tag, float(k), -float(k)}});
	for (const face_spec& s : faces) {
		cform_face f;
		f.v[0] = s.a;
		f.v[1] = s.b;
		f.v[2] = s.c;
		f.packed = s.packed;
		form.faces.push_back(f);
	}
	return form;
}

// The form as the merge loads it: its records kept as stored (here a copy, the bytes being the
// test's own).
xr_level_cform as_stored(const xr_level_cform& form)
{
	// Saving and loading again is the way to get a form with stored records, since make_form fills
	// the decoded faces vector.
	const std::vector<uint8_t> bytes = bytes_of([&](xr_writer& w) { form.save(w); });
	xr_reader r(bytes.data(), bytes.size());
	xr_level_cform stored;
	// Must be set before load, which decides there whether the faces are decoded into the vector
	// or left as records.
	stored.keep_stored_records = true;
	stored.load(r);
	return stored;
}

// Flattens the faces to four words each, so one comparison covers indices, material, flags, sector
// and order. It reads the faces vector, which stays empty when records are kept as stored; such a
// form has to be saved and loaded decoded first.
std::vector<uint32_t> words_of(const xr_cform& form)
{
	std::vector<uint32_t> words;
	for (const cform_face& f : form.faces)
		words.insert(words.end(), {f.v[0], f.v[1], f.v[2], f.packed});
	return words;
}

xr_game_material named(uint32_t id, std::string name)
{
	xr_game_material m;
	m.id = id;
	m.name = std::move(name);
	return m;
}

// The fractions are exact in binary, so both the float comparisons and the six decimals printed
// into level.ltx can be checked for equality.
const bbox3f k_parent_box = {{-100.5f, 0, -50}, {200, 30, 75.25f}};
const bbox3f k_child_box = {{0, -10, 0}, {10, 10, 10}};

// Gives each test its own folder tree: p holds the parent's files, c the child's, d the
// destination, and data is where gamemtl.xr is looked up. No material library is written here, so
// a test that turns remove_fake on must call write_library first.
class merge_level_cform_test : public testing::Test {
protected:
	void SetUp() override
	{
		use_level_folders(root.path());
		xr_file_system::instance().define_alias("$game_data$", root.str(), "data");
		// This box differs from k_parent_box on purpose: level.ltx must be written with the form's
		// box, while only the texture name comes from this file. The child's map_child must never
		// show up in the result.
		write_text_file(root.path() / "p" / "level.ltx", make_sample_level_ltx("map_a", {{-1, -2, -3}, {4, 5, 6}}));
		write_text_file(root.path() / "c" / "level.ltx", make_sample_level_ltx("map_child", {{7, 7, 7}, {8, 8, 8}}));
		// Tests change the_hand_offs and leave it changed. Those that set no shift, remove_fake or
		// sectors rely on the state this call leaves.
		fresh_hand_offs();
	}
	void write_library(const std::vector<sample_material>& materials)
	{
		sample_rng rng(3);
		// The fixed seed makes the library the same on every run; the ids and names come from the
		// materials passed in.
		const auto file = bytes_of([&](xr_writer& w) { write_sample_gamemtl(w, rng, materials); });
		write_text_file(root.path() / "data" / "gamemtl.xr", std::string(file.begin(), file.end()));
	}
	fs::path dest(const char* name) const { return root.path() / "d" / name; }

	temp_folder root;
};

} // namespace

TEST_F(merge_level_cform_test, process_shifts_child_and_points_its_faces_behind_parent_vertices)
{
	// Box corner (0, -10, 0) becomes (10, -15, 2.5) and vertex k moves from (0, k, -k) to (10, k -
	// 5, 2.5 - k). The child's indices grow by the parent's 3 vertices, so {3, 2, 1} turns into
	// {6, 5, 4}.
	the_hand_offs.settings.shift = {10, -5, 2.5f};
	xr_level_cform parent = make_form(100, 3, {{0, 1, 2, packed(1, 0)}}, k_parent_box);
	xr_level_cform child = make_form(0, 4, {{0, 1, 2, packed(0x1abc, 0, k_flags)}, {3, 2, 1, packed(5, 0)}}, k_child_box);

	process(&parent, child, the_hand_offs.inputs());

	EXPECT_EQ(child.bbox, (bbox3f{{10, -15, 2.5f}, {20, 5, 12.5f}}));
	for (uint32_t k = 0; k < 4; ++k)
		EXPECT_EQ(child.vertices[k].p, (vec3f{10, float(k) - 5, 2.5f - float(k)})) << k;
	EXPECT_EQ(words_of(child), (std::vector<uint32_t>{3, 4, 5, packed(0x1abc, 0, k_flags), 6, 5, 4, packed(5, 0)}));
	// The parent is the fixed side: its faces, box and vertices have to come through process
	// untouched.
	EXPECT_EQ(words_of(parent), (std::vector<uint32_t>{0, 1, 2, packed(1, 0)}));
	EXPECT_EQ(parent.bbox, k_parent_box);
	EXPECT_EQ(parent.vertices[2].p, (vec3f{100, 2, -2}));

	// Without a shift the child keeps its exact bits: -0 stays -0.
	the_hand_offs.settings.shift = {};
	// Adding +0 to -0 gives +0, so these signs survive only if a zero shift skips the addition
	// altogether.
	xr_level_cform still = make_form(-0.0f, 2, {}, {{-0.0f, 0, 0}, {0, 0, 0}});
	process(&parent, still, the_hand_offs.inputs());
	EXPECT_TRUE(std::signbit(still.vertices[1].p.x));
	EXPECT_TRUE(std::signbit(still.bbox.min.x));
}

TEST_F(merge_level_cform_test, process_renumbers_child_sectors_around_folded_main_sector)
{
	// The child's main sector becomes the parent's main sector. Other child sectors are numbered
	// from the parent's count on, and those above the child's main one move down by one to close
	// its gap: with count 10 and child main 2, sector 1 becomes 11 and sector 3 becomes 10 + 3 - 1
	// = 12.
	const struct {
		uint64_t parent_count, parent_main, child_main;
		uint16_t sector;
		uint16_t merged;
	} cases[] = {
		{10, 4, 2, 0, 10},
		{10, 4, 2, 1, 11},
		{10, 4, 2, 2, 4},
		{10, 4, 2, 3, 12},
		{10, 4, 2, 9, 18},
		{1, 0, 0, 0, 0},
		{1, 0, 0, 1, 1},
		{5, 3, 7, 6, 11},
		{5, 3, 7, 7, 3},
		{5, 3, 7, 8, 12},
		// The highest id a sector can take.
		{0xfff0, 1, 0, 0x10, 0xffff},
		{0xfff0, 1, 0x20, 0x0f, 0xffff},
	};
	for (const auto& c : cases) {
		// A reference into the_hand_offs, so the inputs() call below sees the new numbers of each
		// case.
		sector_fold& ctx = the_hand_offs.renumbering.sectors;
		ctx.parent_sector_count = c.parent_count;
		ctx.parent_main_sector = c.parent_main;
		ctx.child_main_sector = c.child_main;
		xr_level_cform parent = make_form(1, 2, {}, k_parent_box);
		// Material 0x2345 and both flag bits accompany the sector, so a renumbering that spills
		// into the low 16 bits fails the comparison.
		xr_level_cform child = make_form(0, 3, {{0, 1, 2, packed(0x2345, c.sector, k_flags)}}, k_child_box);
		process(&parent, child, the_hand_offs.inputs());
		EXPECT_EQ(child.faces[0].packed, packed(0x2345, c.merged, k_flags))
			<< "sector " << c.sector << " with parent count " << c.parent_count << ", parent main " << c.parent_main
			<< ", child main " << c.child_main;
	}
}

TEST_F(merge_level_cform_test, process_with_remove_fake_drops_fake_faces_of_both_forms_only)
{
	write_library(sample_materials());
	the_hand_offs.settings.remove_fake = true;
	// 2 and 4 are fake; 5 and 7 only look like it; 100 is not in the library.
	xr_level_cform parent = make_form(1, 6, {{0, 1, 2, packed(0, 0)}, {1, 2, 3, packed(2, 0)}, {2, 3, 4, packed(5, 0)},
		{3, 4, 5, packed(4, 0)}, {4, 5, 0, packed(7, 0)}, {5, 0, 1, packed(100, 0)}}, k_parent_box);
	xr_level_cform child = make_form(0, 3, {{0, 1, 2, packed(2, 0)}, {1, 2, 0, packed(1, 0)},
		{2, 0, 1, packed(4, 0, k_flags)}, {0, 2, 1, packed(100, 0, k_flags)}, {2, 1, 0, packed(6, 0)}}, k_child_box);

	process(&parent, child, the_hand_offs.inputs());

	// Faces that stay keep their order. Material 100 is unknown to the library and counts as not
	// fake, so its faces stay too.
	EXPECT_EQ(words_of(parent), (std::vector<uint32_t>{0, 1, 2, packed(0, 0), 2, 3, 4, packed(5, 0), 4, 5, 0,
		packed(7, 0), 5, 0, 1, packed(100, 0)}));
	// The flags on the material 4 face don't hide it: the material is compared without them. The
	// child's offset is 6, the parent's full vertex count, although two parent faces were dropped.
	EXPECT_EQ(words_of(child), (std::vector<uint32_t>{7, 8, 6, packed(1, 0), 6, 8, 7, packed(100, 0, k_flags), 8, 7,
		6, packed(6, 0)}));
	// Vertices are left in place even if no face uses them any more; removing some would
	// invalidate the indices of the faces that stay.
	EXPECT_EQ(parent.vertices.size(), 6u);
	EXPECT_EQ(child.vertices.size(), 3u);
}

TEST_F(merge_level_cform_test, process_without_remove_fake_keeps_fake_faces_and_never_opens_library)
{
	// Loading this file would be fatal.
	write_text_file(root.path() / "data" / "gamemtl.xr", "not a material library");
	xr_level_cform parent = make_form(1, 3, {{0, 1, 2, packed(2, 0)}}, k_parent_box);
	xr_level_cform child = make_form(0, 3, {{0, 1, 2, packed(4, 0)}}, k_child_box);
	process(&parent, child, the_hand_offs.inputs());
	EXPECT_EQ(parent.faces.size(), 1u);
	EXPECT_EQ(words_of(child), (std::vector<uint32_t>{3, 4, 5, packed(4, 0)}));
}

TEST_F(merge_level_cform_test, find_fake_materials_marks_exact_fake_names_the_library_finds)
{
	xr_gamemtls_lib lib;
	for (const sample_material& m : sample_materials())
		lib.materials.push_back(named(m.id, m.name));
	// Near misses: a trailing space and a missing last letter must not match, while the exact
	// materials\death with id 12 must.
	lib.materials.push_back(named(9, "materials\\fake "));
	lib.materials.push_back(named(10, "materials\\deat"));
	lib.materials.push_back(named(12, "materials\\death"));
	// No face can carry this id.
	lib.materials.push_back(named(0x4000, "materials\\fake"));
	// The table is indexed by material id, so 0x4000, the first id that needs a flag bit, must
	// neither be marked nor disturb the others.
	const fake_material_table fake = find_fake_materials(lib);
	std::vector<uint32_t> fake_ids;
	for (uint32_t id = 0; id < fake.size(); ++id) {
		if (fake[id])
			fake_ids.push_back(id);
	}
	EXPECT_EQ(fake_ids, (std::vector<uint32_t>{2, 4, 12}));
}

TEST_F(merge_level_cform_test, process_writes_level_ltx_with_parent_own_box_and_texture)
{
	the_hand_offs.settings.shift = {1000, 0, 1000};
	xr_level_cform parent = make_form(1, 3, {}, k_parent_box);
	xr_level_cform child = make_form(0, 3, {}, k_child_box);
	process(&parent, child, the_hand_offs.inputs());
	// bound_rect is min x, min z, max x, max z of the parent's box, without its heights. The shift
	// of 1000 must not reach it, nor may the child's box widen it.
	const std::string golden =
		"[level_map]\n"
		"         bound_rect                         = -100.500000, -50.000000, 200.000000, 75.250000\n"
		"         texture                            = map_a\n"
		"\n";
	EXPECT_EQ(read_whole_file(dest("level.ltx")), golden);

	// Without a parent form the merged level is the child's, moved.
	xr_level_cform alone = make_form(0, 3, {}, k_child_box);
	// The child's x and z range of 0 to 10 becomes 1000 to 1010. The texture is still read from
	// the parent's level.ltx, even with no parent form.
	process(nullptr, alone, the_hand_offs.inputs());
	EXPECT_EQ(read_whole_file(dest("level.ltx")),
		"[level_map]\n"
		"         bound_rect                         = 1000.000000, 1000.000000, 1010.000000, 1010.000000\n"
		"         texture                            = map_a\n"
		"\n");
}

TEST_F(merge_level_cform_test, merge_unites_boxes_and_appends_child_records_even_when_child_is_bare)
{
	for (bool child_has_faces : {true, false}) {
		SCOPED_TRACE(child_has_faces ? "child with faces" : "child without faces");
		xr_level_cform parent = make_form(1, 2, {{0, 1, 1, packed(1, 2)}}, k_parent_box);
		std::vector<face_spec> child_faces;
		// merge does no renumbering of its own, as that is process's work. The indices are
		// therefore given as already lying behind the parent's 2 vertices.
		if (child_has_faces)
			child_faces = {{2, 3, 4, packed(3, 4)}};
		// This box sticks out of the parent's at min x and max y only, so the union has to pick
		// corners from both: (-200, 0, -50) to (200, 40, 75.25).
		xr_level_cform child = make_form(2, 3, child_faces, {{-200, 5, 0}, {0, 40, 10}});
		testing::internal::CaptureStderr();
		merge(parent, child);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "......merge vertices\n......merge faces\n");
		// The child's records follow the parent's where they are written.
		const auto saved = bytes_of([&](xr_writer& w) { parent.save(w); });
		xr_reader r(saved.data(), saved.size());
		xr_level_cform merged;
		merged.load(r);
		EXPECT_EQ(merged.bbox, (bbox3f{{-200, 0, -50}, {200, 40, 75.25f}}));
		ASSERT_EQ(merged.vertices.size(), 5u);
		EXPECT_EQ(merged.vertices[1].p, (vec3f{1, 1, -1}));
		EXPECT_EQ(merged.vertices[2].p, (vec3f{2, 0, 0}));
		EXPECT_EQ(merged.vertices[4].p, (vec3f{2, 2, -2}));
		std::vector<uint32_t> words = {0, 1, 1, packed(1, 2)};
		if (child_has_faces)
			words.insert(words.end(), {2, 3, 4, packed(3, 4)});
		EXPECT_EQ(words_of(merged), words);
		// merge empties the child, so whatever is needed from it has to be read before the call.
		EXPECT_TRUE(child.vertices.empty());
		EXPECT_TRUE(child.faces.empty());
	}
}

TEST_F(merge_level_cform_test, step_merges_generated_forms_into_destination)
{
	write_library(sample_materials());
	run_settings& ctx = the_hand_offs.settings;
	ctx.remove_fake = true;
	ctx.shift = {500, 0, -500};
	the_hand_offs.renumbering.sectors = {.parent_sector_count = 3, .parent_main_sector = 2, .child_main_sector = 1};
	// Child sectors by index under this fold: 0 becomes 3, the main sector 1 becomes the parent's
	// 2, and 2 becomes 3 + 2 - 1 = 4.
	const uint16_t merged_sector[] = {3, 2, 4};
	sample_cform_shape shape;
	shape.sectors = 3;
	shape.material_ids = {0, 1, 2, 4, 5, 100};
	xr_level_cform inputs[2];
	for (int i = 0; i < 2; ++i) {
		// Different seeds give the two levels different content. The same bytes go to disk for the
		// step and into inputs, from which the expected result is worked out independently.
		sample_rng rng(20 + i);
		const auto file = bytes_of([&](xr_writer& w) { write_sample_cform(w, rng, shape); });
		write_text_file(root.path() / (i ? "c" : "p") / "level.cform", std::string(file.begin(), file.end()));
		xr_reader r(file.data(), file.size());
		inputs[i].load(r);
	}
	std::vector<uint32_t> expected_words;
	for (int i = 0; i < 2; ++i) {
		// Copied by value because the child's indices and sector are rewritten below, while inputs
		// must stay as loaded.
		for (cform_face f : inputs[i].faces) {
			if (f.material() == 2 || f.material() == 4)
				continue;
			if (i == 1) {
				// The offset is the parent's whole vertex count, whatever number of its faces were
				// skipped as fake.
				for (uint32_t& v : f.v)
					v += shape.vertices;
				f.set_sector(merged_sector[f.sector()]);
			}
			expected_words.insert(expected_words.end(), {f.v[0], f.v[1], f.v[2], f.packed});
		}
	}
	// Two forms at four words a face is the size with nothing dropped. Reaching it would mean no
	// generated face used material 2 or 4, and the fake filter would go untested.
	ASSERT_LT(expected_words.size(), 2 * 4 * size_t(shape.faces)) << "some faces should be fake";

	// The step as the merge runs it (records kept as stored, renumbered as they are saved) and with
	// the forms decoded whole write the same file.
	const step_factory merges_factory = std::find_if(merge_steps().begin(), merge_steps().end(),
		[](const merge_step_entry& e) { return std::string_view(e.file_name) == "level.cform"; })->create;
	std::string first_out;
	for (const step_factory create : {merges_factory, &make_step_object<xr_level_cform>}) {
		SCOPED_TRACE(create == merges_factory ? "records kept as stored" : "records decoded");
		testing::internal::CaptureStderr();
		EXPECT_EQ(run_step("level.cform", create, true, true, the_hand_offs.inputs()).result, step_result::merged);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "level.cform\n...reading parent\n...reading child\n...process\n"
			"...merge\n......merge vertices\n......merge faces\n...writing merged\n");

		const std::string out = read_whole_file(dest("level.cform"));
		xr_reader r(reinterpret_cast<const uint8_t*>(out.data()), out.size());
		xr_level_cform merged;
		merged.load(r);
		ASSERT_EQ(merged.vertices.size(), 2 * size_t(shape.vertices));
		EXPECT_EQ(merged.vertices[shape.vertices - 1].p, inputs[0].vertices.back().p);
		EXPECT_EQ(merged.vertices[shape.vertices].p, inputs[1].vertices[0].p + ctx.shift);
		EXPECT_EQ(words_of(merged), expected_words);
		// The child's box is moved before it is united with the parent's; the other order would
		// shift the parent's extent as well.
		bbox3f box = inputs[1].bbox;
		box.min += ctx.shift;
		box.max += ctx.shift;
		box.merge(inputs[0].bbox);
		EXPECT_EQ(merged.bbox, box);
		EXPECT_TRUE(fs::exists(dest("level.ltx")));
		// The first run has nothing to compare with and just sets the reference. The second run
		// overwrites the same destination file and is held against it.
		if (first_out.empty())
			first_out = out;
		EXPECT_TRUE(out == first_out) << "the two ways wrote different bytes";
	}
}

namespace {

// A form of version 3: 32-byte faces, of which the merge keeps the indices and the sector.
std::vector<uint8_t> old_layout_form(float tag, const std::vector<std::array<uint32_t, 4>>& faces)
{
	return bytes_of([&](xr_writer& w) {
		// The first two numbers are the version and the vertex count, both 3 here.
		w.write_u32(3);
		w.write_u32(3);
		w.write_u32(uint32_t(faces.size()));
		w.write_bbox3f({{tag, 0, 0}, {tag + 1, 2, 2}});
		for (uint32_t k = 0; k < 3; ++k)
			w.write_vec3f({tag, float(k), 0.5f});
		for (const auto& f : faces) {
			for (unsigned k = 0; k < 3; ++k)
				w.write_u32(f[k]);
			// Twelve bytes of indices, these 14, the 2 of the sector and 4 more make up the 32.
			// The filler is nonzero so that any of it leaking into a merged face would show.
			const uint8_t rest[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
			w.write_raw(rest, sizeof rest);
			w.write_u16(uint16_t(f[3]));
			w.write_u32(0xdeadbeef);
		}
	});
}

} // namespace

TEST_F(merge_level_cform_test, records_kept_as_stored_merge_to_the_bytes_of_decoded_ones)
{
	the_hand_offs.settings.shift = {0.1f, -3, 7.25f};
	the_hand_offs.renumbering.sectors = {.parent_sector_count = 4, .parent_main_sector = 1, .child_main_sector = 2};
	// In each face the first three numbers are vertex indices and the fourth is the sector. There
	// is no material to give, so merged faces are expected with material 0.
	const std::vector<uint8_t> parent_bytes = old_layout_form(1, {{0, 1, 2, 3}, {2, 1, 0, 0}});
	const std::vector<uint8_t> child_bytes = old_layout_form(-5, {{0, 2, 1, 2}, {1, 1, 2, 5}, {2, 0, 0, 0}});
	std::vector<uint8_t> saved[2];
	for (bool stored : {false, true}) {
		SCOPED_TRACE(stored ? "records kept as stored" : "records decoded");
		xr_level_cform forms[2];
		for (int i = 0; i < 2; ++i) {
			const std::vector<uint8_t>& bytes = i ? child_bytes : parent_bytes;
			xr_reader r(bytes.data(), bytes.size());
			forms[i].keep_stored_records = stored;
			forms[i].load(r);
		}
		// With stored records the faces vector stays empty, and code that handles both kinds has
		// to go through face_count() and face(), which must answer the same either way.
		EXPECT_TRUE(forms[1].faces.empty() == stored);
		ASSERT_EQ(forms[1].face_count(), 3u);
		EXPECT_EQ(forms[1].face(1).sector(), 5u);
		process(&forms[0], forms[1], the_hand_offs.inputs());
		testing::internal::CaptureStderr();
		merge(forms[0], forms[1]);
		// This call ends the capture as well as returning the text. It has to follow each merge,
		// because only one stderr capture may be active at a time.
		testing::internal::GetCapturedStderr();
		saved[stored] = bytes_of([&](xr_writer& w) { forms[0].save(w); });
	}
	EXPECT_TRUE(saved[0] == saved[1]) << "the two ways wrote different bytes";
	xr_reader r(saved[1].data(), saved[1].size());
	xr_level_cform merged;
	merged.load(r);
	ASSERT_EQ(merged.vertices.size(), 6u);
	// Vertex 4 is the child's vertex 1, three behind its place in the child. The sums are written
	// out as float additions so the result matches bit for bit.
	EXPECT_EQ(merged.vertices[4].p, (vec3f{-5 + 0.1f, 1 - 3.0f, 0.5f + 7.25f}));
	// The child's faces point past the parent's three vertices; sector 2 folds into 1, 5 and 0
	// follow the parent's four.
	EXPECT_EQ(words_of(merged), (std::vector<uint32_t>{0, 1, 2, packed(0, 3), 2, 1, 0, packed(0, 0), 3, 5, 4,
		packed(0, 1), 4, 4, 5, packed(0, 8), 5, 3, 3, packed(0, 4)}));
}

namespace {

// Four levels' forms as saved: fake materials 2 and 4 in each, sectors to fold, flags to keep.
std::vector<std::vector<uint8_t>> four_level_forms()
{
	// The vertex counts 3, 4, 2 and 3 all feed the offsets expected later: 0, 3, 7 and 9. The
	// first level has two fake faces and the others one each.
	const xr_level_cform levels[] = {
		make_form(1, 3, {{0, 1, 2, packed(2, 0)}, {2, 1, 0, packed(1, 3)}, {1, 1, 2, packed(4, 1, k_flags)}}, k_parent_box),
		make_form(2, 4, {{0, 1, 2, packed(1, 2)}, {3, 2, 1, packed(2, 0)}, {0, 3, 3, packed(5, 1)}},
			{{-200, 5, 0}, {0, 40, 10}}),
		make_form(3, 2, {{0, 1, 1, packed(4, 2)}, {1, 0, 0, packed(1, 0, k_flags)}}, k_child_box),
		make_form(4, 3, {{2, 1, 0, packed(2, 1)}, {0, 0, 1, packed(5, 2)}}, {{5, 5, 5}, {300, 6, 90}}),
	};
	std::vector<std::vector<uint8_t>> bytes;
	for (const xr_level_cform& level : levels)
		bytes.push_back(bytes_of([&](xr_writer& w) { level.save(w); }));
	return bytes;
}

xr_level_cform load_form(const std::vector<uint8_t>& bytes, bool stored)
{
	xr_reader r(bytes.data(), bytes.size());
	xr_level_cform form;
	form.keep_stored_records = stored;
	form.load(r);
	return form;
}

// What one way of running the chain produced: the final file, and the number of fake faces process
// removed in each of the three merges. The counts catch a difference that the final bytes alone
// might hide.
struct merged_levels {
	std::vector<uint8_t> bytes;
	std::vector<uint64_t> fake_faces_removed;
};

} // namespace

// A world merges into a form merged before, as the chain merges into the file it saved: the two
// must process (fake faces removed across every form, faces numbered across them, the child behind
// every vertex) and save alike, whichever merges remove fake faces.
TEST_F(merge_level_cform_test, form_merged_before_merges_on_as_its_saved_file_would)
{
	write_library(sample_materials());
	const std::vector<std::vector<uint8_t>> levels = four_level_forms();
	// One flag per merge. The mixed cases matter most: fake faces kept by an early merge already
	// lie inside the world when a later merge is told to remove them.
	const std::vector<bool> remove_fake_cases[] = {{false, false, false}, {true, true, true}, {false, true, false},
		{true, false, false}, {false, false, true}};
	for (const std::vector<bool>& remove_fake : remove_fake_cases) {
		SCOPED_TRACE(testing::Message() << "remove_fake per merge " << remove_fake[0] << remove_fake[1] << remove_fake[2]);
		// Each way: records decoded or kept as stored, the merged form merged on or its file read back.
		std::vector<merged_levels> ways;
		for (bool stored : {false, true}) {
			for (bool read_back : {false, true}) {
				merged_levels way;
				xr_level_cform world = load_form(levels[0], stored);
				for (size_t m = 0; m < 3; ++m) {
					if (read_back)
						world = load_form(bytes_of([&](xr_writer& w) { world.save(w); }), stored);
					the_hand_offs.settings.remove_fake = remove_fake[m];
					the_hand_offs.settings.shift = {float(m), -2.5f, 0.25f * float(m)};
					// The parent count grows by 2 with each merge and the shift changes too, so a
					// world that applied its latest renumbering or shift to earlier levels again
					// would give different bytes.
					the_hand_offs.renumbering.sectors = {
						.parent_sector_count = 4 + 2 * m, .parent_main_sector = 1, .child_main_sector = 2};
					xr_level_cform child = load_form(levels[m + 1], stored);
					way.fake_faces_removed.push_back(process(&world, child, the_hand_offs.inputs()).fake_faces_removed);
					testing::internal::CaptureStderr();
					merge(world, child);
					testing::internal::GetCapturedStderr();
				}
				way.bytes = bytes_of([&](xr_writer& w) { world.save(w); });
				const xr_level_cform saved = load_form(way.bytes, false);
				// Counts asked of the merged world must already leave out removed faces and
				// include all appended records, as the next merge builds its offsets on them.
				EXPECT_EQ(world.vertex_count(), saved.vertices.size());
				EXPECT_EQ(world.face_count(), saved.faces.size());
				ways.push_back(std::move(way));
			}
		}
		for (size_t i = 1; i < ways.size(); ++i) {
			EXPECT_TRUE(ways[i].bytes == ways[0].bytes) << "way " << i << " wrote other bytes";
			EXPECT_EQ(ways[i].fake_faces_removed, ways[0].fake_faces_removed) << "way " << i;
		}
		// Fake faces the first merges kept go at the first merge that removes them, wherever they lie.
		const auto first = std::find(remove_fake.begin(), remove_fake.end(), true);
		if (first != remove_fake.end()) {
			const size_t m = size_t(first - remove_fake.begin());
			// The first two levels hold 2 + 1 fake faces, and each further level adds one. If the
			// second merge is the first to remove them, it must find 4, including the 3 that were
			// already merged in.
			const uint64_t fakes_so_far[] = {3, 4, 5};
			EXPECT_EQ(ways[0].fake_faces_removed[m], fakes_so_far[m]);
		}
	}
	// Every merge removing them, each kept face points behind all the vertices of the levels before.
	the_hand_offs.settings.remove_fake = true;
	the_hand_offs.settings.shift = {};
	the_hand_offs.renumbering.sectors = {.parent_sector_count = 4, .parent_main_sector = 1, .child_main_sector = 1};
	xr_level_cform world = load_form(levels[0], true);
	for (size_t m = 1; m < 4; ++m) {
		xr_level_cform child = load_form(levels[m], true);
		process(&world, child, the_hand_offs.inputs());
		testing::internal::CaptureStderr();
		merge(world, child);
		testing::internal::GetCapturedStderr();
	}
	const xr_level_cform saved = load_form(bytes_of([&](xr_writer& w) { world.save(w); }), false);
	// Each child's sector 1 folds into 1, 0 and 2 follow the parent's four.
	EXPECT_EQ(words_of(saved), (std::vector<uint32_t>{2, 1, 0, packed(1, 3), 3, 4, 5, packed(1, 5), 3, 6, 6,
		packed(5, 1), 8, 7, 7, packed(1, 4, k_flags), 9, 9, 10, packed(5, 5)}));
}

namespace {

// One way to make process stop: setup spoils a single thing in an otherwise good input, and the
// message must match pattern.
struct process_death_case {
	// Becomes part of the test's name, so it must be unique and made of letters, digits and
	// underscores only.
	const char* name;
	// Changes the levels, the context or the forms that the default case would process cleanly.
	std::function<void(const fs::path& root, xr_level_cform& parent, xr_level_cform& child)> setup;
	// A regular expression searched for in what the dying process writes to stderr.
	std::string pattern;
};

std::vector<process_death_case> process_death_cases()
{
	const std::string fatal = std::string("\n") + fatal_pattern("assertion failed", "xr_cform");
	const std::string unexpected = std::string("\n") + fatal_pattern("unexpected code path", "xr_ini_file");
	auto parent_ltx = [](const char* text) {
		// Captures only the pointer, so the text has to outlive the case; the string literals
		// passed in do.
		return [text](const fs::path& root, xr_level_cform&, xr_level_cform&) {
			write_text_file(root / "p" / "level.ltx", text);
		};
	};
	return {
		{"parent_without_level_ltx", [](const fs::path& root, xr_level_cform&, xr_level_cform&) {
			fs::remove(root / "p" / "level.ltx");
		}, "can't load level.ltx for parent location"},
		{"level_ltx_without_map_section", parent_ltx("[level_maps]\ntexture = a\n"),
			"can't find section level_map" + unexpected},
		{"level_ltx_unparsed", parent_ltx("[level_map\ntexture = a\n"), "can't find section level_map" + unexpected},
		{"map_section_without_texture", parent_ltx("[level_map]\ntextures = a\n"),
			"can't find item texture in section level_map" + unexpected},
		{"remove_fake_without_library", [](const fs::path&, xr_level_cform&, xr_level_cform&) {
			// Turning the setting on is enough, because the fixture writes no gamemtl.xr.
			the_hand_offs.settings.remove_fake = true;
		}, "can't load gamemtl.xr"},
		{"child_face_vertex_beyond_child_vertices", [](const fs::path&, xr_level_cform&, xr_level_cform& child) {
			// The child has 3 vertices, so 3 is the first index out of range. It must be refused
			// before the parent's offset is added, after which it could look valid.
			child.faces[1].v[1] = 3;
		}, "child's level.cform: face 1 vertex 3 is beyond the 3 vertices" + fatal},
		{"parent_face_vertex_beyond_parent_vertices", [](const fs::path&, xr_level_cform& parent, xr_level_cform&) {
			parent.faces[0].v[2] = 2;
		}, "parent's level.cform: face 0 vertex 2 is beyond the 2 vertices" + fatal},
		{"merged_sector_beyond_16_bits", [](const fs::path&, xr_level_cform&, xr_level_cform& child) {
			// 0xfff0 + 0x11 - 1 is 65536, one more than 16 bits can hold; without the check the
			// face would wrap round to sector 0.
			the_hand_offs.renumbering.sectors.parent_sector_count = 0xfff0;
			child.faces[0].set_sector(0x11);
		}, "child's level.cform: face 0 sector 17 becomes 65536, beyond the 65536 sector ids\n"
			+ fatal_pattern("assertion failed", "merge_level_cform")},
		{"destination_unwritable", [](const fs::path& root, xr_level_cform&, xr_level_cform&) {
			// A plain file takes the folder's place, so level.ltx can't be created beneath it.
			fs::remove_all(root / "d");
			write_text_file(root / "d", "a file where the folder should be");
		}, "can't save level.ltx!"},
	};
}

class merge_level_cform_errors : public merge_level_cform_test,
				 public testing::WithParamInterface<process_death_case> {};

} // namespace

TEST_P(merge_level_cform_errors, process_stops_before_writing_anything)
{
	xr_level_cform parent = make_form(1, 2, {{0, 1, 1, packed(2, 0)}}, k_parent_box);
	xr_level_cform child = make_form(0, 3, {{0, 1, 2, packed(1, 0)}, {2, 1, 0, packed(4, 0)}}, k_child_box);
	GetParam().setup(root.path(), parent, child);
	// The call runs in a separate process, so the forms here stay as setup left them and can be
	// used again below.
	EXPECT_DEATH(process(&parent, child, the_hand_offs.inputs()), GetParam().pattern);
	// As the merge loads them, records kept as stored, the forms stop the same way.
	xr_level_cform stored_parent = as_stored(parent);
	xr_level_cform stored_child = as_stored(child);
	EXPECT_DEATH(process(&stored_parent, stored_child, the_hand_offs.inputs()), GetParam().pattern);
	// Files, unlike memory, would survive the dead process, so these checks do show that neither
	// attempt left output behind.
	EXPECT_FALSE(fs::exists(dest("level.ltx")));
	EXPECT_FALSE(fs::exists(dest("level.cform")));
}

INSTANTIATE_TEST_SUITE_P(cases, merge_level_cform_errors, testing::ValuesIn(process_death_cases()),
	[](const testing::TestParamInfo<process_death_case>& info) { return std::string(info.param.name); });
