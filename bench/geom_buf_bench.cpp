/*
 * Times loading and saving a vertex buffer through two types, xr_vbuf and xr_stored_vertices, over
 * the same pseudo-random bytes. The declaration and the bytes are built once and shared, and both
 * describe 36-byte vertices, so the two have to change together. The save benchmarks load once
 * before the timed loop and write into a new memory writer in each iteration.
 */
#include <benchmark/benchmark.h>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_geom_buf.h"

namespace {

constexpr uint32_t k_vertices = 1 << 20;

// The usual static-geometry vertex: position, packed normal, tangent frame, colour and two
// compressed texcoord sets; 36 bytes.
const vertex_declaration& level_declaration()
{
	static const vertex_declaration decl = [] {
		vertex_declaration d;
		// The sizes add up to 12 for the position, 4 x 4 for the packed fields and 2 x 4 for the
		// texcoords, 36 in all; the end element closes the list.
		for (auto [type, usage] : {std::pair{k_decl_float3, k_usage_position}, {k_decl_color, k_usage_normal},
				 {k_decl_color, k_usage_tangent}, {k_decl_color, k_usage_binormal}, {k_decl_color, k_usage_color},
				 {k_decl_short2, k_usage_texcoord}, {k_decl_short2, k_usage_texcoord}, {k_decl_end, uint8_t(0)}}) {
			vertex_element e;
			e.type = type;
			e.usage = usage;
			d.push_back(e);
		}
		return d;
	}();
	return decl;
}

const std::vector<uint8_t>& vertex_bytes()
{
	static const std::vector<uint8_t> bytes = [] {
		std::vector<uint8_t> b(size_t(k_vertices) * 36);
		uint32_t x = 1;
		for (uint8_t& v : b) {
			// The top byte is taken because the low bits of such a generator repeat after short
			// periods. From x = 1 the first step gives 1015568748, whose top byte is 60.
			x = x * 1664525u + 1013904223u;
			v = uint8_t(x >> 24);
		}
		return b;
	}();
	return bytes;
}

void vbuf_load(benchmark::State& state)
{
	const auto& bytes = vertex_bytes();
	// Declared outside the loop, so from the second iteration on load runs on an object that has
	// been loaded before.
	xr_vbuf vb;
	for (auto _ : state) {
		xr_reader r(bytes.data(), bytes.size());
		vb.load(r, k_vertices, level_declaration());
		benchmark::DoNotOptimize(vb.points.get());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void vbuf_save(benchmark::State& state)
{
	const auto& bytes = vertex_bytes();
	xr_reader r(bytes.data(), bytes.size());
	xr_vbuf vb;
	vb.load(r, k_vertices, level_declaration());
	for (auto _ : state) {
		xr_memory_writer w;
		vb.save(w);
		benchmark::DoNotOptimize(w.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void vbuf_load_stored(benchmark::State& state)
{
	const auto& bytes = vertex_bytes();
	xr_stored_vertices vb;
	for (auto _ : state) {
		xr_reader r(bytes.data(), bytes.size());
		vb.load(r, k_vertices, level_declaration());
		benchmark::DoNotOptimize(vb.size());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The merge's work on a child buffer kept as stored: positions moved in place, then written.
void vbuf_shift_save_stored(benchmark::State& state)
{
	const auto& bytes = vertex_bytes();
	xr_reader r(bytes.data(), bytes.size());
	xr_stored_vertices vb;
	vb.load(r, k_vertices, level_declaration());
	for (auto _ : state) {
		// The buffer is not loaded again, so the shifts add up: ten iterations ask for 420 units
		// along x. The positions are random bits anyway; only the work matters here.
		vb.shift_points({42, 0, 0}, nullptr);
		xr_memory_writer w;
		vb.save(w);
		benchmark::DoNotOptimize(w.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(vbuf_load)->Unit(benchmark::kMillisecond);
BENCHMARK(vbuf_save)->Unit(benchmark::kMillisecond);
BENCHMARK(vbuf_load_stored)->Unit(benchmark::kMillisecond);
BENCHMARK(vbuf_shift_save_stored)->Unit(benchmark::kMillisecond);
