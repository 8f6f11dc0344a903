/*
 * Checks the joining of level lists: seven kinds of record file, build.lights and level.snd_env.
 * Some tests run a whole step on files in a temporary folder, written by put and read back by
 * output; others call process or merge directly on objects in memory. The expected result has the
 * same form throughout: parent entries first, child entries behind them, with the child moved by
 * the shift. Where layouts differ, the parent's version or record size is used, and the child's
 * size only when the parent has none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/xr_file_system.h"
#include "merge/merge_build_lights.h"
#include "merge/merge_level_snd_env.h"
#include "merge/merge_lists.h"
#include "merge/merge_step.h"
#include "tests/list_test_support.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"
#include "tools/sample_build_lights.h"
#include "tools/sample_level_env_mod.h"
#include "tools/sample_level_fog_vol.h"
#include "tools/sample_level_occluders.h"
#include "tools/sample_level_ps_static.h"
#include "tools/sample_level_snd_env.h"
#include "tools/sample_level_snd_static.h"
#include "tools/sample_level_wallmarks.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_env_mod.h"
#include "world/xr_level_fog_vol.h"
#include "world/xr_level_hom.h"
#include "world/xr_level_ps_static.h"
#include "world/xr_level_snd_env.h"
#include "world/xr_level_snd_static.h"
#include "world/xr_level_som.h"
#include "world/xr_level_wallmarks.h"

namespace {

namespace fs = std::filesystem;

// gtest makes a new fixture object for every test, so each test has its own folder, with p for the
// parent, c for the child and d for the result.
class merge_lists_test : public testing::Test {
protected:
	void SetUp() override
	{
		use_level_folders(root.path());
		fresh_hand_offs();
	}
	void put(const char* level, const char* name, const bytes& file)
	{
		// Building the string from two iterators keeps zero bytes, which a C string would end at.
		write_text_file(root.path() / level / name, std::string(file.begin(), file.end()));
	}
	bytes output(const char* name) const
	{
		const std::string s = read_whole_file(root.path() / "d" / name);
		return bytes(s.begin(), s.end());
	}
	// The parent's file may be absent, in which case the step writes the child alone. gtest allows
	// one stderr capture at a time, so a test must not hold its own capture around this call.
	template <class T> void run(const char* name)
	{
		testing::internal::CaptureStderr();
		run_optional_step<T>(name);
		log = testing::internal::GetCapturedStderr();
	}

	temp_folder root;
	// Text of the latest run only, since each run replaces it.
	std::string log;
};

// Each list file: its name, its object and a generated file of it.
struct snd_static_file {
	using type = xr_level_snd_static;
	static constexpr const char* name = "level.snd_static";
	static bytes make(uint32_t seed) { return sample_file(write_sample_level_snd_static, seed); }
};
struct ps_static_file {
	using type = xr_level_ps_static;
	static constexpr const char* name = "level.ps_static";
	static bytes make(uint32_t seed) { return sample_file(write_sample_level_ps_static, seed); }
};
struct env_mod_file {
	using type = xr_level_env_mod;
	static constexpr const char* name = "level.env_mod";
	static bytes make(uint32_t seed) { return sample_file(write_sample_level_env_mod, seed); }
};
struct fog_vol_file {
	using type = xr_level_fog_vol;
	static constexpr const char* name = "level.fog_vol";
	static bytes make(uint32_t seed) { return sample_file(write_sample_level_fog_vol, seed); }
};
struct hom_file {
	using type = xr_level_hom;
	static constexpr const char* name = "level.hom";
	static bytes make(uint32_t seed) { return sample_file(write_sample_level_hom, seed); }
};
struct som_file {
	using type = xr_level_som;
	static constexpr const char* name = "level.som";
	static bytes make(uint32_t seed) { return sample_file(write_sample_level_som, seed); }
};
struct wallmarks_file {
	using type = xr_level_wallmarks;
	static constexpr const char* name = "level.wallmarks";
	static bytes make(uint32_t seed) { return sample_file(write_sample_level_wallmarks, seed); }
};

// File is one of the structs above. To cover another list, add a struct with type, name and make
// to list_files; its type needs records that can be compared and shifted.
template <class File> class merge_list_file_test : public merge_lists_test {};

using list_files = testing::Types<snd_static_file, ps_static_file, env_mod_file, fog_vol_file, hom_file, som_file,
	wallmarks_file>;
TYPED_TEST_SUITE(merge_list_file_test, list_files);

} // namespace

TYPED_TEST(merge_list_file_test, step_without_shift_writes_parent_records_then_child_records_unchanged)
{
	using T = typename TypeParam::type;
	const bytes parent = TypeParam::make(1), child = TypeParam::make(2);
	this->put("p", TypeParam::name, parent);
	this->put("c", TypeParam::name, child);
	// The fixture is a template here, so inherited members are reached through this, and run,
	// being a member template, also needs the template keyword.
	this->template run<T>(TypeParam::name);
	// Comparing the whole text fixes the order of the stages: the parent is read before the child,
	// and process comes before merge.
	EXPECT_EQ(this->log, std::string(TypeParam::name) + "\n...reading parent\n...reading child\n...process\n...merge\n"
		"...writing merged\n");

	auto expected = load_as<T>(parent).records;
	const auto child_records = load_as<T>(child).records;
	// With an empty list on either side the comparison below could pass without showing that both
	// were written in order.
	ASSERT_FALSE(expected.empty());
	ASSERT_FALSE(child_records.empty());
	expected.insert(expected.end(), child_records.begin(), child_records.end());
	const T merged = load_as<T>(this->output(TypeParam::name));
	EXPECT_EQ(merged.records, expected);
}

// Only c gets a file, so the output must hold the child's records alone, and the missing parent
// must not keep the shift from being applied.
TYPED_TEST(merge_list_file_test, step_with_child_alone_writes_child_records_moved)
{
	using T = typename TypeParam::type;
	const bytes child = TypeParam::make(3);
	this->put("c", TypeParam::name, child);
	the_hand_offs.settings.shift = {1000, -20, 0.5f};
	this->template run<T>(TypeParam::name);

	const T merged = load_as<T>(this->output(TypeParam::name));
	T original = load_as<T>(child);
	ASSERT_EQ(merged.records.size(), original.records.size());
	// The loop takes its expected values from the record's own shift, so it would also accept a
	// shift that does nothing. This line rules that out.
	EXPECT_NE(merged.records, original.records);
	for (size_t i = 0; i < original.records.size(); ++i) {
		auto expected = original.records[i];
		expected.shift({1000, -20, 0.5f});
		EXPECT_EQ(merged.records[i], expected) << "record " << i;
	}
}

// Tries both directions, a versioned parent with an unversioned child and the reverse. The
// parent's layout is used each time, whatever the child's file had.
TEST_F(merge_lists_test, merged_ps_static_takes_parent_version)
{
	const auto versioned = sample_file(write_sample_level_ps_static, 1, sample_level_ps_static_shape{2, true});
	const auto old = sample_file(write_sample_level_ps_static, 2, sample_level_ps_static_shape{2, false});

	auto parent = load_as<xr_level_ps_static>(versioned);
	auto child = load_as<xr_level_ps_static>(old);
	merge(parent, child);
	const auto merged = load_as<xr_level_ps_static>(saved(parent));
	EXPECT_EQ(merged.version, 1u);
	ASSERT_EQ(merged.records.size(), 4u);
	// Records 2 and 3 are the child's. Their file held no values, so the versioned layout gets
	// 0xffff for them.
	EXPECT_EQ(merged.records[2].value, 0xffffu);
	EXPECT_EQ(merged.records[3].value, 0xffffu);
	EXPECT_EQ(merged.records[3].name, load_as<xr_level_ps_static>(old).records[1].name);

	auto old_parent = load_as<xr_level_ps_static>(old);
	auto new_child = load_as<xr_level_ps_static>(versioned);
	merge(old_parent, new_child);
	const bytes out = saved(old_parent);
	// No version chunk: chunk 0 is the first particle, and the child's values are not written.
	EXPECT_EQ(out, concat({old, bytes_of([&](xr_writer& w) {
		auto tail = load_as<xr_level_ps_static>(versioned);
		// Version 0 selects the layout without values. Numbering from 2 in the next line continues
		// after the parent's records 0 and 1.
		tail.version = 0;
		tail.save_numbered(w, 2, false);
	})}));
}

TEST_F(merge_lists_test, merged_env_mod_and_fog_vol_take_parent_version)
{
	// One parent record and two child records, so records 1 and 2 of the result are the child's.
	const sample_level_env_mod_shape one_versioned{1, true}, two_old{2, false};
	auto env_parent = load_as<xr_level_env_mod>(sample_file(write_sample_level_env_mod, 1, one_versioned));
	auto env_child = load_as<xr_level_env_mod>(sample_file(write_sample_level_env_mod, 2, two_old));
	merge(env_parent, env_child);
	const auto env = load_as<xr_level_env_mod>(saved(env_parent));
	EXPECT_EQ(env.version, 23u);
	ASSERT_EQ(env.records.size(), 3u);
	EXPECT_EQ(env.records[1].value, 0xffffu);
	EXPECT_EQ(env.records[2].value, 0xffffu);

	sample_level_fog_vol_shape fog_shape;
	fog_shape.version = 2;
	auto fog_child = load_as<xr_level_fog_vol>(sample_file(write_sample_level_fog_vol, 3, fog_shape));
	fog_shape.version = 3;
	auto fog_parent = load_as<xr_level_fog_vol>(sample_file(write_sample_level_fog_vol, 4, fog_shape));
	merge(fog_parent, fog_child);
	const bytes fog = saved(fog_parent);
	// The parent's version 3 is written although the child was made with version 2.
	EXPECT_EQ(fog[0], 3u);
	EXPECT_EQ(load_as<xr_level_fog_vol>(fog).records.size(), 6u);
}

namespace {

// The marks in head and trailing must survive saving and loading, and x tells the lights apart.
// wide_value is stored only in records of 104 bytes; a record of 100 bytes lacks these last four.
build_light light_at(float x, uint32_t wide_value)
{
	build_light l;
	l.head[0] = 7;
	l.trailing[17] = 99;
	l.position = {x, 1, 2};
	l.wide_value = wide_value;
	return l;
}

// List 1 stays empty, so lights that end up in the wrong list are noticed.
xr_build_lights lights_with(uint32_t record_size, std::vector<build_light> first, std::vector<build_light> last)
{
	xr_build_lights l;
	l.record_size = record_size;
	l.lists[0].records = std::move(first);
	l.lists[2].records = std::move(last);
	return l;
}

} // namespace

// A record size of 0 means it is not known, as for a file without lights. The parent's size is
// used if known, then the child's, and with neither known the result stays 0.
TEST_F(merge_lists_test, merged_build_lights_take_parent_record_size_else_child_else_wide)
{
	const struct {
		uint32_t parent, child, merged;
	} cases[] = {
		{104, 100, 104}, {100, 104, 100}, {104, 104, 104}, {100, 100, 100}, {0, 100, 100}, {0, 104, 104}, {0, 0, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "parent " << c.parent << ", child " << c.child);
		// A file whose size could not be told holds no lights.
		auto parent = c.parent ? lights_with(c.parent, {light_at(1, c.parent == 104 ? 11 : 0)}, {}) : xr_build_lights{};
		// Lights read from a narrow file hold 0 as their last value.
		const bool child_wide = c.child == 104;
		auto child = c.child
			? lights_with(c.child, {light_at(2, child_wide ? 22 : 0)}, {light_at(3, child_wide ? 33 : 0)})
			: xr_build_lights{};
		merge(parent, child);
		EXPECT_EQ(parent.record_size, c.merged);
		for (const auto& list : child.lists)
			EXPECT_TRUE(list.records.empty());

		const bytes out = saved(parent);
		const size_t lights = (c.parent ? 1 : 0) + (c.child ? 2 : 0);
		// Each of the three lists costs 8 bytes of chunk header even when empty. Parent 104 with
		// child 100 gives 24 + 3 * 104 = 336 bytes; no parent with child 104 gives 24 + 2 * 104 =
		// 232. A merged size of 0 occurs only without lights, so the 104 then multiplies 0.
		EXPECT_EQ(out.size(), 3 * 8 + lights * (c.merged ? c.merged : 104));
		// A file without lights does not reveal its record size, so there is nothing more to
		// compare.
		if (!lights)
			continue;
		const auto again = load_as<xr_build_lights>(out);
		EXPECT_EQ(again.record_size, c.merged);
		std::vector<build_light> first, last;
		if (c.parent)
			first.push_back(light_at(1, c.merged == 104 ? 11 : 0));
		if (c.child) {
			// The child's last value needs room in both layouts. A child of 100 never had it and a
			// merged size of 100 drops it, so 22 and 33 come back only when both are 104.
			const bool kept = c.merged == 104 && c.child == 104;
			first.push_back(light_at(2, kept ? 22 : 0));
			last.push_back(light_at(3, kept ? 33 : 0));
		}
		EXPECT_EQ(again.lists[0].records, first);
		EXPECT_TRUE(again.lists[1].records.empty());
		EXPECT_EQ(again.lists[2].records, last);
	}
}

TEST_F(merge_lists_test, build_lights_step_moves_child_lights_behind_parent_lists)
{
	sample_build_lights_shape shape;
	const bytes parent = sample_file(write_sample_build_lights, 1, shape);
	// Narrower than the parent's records, so the child's lights are also widened on their way into
	// the merged file.
	shape.record_size = 100;
	const bytes child = sample_file(write_sample_build_lights, 2, shape);
	put("p", "build.lights", parent);
	put("c", "build.lights", child);
	the_hand_offs.settings.shift = {10, 0, -10};
	run<xr_build_lights>("build.lights");

	const auto merged = load_as<xr_build_lights>(output("build.lights"));
	const auto p = load_as<xr_build_lights>(parent), c = load_as<xr_build_lights>(child);
	EXPECT_EQ(merged.record_size, 104u);
	for (size_t k = 0; k < 3; ++k) {
		SCOPED_TRACE(k);
		ASSERT_EQ(merged.lists[k].records.size(), p.lists[k].records.size() + c.lists[k].records.size());
		// The two ends show the order: the first light is the parent's, not moved, and the last is
		// the child's last, moved.
		EXPECT_EQ(merged.lists[k].records.front(), p.lists[k].records.front());
		build_light moved = c.lists[k].records.back();
		// Only the position is changed here, so comparing the whole light also shows that the
		// other fields stayed the same.
		moved.position += {10, 0, -10};
		EXPECT_EQ(merged.lists[k].records.back(), moved);
	}
}

namespace {

// Vertex k lies at {k, 0, -k}, so a vertex can be recognised by its place. The box is a fixed unit
// cube, not computed from the vertices. Corners are not checked, which lets a test pass faces that
// are already renumbered or out of range.
xr_level_snd_env env_form(std::vector<std::string> names, uint32_t vertices, std::vector<std::array<uint32_t, 3>> faces)
{
	xr_level_snd_env env;
	env.names = std::move(names);
	env.bbox = {{0, 0, 0}, {1, 1, 1}};
	for (uint32_t k = 0; k < vertices; ++k)
		env.vertices.push_back({{float(k), 0, -float(k)}});
	for (const auto& corners : faces) {
		cform_face f;
		std::copy(corners.begin(), corners.end(), f.v);
		// The same nonzero value on each face, to show that renumbering changes the corners and
		// nothing else.
		f.packed = 0x00030001u;
		env.faces.push_back(f);
	}
	return env;
}

// Gives three corners per face in face order, so the faces of a whole form can be compared with
// one flat list.
std::vector<uint32_t> corners_of(const xr_cform& form)
{
	std::vector<uint32_t> corners;
	for (const cform_face& f : form.faces)
		corners.insert(corners.end(), f.v, f.v + 3);
	return corners;
}

} // namespace

// The parent's 5 vertices are added to each child corner, so {2, 2, 0} becomes {7, 7, 5}. The
// parent is only read for its count and must stay as it was.
TEST_F(merge_lists_test, snd_env_process_points_child_faces_behind_parent_vertices_or_none)
{
	the_hand_offs.settings.shift = {100, 2, -3};
	auto parent = env_form({"a"}, 5, {{0, 1, 2}});
	auto child = env_form({"b"}, 3, {{0, 1, 2}, {2, 2, 0}});
	process(&parent, child, the_hand_offs.inputs());
	EXPECT_EQ(corners_of(child), (std::vector<uint32_t>{5, 6, 7, 7, 7, 5}));
	EXPECT_EQ(child.faces[1].packed, 0x00030001u);
	EXPECT_EQ(child.bbox, (bbox3f{{100, 2, -3}, {101, 3, -2}}));
	EXPECT_EQ(child.vertices[2].p, (vec3f{102, 2, -5}));
	EXPECT_EQ(corners_of(parent), (std::vector<uint32_t>{0, 1, 2}));
	EXPECT_EQ(parent.vertices[4].p, (vec3f{4, 0, -4}));

	auto alone = env_form({"b"}, 3, {{0, 1, 2}});
	// Without a parent the corner offset is 0, but the shift still applies: vertex 1 goes from {1,
	// 0, -1} to {101, 2, -4}.
	process(nullptr, alone, the_hand_offs.inputs());
	EXPECT_EQ(corners_of(alone), (std::vector<uint32_t>{0, 1, 2}));
	EXPECT_EQ(alone.vertices[1].p, (vec3f{101, 2, -4}));
}

TEST_F(merge_lists_test, snd_env_merge_appends_names_vertices_and_faces_and_unites_boxes)
{
	auto parent = env_form({"cave", "hall"}, 3, {{0, 1, 2}});
	// merge adds no offset of its own, so the corners are given as process would leave them: 3 and
	// 4 are the child's two vertices behind the parent's three.
	auto child = env_form({"forest", "cave"}, 2, {{3, 4, 3}});
	child.bbox = {{-5, 0.5f, 0}, {0, 9, 0.5f}};
	testing::internal::CaptureStderr();
	merge(parent, child);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "......merge vertices\n......merge faces\n");
	// A name that both levels have stays in twice, so child name n is found at n plus the parent's
	// name count, here 2 + n.
	EXPECT_EQ(parent.names, (std::vector<std::string>{"cave", "hall", "forest", "cave"}));
	// The boxes are united axis by axis: x runs from -5 to 1, y from 0 to 9 and z from 0 to 1.
	EXPECT_EQ(parent.bbox, (bbox3f{{-5, 0, 0}, {1, 9, 1}}));
	ASSERT_EQ(parent.vertices.size(), 5u);
	EXPECT_EQ(parent.vertices[4].p, (vec3f{1, 0, -1}));
	EXPECT_EQ(corners_of(parent), (std::vector<uint32_t>{0, 1, 2, 3, 4, 3}));
	EXPECT_TRUE(child.names.empty());
	EXPECT_TRUE(child.vertices.empty());
	EXPECT_TRUE(child.faces.empty());
}

TEST_F(merge_lists_test, snd_env_step_merges_generated_files_and_child_alone_gets_offset_0)
{
	sample_level_snd_env_shape shape;
	const bytes parent = sample_file(write_sample_level_snd_env, 1, shape);
	const bytes child = sample_file(write_sample_level_snd_env, 2, shape);
	put("c", "level.snd_env", child);
	// This run has to come before the parent's file is put in place, as the step looks for it in
	// the same folder. The second run then replaces the output.
	run<xr_level_snd_env>("level.snd_env");
	// Without a parent and a shift the child's file comes out as it went in.
	EXPECT_EQ(output("level.snd_env"), child);

	put("p", "level.snd_env", parent);
	run<xr_level_snd_env>("level.snd_env");
	const auto merged = load_as<xr_level_snd_env>(output("level.snd_env"));
	ASSERT_EQ(merged.names.size(), 2 * size_t(shape.names));
	ASSERT_EQ(merged.vertices.size(), 2 * size_t(shape.form.vertices));
	ASSERT_EQ(merged.faces.size(), 2 * size_t(shape.form.faces));
	const auto c = load_as<xr_level_snd_env>(child);
	const cform_face& last = merged.faces.back();
	// Both files are generated from one shape, so the child's vertex count equals the parent's,
	// which is the offset expected here.
	EXPECT_EQ(last.v[0], c.faces.back().v[0] + shape.form.vertices);
	EXPECT_EQ(last.packed, c.faces.back().packed);
}

namespace {

class merge_lists_errors : public merge_lists_test, public testing::WithParamInterface<death_case> {};

std::vector<death_case> merge_lists_death_cases()
{
	return {
		{"snd_env_child_face_vertex_beyond_child_vertices", [] {
			auto parent = env_form({}, 4, {});
			// Vertex 3 is the first one past the child's three. It would fit the parent's four, so
			// the check has to use the child's own count and the corner as it was before the
			// offset.
			auto child = env_form({}, 3, {{0, 1, 2}, {0, 3, 1}});
			process(&parent, child, the_hand_offs.inputs());
		}, "child's level.snd_env: face 1 vertex 3 is beyond the 3 vertices\n"
			+ fatal_pattern("assertion failed", "xr_cform")},
	};
}

} // namespace

TEST_P(merge_lists_errors, bad_records_stop_with_fatal_report)
{
	// The case runs in a process of its own, so the fatal stop ends that process and not the test
	// program.
	EXPECT_DEATH(GetParam().run(), GetParam().pattern);
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, merge_lists_errors, testing::ValuesIn(merge_lists_death_cases()), death_case_name);
