/*
 * Times the details step on two generated grids, and separately a load and save of one grid
 * through memory. The grids are built before the loops; the merge benchmark hands each iteration
 * deep copies made with the clock stopped, since the merge works on the parent in place.
 * Generation is deterministic, so runs are comparable.
 */
#include <benchmark/benchmark.h>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/step_inputs.h"
#include "merge/merge_level_details.h"
#include "world/xr_level_details.h"

namespace {

constexpr uint32_t k_side = 1000;

std::unique_ptr<xr_level_dm> bench_model(float tag)
{
	auto m = std::make_unique<xr_level_dm>();
	m->texture = "detail\\grass";
	m->create_vertices(4);
	// The tag is the only thing that differs between models, so equal tags give equal models.
	// Parent tags run from 0 to 11 and child tags from 6 to 17, which leaves 6 to 11 in common.
	m->vertices.points[0] = {tag, 0, 0};
	m->indices.create(6);
	return m;
}

// A k_side by k_side grid from the origin with `models` models, each slot naming up to four.
xr_level_details grid(uint32_t models, float tag)
{
	xr_level_details d;
	d.size_x = k_side;
	d.size_z = k_side;
	for (uint32_t m = 0; m < models; ++m)
		d.models.push_back(bench_model(tag + float(m)));
	// The slot count comes from the grid, so the sizes are set first.
	d.slots.resize(d.cell_count());
	uint32_t x = 1;
	for (detail_slot& s : d.slots) {
		x = x * 1664525u + 1013904223u;
		s = detail_slot::empty(900 + (x >> 24));
		for (unsigned k = 0; k < 4; ++k) {
			// Bits 0, 2, 4 and 6 decide which places are filled, and all of them get the same
			// model. For the first slot x is 1015568748: bits 2 and 6 are set, so places 1 and 3
			// name model 9 of 12. models must not be zero.
			if ((x >> (2 * k)) & 1)
				s.set_model_id(k, (x >> 8) % models);
		}
	}
	d.index_slots();
	return d;
}

// The models are held by unique_ptr, so each one is cloned; the copy shares nothing with its
// source and can be merged freely.
xr_level_details copy_of(const xr_level_details& d)
{
	xr_level_details c;
	c.version = d.version;
	c.offset_x = d.offset_x;
	c.offset_z = d.offset_z;
	c.size_x = d.size_x;
	c.size_z = d.size_z;
	for (const auto& m : d.models)
		c.models.push_back(std::make_unique<xr_level_dm>(*m));
	c.slots = d.slots;
	c.records = d.records;
	c.box = d.box;
	return c;
}

// Two grids of a million slots each; the child half shares its models with the parent. Argument 0
// puts the child beside the parent, 1 over half of it.
void level_details_process_and_merge(benchmark::State& state)
{
	const xr_level_details parent_grid = grid(12, 0);
	xr_level_details child_grid = grid(12, 6);
	run_settings ctx;
	// A full grid width is 2000 units for 1000 slots, so a shift of 1000 leaves the child over
	// half the parent.
	ctx.shift = {state.range(0) ? float(k_side) : 2.0f * float(k_side), 0.4f, 0};
	const level_renumbering handed_on;
	for (auto _ : state) {
		state.PauseTiming();
		xr_level_details parent = copy_of(parent_grid);
		xr_level_details child = copy_of(child_grid);
		state.ResumeTiming();
		process(&parent, child,
			step_inputs(input_settings | input_left_out_shown, &ctx, nullptr, &handed_on, &xr_file_system::instance()));
		merge(parent, child);
		benchmark::DoNotOptimize(parent.slots.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 2 * k_side * k_side);
}

void level_details_load_and_save(benchmark::State& state)
{
	const xr_level_details d = grid(12, 0);
	xr_memory_writer file;
	d.save(file);
	for (auto _ : state) {
		xr_reader r(file.data(), file.size());
		xr_level_details loaded;
		loaded.load(r);
		xr_memory_writer w;
		loaded.save(w);
		benchmark::DoNotOptimize(w.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * k_side * k_side);
}

} // namespace

BENCHMARK(level_details_process_and_merge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(level_details_load_and_save)->Unit(benchmark::kMillisecond);
