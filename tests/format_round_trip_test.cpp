// Loading then saving gives back the bytes, for every format of the table and for the layouts and
// versions each list format has: one suite in place of a round trip written per format.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

// First: its struct sample_file is named by elaborated type below, behind the helper of that name.
#include "tools/sample_level.h"

#include "tests/format_table.h"
#include "tests/list_test_support.h"
#include "tests/test_support.h"
#include "tools/sample_build_lights.h"
#include "tools/sample_level_env_mod.h"
#include "tools/sample_level_fog_vol.h"
#include "tools/sample_level_occluders.h"
#include "tools/sample_level_ps_static.h"
#include "tools/sample_level_snd_env.h"
#include "tools/sample_level_snd_static.h"
#include "tools/sample_level_wallmarks.h"

namespace {

// Gives the suite the configuration on disk that level.spawn needs; the other inputs are built in
// memory.
class format_round_trip : public ::testing::Test {
protected:
	void SetUp() override
	{
		// level.spawn creates its objects from the sample game's class configuration.
		for (const struct sample_file& file : make_sample_game_files(1))
			if (file.name == "config\\system.ltx")
				write_text_file(game_.path() / "config" / "system.ltx", std::string(file.bytes.begin(), file.bytes.end()));
		xr_file_system::instance().define_alias("$game_config$", (game_.path() / "config").string(), "");
	}

	temp_folder game_;
};

} // namespace

TEST_F(format_round_trip, every_file_of_sample_levels_saves_back_to_its_bytes)
{
	// Three sizes by two seeds make six sample levels.
	for (uint32_t size : {1u, 2u, 3u}) {
		for (uint32_t seed : {1u, 7u}) {
			sample_level_options options;
			options.size = size;
			options.seed = seed;
			// Counts the files that had a table entry. Without the comparison after the loop, a
			// format the sample level stopped producing would go untested and the suite would
			// still pass.
			size_t checked = 0;
			for (const struct sample_file& file : make_sample_level(options)) {
				const auto format = k_formats.find(file.name);
				// A file with no entry in the table has no format class to load it, so it is
				// passed over and not counted.
				if (format == k_formats.end())
					continue;
				++checked;
				EXPECT_EQ(format->second.load_and_save(file.bytes), file.bytes)
					<< file.name << " of size " << size << ", seed " << seed;
			}
			EXPECT_EQ(checked, k_formats.size()) << "size " << size << ", seed " << seed;
		}
	}
}

namespace {

// A list format: the generated files of each of its layouts, and how many records each holds.
template <class T> struct list_format;

// One generated file with what loading it must show. The record count is kept apart from the bytes
// because equal bytes alone would not prove that the records were parsed.
template <class T> struct list_case {
	bytes file;
	size_t records;
	// What else the loaded object must show (the layout it was told by); may be empty.
	std::function<void(const T&)> holds;
};

// A list with or without its version chunk: n records, the version read only from the chunk.
template <class T, class Shape> struct versioned_list_format {
	// Makes one case for each count, first with the version chunk and then without. With version
	// 23 and counts 0, 1 and 5 that is six cases: three must load as version 23, and three as
	// version 0, since nothing in those files states one.
	static std::vector<list_case<T>> versioned_cases(void (*write)(xr_writer&, sample_rng&, const Shape&),
		uint32_t seed, uint32_t version, std::initializer_list<uint32_t> counts)
	{
		std::vector<list_case<T>> all;
		for (bool version_chunk : {true, false})
			for (uint32_t n : counts)
				all.push_back({sample_file(write, n + seed, Shape{n, version_chunk}), n,
					[expected = version_chunk ? version : 0u](const T& f) { EXPECT_EQ(f.version, expected); }});
		return all;
	}
	static size_t records(const T& f) { return f.records.size(); }
};

// Base seed 9 and version 23, so counts 0, 1 and 5 are written with seeds 9, 10 and 14.
template <>
struct list_format<xr_level_env_mod> : versioned_list_format<xr_level_env_mod, sample_level_env_mod_shape> {
	static std::vector<list_case<xr_level_env_mod>> cases()
	{
		return versioned_cases(write_sample_level_env_mod, 9, 23, {0, 1, 5});
	}
};

// Base seed 3 and version 1: counts 0, 1 and 6 use seeds 3, 4 and 9.
template <>
struct list_format<xr_level_ps_static> : versioned_list_format<xr_level_ps_static, sample_level_ps_static_shape> {
	static std::vector<list_case<xr_level_ps_static>> cases()
	{
		return versioned_cases(write_sample_level_ps_static, 3, 1, {0, 1, 6});
	}
};

template <> struct list_format<xr_level_fog_vol> {
	static std::vector<list_case<xr_level_fog_vol>> cases()
	{
		std::vector<list_case<xr_level_fog_vol>> all;
		for (uint16_t version : {2, 3}) {
			// The seed is the count plus the version, so the empty file of version 2 uses seed 2
			// and the six volumes of version 3 use seed 9. The lambda captures the version by
			// value because it runs after this loop has ended.
			for (uint32_t n : {0u, 1u, 6u}) {
				sample_level_fog_vol_shape shape;
				shape.version = version;
				shape.volumes = n;
				all.push_back({sample_file(write_sample_level_fog_vol, n + version, shape), n,
					[version](const xr_level_fog_vol& f) { EXPECT_EQ(f.version, version); }});
			}
		}
		return all;
	}
	static size_t records(const xr_level_fog_vol& f) { return f.records.size(); }
};

// n records of each count, each file written from shape_of(n).
template <class T, class Shape, class Shape_of>
std::vector<list_case<T>> counted_cases(void (*write)(xr_writer&, sample_rng&, const Shape&), uint32_t seed,
	std::initializer_list<uint32_t> counts, Shape_of shape_of)
{
	// T appears only in the return type, so callers must name it. The empty braces leave the extra
	// check unset, and the test skips it.
	std::vector<list_case<T>> all;
	for (uint32_t n : counts)
		all.push_back({sample_file(write, n + seed, shape_of(n)), n, {}});
	return all;
}

// Base for formats that keep their records in one member and have nothing further to check; a
// format laid out otherwise defines its own count.
template <class T> struct record_list_format {
	static size_t records(const T& f) { return f.records.size(); }
};

// Shared by the two occluder formats, whose writers take the same shape.
const auto occluders = [](uint32_t n) { return sample_level_occluders_shape{n}; };

template <> struct list_format<xr_level_hom> : record_list_format<xr_level_hom> {
	static std::vector<list_case<xr_level_hom>> cases()
	{
		return counted_cases<xr_level_hom>(write_sample_level_hom, 0, {1, 9}, occluders);
	}
};

template <> struct list_format<xr_level_som> : record_list_format<xr_level_som> {
	static std::vector<list_case<xr_level_som>> cases()
	{
		return counted_cases<xr_level_som>(write_sample_level_som, 0, {1, 9}, occluders);
	}
};

template <> struct list_format<xr_level_snd_static> : record_list_format<xr_level_snd_static> {
	static std::vector<list_case<xr_level_snd_static>> cases()
	{
		return counted_cases<xr_level_snd_static>(write_sample_level_snd_static, 1, {0, 1, 7},
			[](uint32_t n) { return sample_level_snd_static_shape{n}; });
	}
};

template <> struct list_format<xr_level_wallmarks> : record_list_format<xr_level_wallmarks> {
	static std::vector<list_case<xr_level_wallmarks>> cases()
	{
		return counted_cases<xr_level_wallmarks>(write_sample_level_wallmarks, 2, {0, 1, 5}, [](uint32_t n) {
			sample_level_wallmarks_shape shape;
			shape.sets = n;
			return shape;
		});
	}
};

// Names, counted, and the faces of the form.
template <> struct list_format<xr_level_snd_env> {
	static std::vector<list_case<xr_level_snd_env>> cases()
	{
		std::vector<list_case<xr_level_snd_env>> all;
		// Vertices and faces grow with the names: 4 names go with 40 vertices and 60 faces, and 0
		// names with none of either. The record count covers the names alone, so the extra check
		// compares the faces.
		for (uint32_t n : {0u, 1u, 4u}) {
			sample_level_snd_env_shape shape;
			shape.names = n;
			shape.form.vertices = 10 * n;
			shape.form.faces = 15 * n;
			all.push_back({sample_file(write_sample_level_snd_env, n + 5, shape), n,
				[faces = n ? shape.form.faces : 0u](const xr_level_snd_env& f) { EXPECT_EQ(f.faces.size(), faces); }});
		}
		return all;
	}
	static size_t records(const xr_level_snd_env& f) { return f.names.size(); }
};

// Lights of all three lists, counted, in both record sizes.
template <> struct list_format<xr_build_lights> {
	static std::vector<list_case<xr_build_lights>> cases()
	{
		std::vector<list_case<xr_build_lights>> all;
		// The record size also serves as the seed. The 6 records are the total of the three lists;
		// with 3 and 2 checked in the first two, the third must hold 1.
		for (uint32_t size : {100u, 104u}) {
			sample_build_lights_shape shape;
			shape.record_size = size;
			all.push_back({sample_file(write_sample_build_lights, size, shape), 6, [size](const xr_build_lights& l) {
				EXPECT_EQ(l.record_size, size);
				EXPECT_EQ(l.lists[0].records.size(), 3u);
				EXPECT_EQ(l.lists[1].records.size(), 2u);
			}});
		}
		return all;
	}
	static size_t records(const xr_build_lights& f)
	{
		return f.lists[0].records.size() + f.lists[1].records.size() + f.lists[2].records.size();
	}
};

// Empty because the typed tests need no set-up; what differs by type comes from list_format.
template <class T> class list_round_trip : public ::testing::Test {};

using list_formats = ::testing::Types<xr_level_env_mod, xr_level_ps_static, xr_level_fog_vol, xr_level_hom,
	xr_level_som, xr_level_snd_static, xr_level_wallmarks, xr_level_snd_env, xr_build_lights>;
// A type added to this list needs its own list_format with cases() and records(), since the
// general template is only declared and the suite would not compile without one.
TYPED_TEST_SUITE(list_round_trip, list_formats);

} // namespace

TYPED_TEST(list_round_trip, generated_files_of_every_layout_load_their_records_and_save_back_to_their_bytes)
{
	// Numbers the cases in failure messages, in the order cases() returns them.
	size_t n = 0;
	for (const auto& c : list_format<TypeParam>::cases()) {
		SCOPED_TRACE(testing::Message() << "case " << n++);
		const auto object = load_as<TypeParam>(c.file);
		EXPECT_EQ(list_format<TypeParam>::records(object), c.records);
		// Calling an empty std::function throws, so cases without an extra check must be skipped
		// here.
		if (c.holds)
			c.holds(object);
		// The object is saved only after its checks, so a wrong count or version is reported
		// beside the difference in bytes.
		EXPECT_EQ(saved(object), c.file);
	}
}
