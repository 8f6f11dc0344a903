// A world of 4 and of 8 generated levels in a row, merged in one run, against the chain of pair
// merges that makes the same level and against a durable copy of every input (cp -r, then sync -f);
// with the world's peak memory against the largest pair merge's. The three alternate round by
// round, so a change in the machine's load reaches each alike; files are warm in the page cache.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_rounds.h"
#include "tools/sample_level.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr uint32_t k_level_size = 256;
// Breakable meshes kept per level: eight levels' numbers stay below the merge's 1000.
constexpr int k_meshes_kept = 120;
// A level of this size holds 200 ladders, whose merged numbers end at 999 too: beyond five levels,
// levels 2, 4 and 6 go without level.spawn.
constexpr size_t k_levels_with_spawn = 5;

struct run_figures {
	double seconds = 0;
	double peak_mib = 0;
	bool ok = true;
};

// The tool in a child process (forked from this small one, whose pages the child's peak counts),
// its output on /dev/null.
run_figures run_tool(const fs::path& root, const std::vector<std::string>& args)
{
	const auto start = clock_type::now();
	const pid_t pid = fork();
	if (pid == 0) {
		if (chdir(root.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
			_exit(127);
		std::vector<char*> argv = {const_cast<char*>(TERRASTITCH_BINARY)};
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		execv(TERRASTITCH_BINARY, argv.data());
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	wait4(pid, &status, 0, &usage);
	run_figures run;
	run.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
	run.peak_mib = double(usage.ru_maxrss) / 1024;
	run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
	return run;
}

// N levels "l0", "l1", ... of the size, each beside the one before along x.
struct world_game {
	fs::path root;
	size_t count;

	explicit world_game(size_t levels) : count(levels)
	{
		root = fs::temp_directory_path() / ("terrastitch_world_" + std::to_string(levels));
		fs::remove_all(root);
		fs::create_directories(root);
		for (size_t k = 0; k < count; ++k) {
			const std::string command = std::string(TERRASTITCH_GENERATOR) + " '" + root.string() + "' " + name(k) +
				" " + std::to_string(k + 1) + " " + std::to_string(k_level_size) + " >/dev/null 2>&1";
			if (std::system(command.c_str()) != 0)
				std::abort();
			if (count > k_levels_with_spawn && k % 2 == 0 && k > 0)
				fs::remove(root / "levels" / name(k) / "level.spawn");
			for (int m = k_meshes_kept;; ++m) {
				if (!fs::remove(root / "levels" / name(k) / "meshes" / ("brkbl#" + std::to_string(m) + ".ogf")))
					break;
			}
		}
	}
	~world_game() { fs::remove_all(root); }

	static std::string name(size_t k) { return "l" + std::to_string(k); }
	std::string shift_x(size_t k) const { return std::to_string(sample_seam_shift(k_level_size) * float(k)); }
	fs::path level(const std::string& name) const { return root / "levels" / name; }

	// The row as a plan: every level after the root by an explicit shift along x.
	run_figures world() const
	{
		fs::remove_all(level("world"));
		std::string plan = "[world]\nout = world\n\n[" + name(0) + "]\n";
		for (size_t k = 1; k < count; ++k)
			plan += "\n[" + name(k) + "]\nshift = " + shift_x(k) + ", 0, 0\n";
		std::FILE* file = std::fopen((root / "world.ltx").string().c_str(), "wb");
		if (!file || std::fwrite(plan.data(), 1, plan.size(), file) != plan.size() || std::fclose(file) != 0)
			std::abort();
		return run_tool(root, {"-plan", "world.ltx", "-quiet"});
	}

	// The pair merges one after another, each reading the last one's level; the peak is the largest
	// pair merge's.
	run_figures chain() const
	{
		run_figures total;
		std::string parent = name(0);
		for (size_t k = 1; k < count; ++k) {
			const std::string out = "chain_" + std::to_string(k);
			fs::remove_all(level(out));
			const run_figures pair =
				run_tool(root, {"-parent", parent, "-child", name(k), "-x", shift_x(k), "-out", out, "-quiet"});
			total.seconds += pair.seconds;
			total.peak_mib = std::max(total.peak_mib, pair.peak_mib);
			total.ok = total.ok && pair.ok;
			parent = out;
		}
		for (size_t k = 1; k < count; ++k)
			fs::remove_all(level("chain_" + std::to_string(k)));
		return total;
	}

	double durable_copy() const
	{
		const fs::path copy = root / "copy";
		fs::remove_all(copy);
		fs::create_directories(copy);
		std::string command = "cp -r";
		for (size_t k = 0; k < count; ++k)
			command += " '" + level(name(k)).string() + "'";
		command += " '" + copy.string() + "' && sync -f '" + copy.string() + "'";
		const auto start = clock_type::now();
		if (std::system(command.c_str()) != 0)
			std::abort();
		const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
		fs::remove_all(copy);
		return seconds;
	}

	uint64_t input_bytes() const
	{
		uint64_t bytes = 0;
		for (size_t k = 0; k < count; ++k)
			for (const auto& entry : fs::recursive_directory_iterator(level(name(k))))
				if (entry.is_regular_file())
					bytes += entry.file_size();
		return bytes;
	}
};

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	const size_t n = values.size();
	return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct world_figures {
	size_t levels = 0;
	uint64_t input_bytes = 0;
	std::vector<double> world, chain, copy, world_peak, pair_peak;
	bool ok = true;
};

void measure_round(const world_game& game, world_figures& f)
{
	const run_figures world = game.world();
	const run_figures chain = game.chain();
	f.copy.push_back(game.durable_copy());
	f.world.push_back(world.seconds);
	f.chain.push_back(chain.seconds);
	f.world_peak.push_back(world.peak_mib);
	f.pair_peak.push_back(chain.peak_mib);
	f.ok = f.ok && world.ok && chain.ok;
}

void print_row(const char* name, const std::vector<double>& a, const std::vector<double>& b, double scale,
	const char* unit)
{
	std::printf("%-30s %10.1f %10.1f %s\n", name, median(a) * scale, median(b) * scale, unit);
}

void print_figures(const world_figures& a, const world_figures& b, int rounds)
{
	std::printf("\nworld merge, generated levels of size %u in a row, files warm in the page cache; medians of %d "
		"rounds\n", k_level_size, rounds);
	std::printf("%-30s %10zu %10zu\n", "levels", a.levels, b.levels);
	std::printf("%-30s %10.1f %10.1f MB\n", "input of every level", double(a.input_bytes) / 1e6,
		double(b.input_bytes) / 1e6);
	print_row("world, one run", a.world, b.world, 1e3, "ms");
	print_row("chain of pair merges", a.chain, b.chain, 1e3, "ms");
	print_row("cp -r + sync -f of the inputs", a.copy, b.copy, 1e3, "ms");
	std::printf("%-30s %10.2f %10.2f (goal 0.5 for 4, 0.3 for 8)\n", "world / chain", median(a.world) / median(a.chain),
		median(b.world) / median(b.chain));
	std::printf("%-30s %10.2f %10.2f (goal 1.2)\n", "world / durable copy", median(a.world) / median(a.copy),
		median(b.world) / median(b.copy));
	print_row("world's peak memory", a.world_peak, b.world_peak, 1, "MiB");
	print_row("largest pair merge's peak", a.pair_peak, b.pair_peak, 1, "MiB");
	if (!a.ok || !b.ok)
		std::printf("a merge failed\n");
	std::fflush(stdout);
}

void world_merge(benchmark::State& state)
{
	const int rounds = round_count();
	for (auto _ : state) {
		const world_game four(4), eight(8);
		// The tool reads a folder's listing once per run only when the folder has not changed for
		// some seconds, as levels a user merges have not.
		std::this_thread::sleep_for(std::chrono::seconds(4));
		world_figures a, b;
		a.levels = four.count;
		b.levels = eight.count;
		a.input_bytes = four.input_bytes();
		b.input_bytes = eight.input_bytes();
		for (int i = 0; i < rounds; ++i) {
			measure_round(four, a);
			measure_round(eight, b);
		}
		print_figures(a, b, rounds);
		if (!a.ok || !b.ok)
			state.SkipWithError("a merge failed");
		state.SetIterationTime(median(b.world));
		state.counters["world_per_chain_4"] = median(a.world) / median(a.chain);
		state.counters["world_per_chain_8"] = median(b.world) / median(b.chain);
		state.counters["world_per_durable_copy_8"] = median(b.world) / median(b.copy);
		state.counters["world_peak_MiB_8"] = median(b.world_peak);
		state.counters["pair_peak_MiB_8"] = median(b.pair_peak);
	}
}

} // namespace

// Generating the levels dominates, so one iteration is the measurement; its time is the world's.
BENCHMARK(world_merge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
