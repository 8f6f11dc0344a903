#include <benchmark/benchmark.h>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_geom.h"
#include "tools/sample_geom.h"

namespace {

// Some 100 MB: 64 vertex buffers of every texcoord layout and about 65 000 vertices each, with
// index and slide-window buffers.
const std::vector<uint8_t>& geom_file()
{
	static const std::vector<uint8_t> bytes = [] {
		sample_geom_shape shape;
		shape.vbufs = 64;
		shape.ibufs = 32;
		shape.swibufs = 8;
		shape.max_vertices = 1 << 17;
		shape.max_triangles = 1 << 16;
		shape.max_swi_records = 1 << 12;
		sample_rng rng(2024);
		xr_memory_writer w;
		write_sample_geom(w, rng, shape);
		return w.buffer();
	}();
	return bytes;
}

// stored: the vertex data kept as stored, as the merge loads it.
void load_geom(benchmark::State& state, bool stored)
{
	const auto& bytes = geom_file();
	for (auto _ : state) {
		xr_reader r(bytes.data(), bytes.size());
		xr_level_geom geom;
		geom.keep_stored_vertices = stored;
		geom.load(r);
		benchmark::DoNotOptimize(geom.vbufs.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
	state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

void save_geom(benchmark::State& state, bool stored)
{
	const auto& bytes = geom_file();
	xr_reader r(bytes.data(), bytes.size());
	xr_level_geom geom;
	geom.keep_stored_vertices = stored;
	geom.load(r);
	for (auto _ : state) {
		xr_memory_writer w;
		// Reserved as a step reserves it, so that the figure is the format's and not the growth's.
		w.reserve(bytes.size());
		geom.save(w);
		benchmark::DoNotOptimize(w.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void level_geom_load(benchmark::State& state) { load_geom(state, false); }
void level_geom_save(benchmark::State& state) { save_geom(state, false); }
void level_geom_load_stored(benchmark::State& state) { load_geom(state, true); }
void level_geom_save_stored(benchmark::State& state) { save_geom(state, true); }

} // namespace

BENCHMARK(level_geom_load)->Unit(benchmark::kMillisecond);
BENCHMARK(level_geom_save)->Unit(benchmark::kMillisecond);
BENCHMARK(level_geom_load_stored)->Unit(benchmark::kMillisecond);
BENCHMARK(level_geom_save_stored)->Unit(benchmark::kMillisecond);
