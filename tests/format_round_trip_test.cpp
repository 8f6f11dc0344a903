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
	for (uint32_t size : {1u, 2u, 3u}) {
		for (uint32_t seed : {1u, 7u}) {
			sample_level_options options;
			options.size = size;
			options.seed = seed;
			size_t checked = 0;
			for (const struct sample_file& file : make_sample_level(options)) {
				const auto format = k_formats.find(file.name);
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

template <class T> struct list_case {
	bytes file;
	size_t records;
	// What else the loaded object must show (the layout it was told by); may be empty.
	std::function<void(const T&)> holds;
};

template <> struct list_format<xr_level_env_mod> {
	static std::vector<list_case<xr_level_env_mod>> cases()
	{
		std::vector<list_case<xr_level_env_mod>> all;
		for (bool version_chunk : {true, false})
			for (uint32_t n : {0u, 1u, 5u})
				all.push_back({sample_file(write_sample_level_env_mod, n + 9, sample_level_env_mod_shape{n, version_chunk}), n,
					[version_chunk](const xr_level_env_mod& f) { EXPECT_EQ(f.version, version_chunk ? 23u : 0u); }});
		return all;
	}
	static size_t records(const xr_level_env_mod& f) { return f.records.size(); }
};

template <> struct list_format<xr_level_ps_static> {
	static std::vector<list_case<xr_level_ps_static>> cases()
	{
		std::vector<list_case<xr_level_ps_static>> all;
		for (bool version_chunk : {true, false})
			for (uint32_t n : {0u, 1u, 6u})
				all.push_back({sample_file(write_sample_level_ps_static, n + 3, sample_level_ps_static_shape{n, version_chunk}), n,
					[version_chunk](const xr_level_ps_static& f) { EXPECT_EQ(f.version, version_chunk ? 1u : 0u); }});
		return all;
	}
	static size_t records(const xr_level_ps_static& f) { return f.records.size(); }
};

template <> struct list_format<xr_level_fog_vol> {
	static std::vector<list_case<xr_level_fog_vol>> cases()
	{
		std::vector<list_case<xr_level_fog_vol>> all;
		for (uint16_t version : {2, 3}) {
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

template <class T> struct occluder_format {
	static std::vector<list_case<T>> cases()
	{
		std::vector<list_case<T>> all;
		for (uint32_t n : {1u, 9u}) {
			const sample_level_occluders_shape shape{n};
			if constexpr (std::is_same_v<T, xr_level_hom>)
				all.push_back({sample_file(write_sample_level_hom, n, shape), n, {}});
			else
				all.push_back({sample_file(write_sample_level_som, n, shape), n, {}});
		}
		return all;
	}
	static size_t records(const T& f) { return f.records.size(); }
};
template <> struct list_format<xr_level_hom> : occluder_format<xr_level_hom> {};
template <> struct list_format<xr_level_som> : occluder_format<xr_level_som> {};

template <> struct list_format<xr_level_snd_static> {
	static std::vector<list_case<xr_level_snd_static>> cases()
	{
		std::vector<list_case<xr_level_snd_static>> all;
		for (uint32_t n : {0u, 1u, 7u})
			all.push_back({sample_file(write_sample_level_snd_static, n + 1, sample_level_snd_static_shape{n}), n, {}});
		return all;
	}
	static size_t records(const xr_level_snd_static& f) { return f.records.size(); }
};

template <> struct list_format<xr_level_wallmarks> {
	static std::vector<list_case<xr_level_wallmarks>> cases()
	{
		std::vector<list_case<xr_level_wallmarks>> all;
		for (uint32_t n : {0u, 1u, 5u}) {
			sample_level_wallmarks_shape shape;
			shape.sets = n;
			all.push_back({sample_file(write_sample_level_wallmarks, n + 2, shape), n, {}});
		}
		return all;
	}
	static size_t records(const xr_level_wallmarks& f) { return f.records.size(); }
};

// Names, counted, and the faces of the form.
template <> struct list_format<xr_level_snd_env> {
	static std::vector<list_case<xr_level_snd_env>> cases()
	{
		std::vector<list_case<xr_level_snd_env>> all;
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

template <class T> class list_round_trip : public ::testing::Test {};

using list_formats = ::testing::Types<xr_level_env_mod, xr_level_ps_static, xr_level_fog_vol, xr_level_hom,
	xr_level_som, xr_level_snd_static, xr_level_wallmarks, xr_level_snd_env, xr_build_lights>;
TYPED_TEST_SUITE(list_round_trip, list_formats);

} // namespace

TYPED_TEST(list_round_trip, generated_files_of_every_layout_load_their_records_and_save_back_to_their_bytes)
{
	size_t n = 0;
	for (const auto& c : list_format<TypeParam>::cases()) {
		SCOPED_TRACE(testing::Message() << "case " << n++);
		const auto object = load_as<TypeParam>(c.file);
		EXPECT_EQ(list_format<TypeParam>::records(object), c.records);
		if (c.holds)
			c.holds(object);
		EXPECT_EQ(saved(object), c.file);
	}
}
