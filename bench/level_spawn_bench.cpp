/*
 * Times loading, saving and merging generated spawn files of some 20 000 objects. The files are
 * generated on first use and kept in memory, while the class configuration they are read with sits
 * in a temporary folder behind $game_config$. Fetching a file is what sets that folder up, so
 * spawn_file has to be called before load.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_level_spawn.h"
#include "merge/step_inputs.h"
#include "merge/merge_level_spawn.h"
#include "tools/sample_level_spawn.h"
#include "tools/sample_system_ltx.h"

namespace {

namespace fs = std::filesystem;

// 2000 graph points, 2000 breakables, 500 ladders and 1292 objects of each of the other twelve
// sample sections: 20 004 objects.
sample_level_spawn_shape bench_shape()
{
	sample_level_spawn_shape shape;
	shape.graph_points = 2000;
	shape.breakables = 2000;
	// 2000 breakables over 400 meshes is five to a mesh on average.
	shape.breakable_meshes = 400;
	shape.ladders = 500;
	shape.objects_per_section = 1292;
	shape.extent = 1000.0f;
	return shape;
}

// The sample class configuration under $game_config$ in a temporary folder, removed at exit.
class game_config {
public:
	game_config()
	{
		std::string pattern = (fs::temp_directory_path() / "terrastitch_bench_XXXXXX").string();
		if (!mkdtemp(pattern.data()))
			std::abort();
		root_ = pattern;
		fs::create_directories(root_ / "config");
		std::ofstream(root_ / "config" / "system.ltx", std::ios::binary) << make_sample_system_ltx();
		// Only this alias is defined and no others are cleared, so aliases from other benchmarks
		// in the process stay in place.
		xr_file_system::instance().define_alias("$game_config$", root_.string(), "config");
	}
	~game_config()
	{
		std::error_code ignored;
		fs::remove_all(root_, ignored);
	}

private:
	fs::path root_;
};

const std::vector<uint8_t>& spawn_file(uint32_t seed)
{
	// Built on the first call, before any file is generated, and kept until exit so that later
	// loads still find the configuration.
	static game_config config;
	static std::vector<uint8_t> files[2];
	// The lowest bit of the seed picks the place: seed 1 uses files[1] and seed 2 files[0]. Two
	// seeds of the same parity would share a place, and the second would get the first one's file,
	// so callers use one odd and one even seed. The returned references stay valid because the
	// array is static.
	std::vector<uint8_t>& file = files[seed & 1];
	if (file.empty()) {
		sample_rng rng(seed);
		xr_memory_writer w;
		write_sample_level_spawn(w, rng, bench_shape());
		file = w.buffer();
	}
	return file;
}

xr_level_spawn load(const std::vector<uint8_t>& file)
{
	xr_reader r(file.data(), file.size());
	// The configuration is set before the objects are read. Making it here also puts its cost into
	// the load benchmark's time.
	xr_level_spawn spawn;
	// Made per load, as the spawn step makes it.
	spawn.config = entity_config::of_game(xr_file_system::instance());
	spawn.load(r);
	return spawn;
}

void level_spawn_load(benchmark::State& state)
{
	const auto& file = spawn_file(1);
	for (auto _ : state) {
		// The spawn is destroyed at the end of each iteration, so freeing its objects is timed
		// too.
		xr_level_spawn spawn = load(file);
		benchmark::DoNotOptimize(spawn.entities.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void level_spawn_save(benchmark::State& state)
{
	// Loaded once and const, so each iteration saves the same objects.
	const xr_level_spawn spawn = load(spawn_file(1));
	for (auto _ : state) {
		xr_memory_writer w;
		spawn.save(w);
		benchmark::DoNotOptimize(w.data());
	}
}

// Both sides loaded outside the timing; the child's meshes folder is absent, so the mesh copy only
// probes for the first file.
void level_spawn_process_merge_save(benchmark::State& state)
{
	const auto& parent_file = spawn_file(1);
	const auto& child_file = spawn_file(2);
	run_settings settings;
	// The shift equals the extent the sample files are generated with.
	settings.shift = {1000, 0, 0};
	for (auto _ : state) {
		state.PauseTiming();
		// Both sides are loaded anew because the merge changes the parent.
		xr_level_spawn parent = load(parent_file);
		xr_level_spawn child = load(child_file);
		state.ResumeTiming();
		process(&parent, child, step_inputs::of(settings, &xr_file_system::instance()));
		merge(parent, child);
		xr_memory_writer w;
		parent.save(w);
		benchmark::DoNotOptimize(w.data());
	}
}

} // namespace

BENCHMARK(level_spawn_load)->Unit(benchmark::kMillisecond);
BENCHMARK(level_spawn_save)->Unit(benchmark::kMillisecond);
BENCHMARK(level_spawn_process_merge_save)->Unit(benchmark::kMillisecond);
