#include <benchmark/benchmark.h>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/step_inputs.h"
#include "merge/ai_grid_join.h"
#include "merge/merge_level_ai.h"
#include "tools/sample_level_ai.h"
#include "world/xr_level_ai.h"

namespace {

// A columns x rows grid of cell 0.7 at origin, each node linked to its four neighbours.
xr_level_ai grid(uint32_t columns, uint32_t rows, vec3f origin)
{
	xr_level_ai map;
	map.cell_size = 0.7f;
	map.height_range = 8.0f;
	map.box.min = origin;
	map.box.max = origin + vec3f{float(columns - 1) * 0.7f, 8.0f, float(rows - 1) * 0.7f};
	map.update_row_length();
	map.nodes.resize(size_t(columns) * rows);
	uint32_t x = 1;
	for (uint32_t i = 0; i < columns; ++i) {
		for (uint32_t k = 0; k < rows; ++k) {
			const uint32_t n = i * rows + k;
			xr_ai_node& node = map.nodes[n];
			node.set_link(0, i > 0 ? n - rows : k_ai_no_link);
			node.set_link(1, k + 1 < rows ? n + 1 : k_ai_no_link);
			node.set_link(2, i + 1 < columns ? n + rows : k_ai_no_link);
			node.set_link(3, k > 0 ? n - 1 : k_ai_no_link);
			node.packed_position = n;
			x = x * 1664525u + 1013904223u;
			node.height = uint16_t(x >> 16);
		}
	}
	return map;
}

const std::vector<uint8_t>& grid_file()
{
	static const std::vector<uint8_t> bytes = [] {
		xr_memory_writer w;
		grid(2048, 1024, {}).save(w);
		return w.buffer();
	}();
	return bytes;
}

void level_ai_load(benchmark::State& state)
{
	const auto& bytes = grid_file();
	for (auto _ : state) {
		xr_reader r(bytes.data(), bytes.size());
		xr_level_ai map;
		map.load(r);
		benchmark::DoNotOptimize(map.nodes.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * 1024);
}

void level_ai_save(benchmark::State& state)
{
	const auto& bytes = grid_file();
	xr_reader r(bytes.data(), bytes.size());
	xr_level_ai map;
	map.load(r);
	for (auto _ : state) {
		xr_memory_writer w;
		map.save(w);
		benchmark::DoNotOptimize(w.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * 1024);
}

// Two grids of a million nodes each. Linked to all four neighbours, only the rim has free links:
// the child is placed against the parent's far x edge and the seam is stitched. With a free slot on
// every node (argument 1), every node within 20 units of an edge is a border node, some 110 000 a
// grid, and the child overlaps half the parent.
void level_ai_process_and_merge(benchmark::State& state)
{
	const bool free_slots = state.range(0) != 0;
	xr_level_ai parent_grid = grid(1024, 1024, {});
	xr_level_ai child_grid = grid(1024, 1024, {});
	if (free_slots) {
		for (xr_level_ai* map : {&parent_grid, &child_grid}) {
			for (xr_ai_node& node : map->nodes)
				node.set_link(3, k_ai_no_link);
		}
	}
	run_settings ctx;
	ctx.ai_version = 8;
	ctx.shift = {(free_slots ? 512 : 1024) * 0.7f, 0, 0};
	for (auto _ : state) {
		state.PauseTiming();
		xr_level_ai parent = copy_of(parent_grid);
		xr_level_ai child = copy_of(child_grid);
		state.ResumeTiming();
		process(&parent, child, step_inputs::of(ctx));
		merge(parent, child);
		benchmark::DoNotOptimize(parent.nodes.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 2 * 1024 * 1024);
}

// Two grids of one column of n nodes along z on a flat floor, the child one cell further along x:
// every node is a border node and lies on the seam, so the stitch sees n border nodes a side.
// Stitching that grows linearly takes about ten times as long for ten times the seam.
void level_ai_stitch_long_seam(benchmark::State& state)
{
	const uint32_t n = uint32_t(state.range(0));
	const sample_level_ai_shape shape = {.columns = 1, .rows = n, .random_heights = false};
	sample_rng rng(11);
	const xr_level_ai parent_grid = make_sample_level_ai(rng, shape);
	const xr_level_ai child_grid = make_sample_level_ai(rng, shape);
	run_settings ctx;
	ctx.ai_version = 8;
	ctx.shift = {shape.cell_size, 0, 0};
	size_t linked = 0;
	for (auto _ : state) {
		state.PauseTiming();
		xr_level_ai parent = copy_of(parent_grid);
		xr_level_ai child = copy_of(child_grid);
		state.ResumeTiming();
		process(&parent, child, step_inputs::of(ctx));
		merge(parent, child);
		benchmark::DoNotOptimize(parent.nodes.data());
		state.PauseTiming();
		linked = 0;
		for (uint32_t i = 0; i < n; ++i) {
			bool across = false;
			for (unsigned slot = 0; slot < k_ai_link_slots; ++slot) {
				const uint32_t target = parent.nodes[i].link(slot);
				across = across || (target != k_ai_no_link && target >= n);
			}
			linked += across;
		}
		state.ResumeTiming();
	}
	if (linked != n)
		state.SkipWithError("the seam was not stitched");
	state.counters["border_nodes_a_side"] = double(n);
	state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n);
}

} // namespace

BENCHMARK(level_ai_load)->Unit(benchmark::kMillisecond);
BENCHMARK(level_ai_save)->Unit(benchmark::kMillisecond);
BENCHMARK(level_ai_process_and_merge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(level_ai_stitch_long_seam)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
