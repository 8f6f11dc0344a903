#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Two complete generated levels of the given size in a game folder of their own.
struct sample_game {
	fs::path root;
	uint64_t input_bytes = 0;

	explicit sample_game(int size)
	{
		root = fs::temp_directory_path() / ("terrastitch_whole_merge_" + std::to_string(size));
		fs::remove_all(root);
		fs::create_directories(root);
		for (const char* level : {"p", "c"}) {
			std::string command = std::string(TERRASTITCH_GENERATOR) + " '" + root.string() + "' " + level + " " +
				std::to_string(level[0]) + " " + std::to_string(size) + " >/dev/null 2>&1";
			if (std::system(command.c_str()) != 0)
				std::abort();
		}
		for (const auto& entry : fs::recursive_directory_iterator(root / "levels"))
			if (entry.is_regular_file())
				input_bytes += entry.file_size();
	}
	~sample_game() { fs::remove_all(root); }
};

void whole_merge(benchmark::State& state)
{
	sample_game game(int(state.range(0)));
	// The child lies against the parent's navigation grid (10 cells of 0.7 per size unit).
	std::string command = "cd '" + game.root.string() + "' && " + TERRASTITCH_BINARY +
		" -parent p -child c -x " + std::to_string(7 * state.range(0)) + " -remove_fake >/dev/null 2>&1";
	for (auto _ : state) {
		if (std::system(command.c_str()) != 0)
			state.SkipWithError("the merge failed");
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.input_bytes));
	state.counters["input_MB"] = double(game.input_bytes) / 1e6;
}

} // namespace

// The merge runs in a child process, so only wall time tells its cost.
BENCHMARK(whole_merge)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
