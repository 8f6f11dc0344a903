#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "entities/xr_ai_way.h"
#include "render/xr_level.h"
#include "render/xr_level_geom.h"
#include "merge/merge_build_lights.h"
#include "merge/merge_level.h"
#include "merge/ai_grid_join.h"
#include "merge/merge_level_ai.h"
#include "merge/merge_level_game.h"
#include "merge/merge_level_geom.h"
#include "merge/merge_level_graph.h"
#include "merge/merge_level_snd_env.h"
#include "merge/merge_lists.h"
#include "tests/test_support.h"
#include "tools/sample_level.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_cform.h"
#include "world/xr_level_env_mod.h"
#include "world/xr_level_graph.h"
#include "world/xr_level_snd_env.h"
#include "world/xr_level_snd_static.h"

namespace {

const std::vector<uint8_t>& sample_file_bytes(const std::string& name)
{
	static const std::vector<sample_file> files = make_sample_level({.seed = 4, .size = 2});
	for (const sample_file& f : files)
		if (f.name == name)
			return f.bytes;
	ADD_FAILURE() << "the sample level has no " << name;
	static const std::vector<uint8_t> none;
	return none;
}

// The child's file with -0 put into coordinates by `poke`, saved, loaded again and moved by a zero
// shift through `move`: the bytes saved after the move are those saved before it.
template <class T>
void expect_zero_shift_keeps_bytes(const char* file, std::function<void(T&)> poke, std::function<void(T&)> move)
{
	SCOPED_TRACE(file);
	T original = loaded_from<T>(sample_file_bytes(file));
	const std::vector<uint8_t> plain = saved_bytes(original);
	poke(original);
	const std::vector<uint8_t> with_negative_zero = saved_bytes(original);
	// Without -0 in the bytes the case would show nothing.
	ASSERT_NE(with_negative_zero, plain);
	T child = loaded_from<T>(with_negative_zero);
	move(child);
	EXPECT_EQ(saved_bytes(child), with_negative_zero);
}

const run_settings k_zero_shift;

template <class T> void process_alone(T& child)
{
	process(static_cast<T*>(nullptr), child, step_inputs::of(k_zero_shift, &xr_file_system::instance()));
}

template <class T> void shift_member(T& child) { child.shift(vec3f{}); }

} // namespace

// Each format's shift, given 0, leaves -0 coordinates negative in the stored bytes. (level.details
// stores its grid as cell numbers and height codes, no coordinates; level.spawn's positions are moved
// by the one loop of its step, tested with the step.)
TEST(zero_shift, keeps_negative_zero_in_every_formats_bytes)
{
	expect_zero_shift_keeps_bytes<xr_level>("level",
		[](xr_level& l) {
			l.glows.glows.at(0).position.y = -0.0f;
			l.lights.lights.at(0).light.position.x = -0.0f;
			l.portals.portals.at(0).vertices[0].z = -0.0f;
			l.visuals.models.at(0)->bbox().min.y = -0.0f;
		},
		[](xr_level& l) { shift_render_data(l, vec3f{}); });
	for (const char* file : {"level.geom", "level.geomx"})
		expect_zero_shift_keeps_bytes<xr_level_geom>(file,
			[](xr_level_geom& g) { g.vbufs.at(0)->decoded().points[0].y = -0.0f; }, process_alone<xr_level_geom>);
	expect_zero_shift_keeps_bytes<xr_level_cform>("level.cform",
		[](xr_level_cform& c) { c.vertices.at(0).p.y = -0.0f; c.bbox.min.x = -0.0f; }, shift_member<xr_level_cform>);
	expect_zero_shift_keeps_bytes<xr_level_snd_env>("level.snd_env",
		[](xr_level_snd_env& c) { c.vertices.at(0).p.z = -0.0f; }, process_alone<xr_level_snd_env>);
	expect_zero_shift_keeps_bytes<xr_build_lights>("build.lights",
		[](xr_build_lights& b) { b.lists[0].records.at(0).position.y = -0.0f; }, process_alone<xr_build_lights>);
	expect_zero_shift_keeps_bytes<xr_level_env_mod>("level.env_mod",
		[](xr_level_env_mod& m) { m.records.at(0).position.y = -0.0f; }, process_alone<xr_level_env_mod>);
	expect_zero_shift_keeps_bytes<xr_level_snd_static>("level.snd_static",
		[](xr_level_snd_static& s) { s.records.at(0).position.x = -0.0f; }, process_alone<xr_level_snd_static>);
	expect_zero_shift_keeps_bytes<xr_level_graph>("level.graph",
		[](xr_level_graph& g) { g.vertices.at(0).first_position.y = -0.0f; }, process_alone<xr_level_graph>);
	expect_zero_shift_keeps_bytes<xr_level_game>("level.game",
		[](xr_level_game& g) { g.ways.at(0)->points.at(0).position.y = -0.0f; }, process_alone<xr_level_game>);
	expect_zero_shift_keeps_bytes<xr_level_ai>("level.ai",
		[](xr_level_ai& a) { a.box.max.y = -0.0f; }, process_alone<xr_level_ai>);
}
