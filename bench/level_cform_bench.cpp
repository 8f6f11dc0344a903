/*
 * Times the collision-form step, from process through merge to a save in memory, on two generated
 * forms. A temporary game folder supplies level.ltx and the material library through file system
 * aliases, and the generated pair is kept untouched as the source of fresh copies. Folder and pair
 * are static, so both argument values share them and pay for the setup once.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/xr_file_system.h"
#include "core/xr_writer.h"
#include "merge/step_inputs.h"
#include "merge/merge_level_cform.h"
#include "tools/sample_cform.h"
#include "tools/sample_gamemtl.h"
#include "tools/sample_level_ltx.h"
#include "world/xr_level_cform.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t k_faces = 2'000'000;
constexpr uint32_t k_vertices = 1'000'000;
constexpr uint32_t k_sectors = 16;

// The parent's level.ltx and the material library in a temporary game folder, with the aliases the
// step reads and writes through; removed at exit.
class game_folder {
public:
	game_folder()
	{
		// mkdtemp overwrites the six X's in place, so the pattern has to be a writable string that
		// is kept for the final name.
		std::string pattern = (fs::temp_directory_path() / "terrastitch_bench_XXXXXX").string();
		if (!mkdtemp(pattern.data()))
			std::abort();
		root_ = pattern;
		fs::create_directories(root_ / "p");
		fs::create_directories(root_ / "d");
		fs::create_directories(root_ / "data");
		std::ofstream(root_ / "p" / "level.ltx", std::ios::binary)
			<< make_sample_level_ltx("map_parent", {{-500, 0, -500}, {500, 50, 500}});
		sample_rng rng(7);
		xr_memory_writer library;
		write_sample_gamemtl(library, rng, sample_materials());
		// Written by its full path, because the aliases are set up only afterwards.
		if (!xr_file_writer::save_whole(xr_file_system::instance().open_writer((root_ / "data" / "gamemtl.xr").string()), library))
			std::abort();

		xr_file_system& files = xr_file_system::instance();
		// Clearing comes first so that no alias from another benchmark in the same process
		// remains. $game_levels$ is defined before the two aliases that build on it.
		files.clear();
		files.define_alias("$game_levels$", root_.string(), "");
		files.define_alias("$game_data$", root_.string(), "data");
		files.define_alias("$parent_level$", "$game_levels$", "p");
		files.define_alias("$dest_level$", "$game_levels$", "d");
	}
	~game_folder()
	{
		// The error_code overload reports a failed removal without throwing, which a destructor
		// must not do.
		std::error_code ignored;
		fs::remove_all(root_, ignored);
	}

private:
	fs::path root_;
};

struct cform_pair {
	xr_level_cform parent;
	xr_level_cform child;
};

const cform_pair& forms()
{
	static const cform_pair pair = [] {
		std::vector<uint16_t> materials;
		for (const sample_material& m : sample_materials())
			materials.push_back(uint16_t(m.id));
		// The faces draw on the ids of the same sample materials that the library is written from,
		// so the two agree.
		const sample_cform_shape shape = {
			.vertices = k_vertices, .faces = k_faces, .sectors = k_sectors, .material_ids = materials};
		sample_rng parent_rng(21);
		sample_rng child_rng(22);
		return cform_pair{make_sample_cform(parent_rng, shape), make_sample_cform(child_rng, shape)};
	}();
	return pair;
}

// Assigning into existing vectors lets later iterations reuse capacity they still hold. Only these
// three members are carried over.
void copy_into(xr_level_cform& to, const xr_level_cform& from)
{
	to.bbox = from.bbox;
	to.vertices = from.vertices;
	to.faces = from.faces;
}

// The level.cform step on two forms of two million faces each: process, merge and save. With
// remove_fake (argument 1) the library is loaded and the faces of its two fake materials dropped.
void level_cform_process_merge_save(benchmark::State& state)
{
	static game_folder folder;
	const cform_pair& source = forms();
	run_settings ctx;
	ctx.remove_fake = state.range(0) != 0;
	ctx.shift = {1000, 0, 0};
	level_renumbering renumbering;
	renumbering.sectors = {.parent_sector_count = k_sectors, .parent_main_sector = 3, .child_main_sector = 5};
	// The inputs get the addresses of ctx and renumbering, so both are filled in before the loop
	// and outlive it.
	const step_inputs inputs(input_settings | input_sector_fold, &ctx, nullptr, &renumbering);
	size_t faces_written = 0;
	xr_level_cform parent;
	xr_level_cform child;
	for (auto _ : state) {
		state.PauseTiming();
		// The merge puts its result into parent, so without a new copy the next iteration would
		// start from an already merged form.
		copy_into(parent, source.parent);
		copy_into(child, source.child);
		state.ResumeTiming();
		process(&parent, child, inputs);
		merge(parent, child);
		xr_memory_writer w;
		parent.save(w);
		benchmark::DoNotOptimize(w.data());
		faces_written = parent.faces.size();
	}
	state.counters["faces_written"] = double(faces_written);
	// Counts the input faces of both sides, 4 000 000 an iteration, whatever number is written;
	// faces_written reports that separately.
	state.SetItemsProcessed(int64_t(state.iterations()) * 2 * k_faces);
}

} // namespace

BENCHMARK(level_cform_process_merge_save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
