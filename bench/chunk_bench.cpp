/*
 * Times three ways of reading one chunked buffer: finding the last chunk, walking from chunk to
 * chunk, and reading straight through as 32-bit words. The buffer is built on first use and
 * shared, and each iteration puts a fresh reader over it, so no read position carries over.
 */
#include <benchmark/benchmark.h>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// A range of many small chunks, the shape of a level file's record lists.
const std::vector<uint8_t>& many_chunks()
{
	static const std::vector<uint8_t> bytes = [] {
		xr_memory_writer w;
		std::vector<uint8_t> payload(248, 0x5a);
		// 65536 payloads of 248 bytes come to 16 252 928 bytes; 248 is 62 whole words, which suits
		// the word-by-word read.
		for (uint32_t id = 0; id < 65536; ++id)
			w.write_chunk(id, payload.data(), payload.size());
		return w.buffer();
	}();
	return bytes;
}

void chunk_scan_to_last_id(benchmark::State& state)
{
	const auto& bytes = many_chunks();
	for (auto _ : state) {
		xr_reader r(bytes.data(), bytes.size());
		// 65535 is the last id written, so its chunk lies behind the other 65535.
		benchmark::DoNotOptimize(r.find_chunk(65535));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void chunk_iteration(benchmark::State& state)
{
	const auto& bytes = many_chunks();
	for (auto _ : state) {
		xr_reader r(bytes.data(), bytes.size());
		uint64_t sum = 0;
		for (xr_chunk_walk walk(r); const auto c = walk.next();)
			sum += r.open(*c).size();
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void chunk_read_u32_fields(benchmark::State& state)
{
	const auto& bytes = many_chunks();
	for (auto _ : state) {
		xr_reader r(bytes.data(), bytes.size());
		uint32_t x = 0;
		while (!r.at_end())
			x ^= r.read_u32();
		benchmark::DoNotOptimize(x);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(chunk_scan_to_last_id);
BENCHMARK(chunk_iteration);
BENCHMARK(chunk_read_u32_fields);
