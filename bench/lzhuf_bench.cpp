/*
 * Times lzhuf_decode on packed fixtures from the source tree. Each file is read whole before the
 * loop, so disk access stays out of the figure.
 */
#include "core/xr_lzhuf.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void bm_lzhuf_decode(benchmark::State& state, const char* name)
{
	std::ifstream f(std::string(TERRASTITCH_SOURCE_DIR) + "/tests/data/lzhuf/" + name + ".lzh",
		std::ios::binary);
	std::vector<uint8_t> packed{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
	// A file that cannot be opened gives an empty vector and ends here as an error instead of a
	// timing.
	if (packed.size() < 4) {
		state.SkipWithError("missing fixture");
		return;
	}
	size_t unpacked = 0;
	for (auto _ : state) {
		auto out = lzhuf_decode(packed.data(), packed.size());
		unpacked = out.size();
		benchmark::DoNotOptimize(out.data());
	}
	// Throughput counts unpacked bytes, taken from the last decode.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(unpacked));
}

BENCHMARK_CAPTURE(bm_lzhuf_decode, zeros_1m, "zeros_1m")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_lzhuf_decode, structured_200k, "structured_200k")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_lzhuf_decode, random_64k, "random_64k")->Unit(benchmark::kMicrosecond);

} // namespace
