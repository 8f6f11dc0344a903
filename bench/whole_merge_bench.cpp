// The whole merge against its floors, the copy of both input levels as it is and made durable, on
// the same generated files in one run; with the merge's peak memory, a run with its flushes turned
// off (its computing alone) and the time of each step at two sizes, to check that every step grows
// linearly. The copies and the merges run with the files warm in the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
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
#include "merge/merge_steps.h"
#include "terrastitch/terrastitch.h"
#include "tools/sample_level.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
	return std::chrono::duration<double>(clock_type::now() - start).count();
}

// TERRASTITCH_BENCH_LARGE=1 (make bench LARGE=1) measures the large levels; the default keeps
// make bench short. The smaller size is half the larger, for the linearity check.
uint32_t large_size()
{
	const char* large = std::getenv("TERRASTITCH_BENCH_LARGE");
	return large && *large && *large != '0' ? 2048 : 128;
}

// Two complete generated levels, "p" and "c", of one size in a game folder of their own.
struct sample_game {
	fs::path root;
	uint32_t size;

	explicit sample_game(uint32_t level_size) : size(level_size)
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
	}
	~sample_game() { fs::remove_all(root); }

	fs::path level(const char* name) const { return root / "levels" / name; }
	std::string shift() const { return std::to_string(sample_seam_shift(size)); }
};

uint64_t folder_bytes(const fs::path& folder)
{
	uint64_t bytes = 0;
	for (const auto& entry : fs::recursive_directory_iterator(folder))
		if (entry.is_regular_file())
			bytes += entry.file_size();
	return bytes;
}

uint64_t file_bytes(const fs::path& path)
{
	std::error_code error;
	const uintmax_t n = fs::file_size(path, error);
	return error ? 0 : uint64_t(n);
}

// A user's copy: every file read and written through a buffer of 1 MiB; with flush, each file is on
// the disk before the next, as the merge's files are.
void copy_file_by_file(const fs::path& from, const fs::path& to, bool flush)
{
	static std::vector<char> buffer(1 << 20);
	fs::create_directories(to);
	for (const auto& entry : fs::recursive_directory_iterator(from)) {
		const fs::path target = to / fs::relative(entry.path(), from);
		if (entry.is_directory()) {
			fs::create_directories(target);
			continue;
		}
		const int in = open(entry.path().c_str(), O_RDONLY);
		const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (in < 0 || out < 0)
			std::abort();
		for (ssize_t n; (n = read(in, buffer.data(), buffer.size())) > 0;)
			if (write(out, buffer.data(), size_t(n)) != n)
				std::abort();
		if (flush && fsync(out) != 0)
			std::abort();
		close(in);
		close(out);
	}
}

// cp -r of both level folders, then, for durable, sync -f of the file system holding the copy, as
// a user would make a copy that survives a crash.
double copy_by_command(const sample_game& game, bool durable)
{
	const fs::path copy = game.root / "copy";
	fs::remove_all(copy);
	fs::create_directories(copy);
	const std::string command = "cp -r '" + game.level("p").string() + "' '" + game.level("c").string() + "' '" +
		copy.string() + "'" + (durable ? " && sync -f '" + copy.string() + "'" : std::string());
	const auto start = clock_type::now();
	if (std::system(command.c_str()) != 0)
		std::abort();
	const double seconds = seconds_since(start);
	fs::remove_all(copy);
	return seconds;
}

double copy_floor(const sample_game& game, bool flush)
{
	const fs::path copy = game.root / "copy";
	fs::remove_all(copy);
	const auto start = clock_type::now();
	copy_file_by_file(game.level("p"), copy / "p", flush);
	copy_file_by_file(game.level("c"), copy / "c", flush);
	const double seconds = seconds_since(start);
	fs::remove_all(copy);
	return seconds;
}

void quiet_child_in(const fs::path& folder)
{
	if (chdir(folder.c_str()) != 0)
		_exit(127);
	const int null = open("/dev/null", O_WRONLY);
	dup2(null, STDOUT_FILENO);
	dup2(null, STDERR_FILENO);
}

struct tool_run {
	double seconds = 0;
	long peak_kb = 0;
	bool ok = false;
};

// The merge writes into a fresh folder, as the copy does: clearing what an earlier round left is
// not part of either.
void remove_merged_level(const fs::path& root) { fs::remove_all(root / "levels" / "new"); }

// The runs of the tool measured: TERRASTITCH_THREADS=1 (one step after another), =2, and unset (the
// machine's cores, at most 8), each as a user runs it; then unset again with the flushes turned off
// by a preloaded library of the benchmark's own. The launcher's request kind '0' + index names one.
struct tool_setting {
	const char* name;
	const char* threads; // null: unset
	bool flushes;
};
constexpr tool_setting k_tool_settings[] = {
	{"threads 1", "1", true}, {"threads 2", "2", true}, {"default threads", nullptr, true},
	{"default, flushes off", nullptr, false}};
constexpr size_t k_tool_setting_count = std::size(k_tool_settings);
// The merge a user runs, and the same with its flushes off.
constexpr size_t k_default_setting = 2;
constexpr size_t k_flush_free_setting = 3;

// TERRASTITCH_BENCH_BASELINE names another build of the tool (an earlier version's, for one); each
// setting then runs it too, right after this build's, in every round.
const char* baseline_binary()
{
	const char* baseline = std::getenv("TERRASTITCH_BENCH_BASELINE");
	return baseline && *baseline ? baseline : nullptr;
}

// The real binary (or the baseline) in a child process with the setting; its peak resident memory
// comes from its own resource usage.
tool_run run_tool(const fs::path& root, const std::string& shift, const tool_setting& setting, bool baseline)
{
	const char* binary = baseline ? baseline_binary() : TERRASTITCH_BINARY;
	remove_merged_level(root);
	const auto start = clock_type::now();
	const pid_t pid = fork();
	if (pid == 0) {
		quiet_child_in(root);
		if (setting.threads)
			setenv("TERRASTITCH_THREADS", setting.threads, 1);
		else
			unsetenv("TERRASTITCH_THREADS");
		if (!setting.flushes)
			setenv("LD_PRELOAD", TERRASTITCH_NO_FLUSH, 1);
		execl(binary, binary, "-parent", "p", "-child", "c", "-x", shift.c_str(), "-remove_fake",
			static_cast<char*>(nullptr));
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	wait4(pid, &status, 0, &usage);
	tool_run run;
	run.seconds = seconds_since(start);
	run.peak_kb = usage.ru_maxrss;
	run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
	return run;
}

// Time of the start-up and geometry pre-pass (entry 0) and of each step, measured on the steps' own
// code in a forked process so the singletons start fresh and the log stays out of the output.
std::vector<double> step_seconds(const fs::path& root, const std::string& shift)
{
	const size_t count = merge_steps().size() + 1;
	remove_merged_level(root);
	int channel[2];
	if (pipe(channel) != 0)
		std::abort();
	const pid_t pid = fork();
	if (pid == 0) {
		close(channel[0]);
		quiet_child_in(root);
		const char* argv[] = {"terrastitch", "-parent", "p", "-child", "c", "-x", shift.c_str(), "-remove_fake"};
		std::vector<double> seconds;
		auto start = clock_type::now();
		merge_run run;
		if (begin_merge(int(std::size(argv)), argv, run) != k_merge_begun)
			_exit(1);
		seconds.push_back(seconds_since(start));
		for (const merge_step_entry& step : merge_steps()) {
			start = clock_type::now();
			step_context context;
			run_merge_step(step, run, context);
			seconds.push_back(seconds_since(start));
		}
		end_merge();
		const ssize_t bytes = ssize_t(seconds.size() * sizeof(double));
		_exit(write(channel[1], seconds.data(), size_t(bytes)) == bytes ? 0 : 1);
	}
	close(channel[1]);
	std::vector<double> seconds(count);
	const ssize_t bytes = ssize_t(count * sizeof(double));
	const bool got = read(channel[0], seconds.data(), size_t(bytes)) == bytes;
	close(channel[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		seconds.assign(count, -1.0);
	return seconds;
}


// Started while the benchmark program is still small and before any benchmark has touched the file
// system or the entity configuration: a child's peak resident memory counts the
// pages it shared with its parent before exec, and the steps run in process need those singletons
// fresh. So the merges and the in-process steps are forked from this process, not from the
// benchmark program.
class launcher {
public:
	static constexpr size_t k_max_steps = 32;
	struct reply {
		tool_run run;
		size_t step_count = 0;
		double steps[k_max_steps] = {};
	};

	launcher()
	{
		if (pipe(requests_) != 0 || pipe(replies_) != 0)
			std::abort();
		pid_ = fork();
		if (pid_ == 0) {
			close(requests_[1]);
			close(replies_[0]);
			serve();
			_exit(0);
		}
		close(requests_[0]);
		close(replies_[1]);
	}
	~launcher()
	{
		close(requests_[1]);
		close(replies_[0]);
		waitpid(pid_, nullptr, 0);
	}

	// '0' + i runs the tool with setting i of k_tool_settings ('a' + i the baseline), 's' the steps in
	// process, in the game folder root.
	reply ask(char kind, const fs::path& root, const std::string& shift)
	{
		const std::string request = std::string(1, kind) + root.string() + '\0' + shift + '\0';
		const uint32_t length = uint32_t(request.size());
		reply answer;
		if (!write_all(requests_[1], &length, sizeof(length)) || !write_all(requests_[1], request.data(), length) ||
			!read_all(replies_[0], &answer, sizeof(answer)))
			std::abort();
		return answer;
	}

private:
	static bool write_all(int fd, const void* data, size_t size)
	{
		for (const char* p = static_cast<const char*>(data); size;) {
			const ssize_t n = write(fd, p, size);
			if (n <= 0)
				return false;
			p += n;
			size -= size_t(n);
		}
		return true;
	}
	static bool read_all(int fd, void* data, size_t size)
	{
		for (char* p = static_cast<char*>(data); size;) {
			const ssize_t n = read(fd, p, size);
			if (n <= 0)
				return false;
			p += n;
			size -= size_t(n);
		}
		return true;
	}

	void serve()
	{
		for (uint32_t length; read_all(requests_[0], &length, sizeof(length));) {
			std::string request(length, '\0');
			if (!read_all(requests_[0], request.data(), length))
				return;
			const std::string root = request.c_str() + 1;
			const std::string shift = request.c_str() + 2 + root.size();
			reply answer;
			const size_t setting = size_t(request[0] - '0'), baseline_setting = size_t(request[0] - 'a');
			if (setting < k_tool_setting_count) {
				answer.run = run_tool(root, shift, k_tool_settings[setting], false);
			} else if (baseline_setting < k_tool_setting_count) {
				answer.run = run_tool(root, shift, k_tool_settings[baseline_setting], true);
			} else {
				const std::vector<double> seconds = step_seconds(root, shift);
				answer.step_count = std::min(seconds.size(), k_max_steps);
				std::copy_n(seconds.begin(), answer.step_count, answer.steps);
			}
			if (!write_all(replies_[1], &answer, sizeof(answer)))
				return;
		}
	}

	int requests_[2];
	int replies_[2];
	pid_t pid_;
};

launcher g_launcher;

// One figure, one value a round; the median is quoted, with the spread.
struct samples {
	std::vector<double> values;

	double median() const
	{
		if (values.empty())
			return 0;
		std::vector<double> sorted = values;
		std::sort(sorted.begin(), sorted.end());
		const size_t n = sorted.size();
		return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
	}
	double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
	double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

struct tool_figures {
	samples seconds;
	samples peak_mib;
	bool ok = true;
};

// The builds measured: this one, and the baseline when one is named.
constexpr size_t k_builds = 2;

struct size_figures {
	uint32_t size = 0;
	uint64_t input_bytes = 0;
	uint64_t largest_step_bytes = 0;
	const char* largest_step = "";
	samples copy, copy_flushed, cp, cp_synced;
	// By build, then by setting as k_tool_settings.
	tool_figures merges[k_builds][k_tool_setting_count];
	const tool_figures& merge() const { return merges[0][k_default_setting]; }
	std::vector<double> steps;
};

// Inputs of both levels and the merged output of the step that moves the most bytes.
void find_largest_step(const sample_game& game, size_figures& f)
{
	const fs::path merged = game.level("new");
	for (const merge_step_entry& step : merge_steps()) {
		const uint64_t bytes = file_bytes(game.level("p") / step.file_name) +
			file_bytes(game.level("c") / step.file_name) + file_bytes(merged / step.file_name);
		if (bytes > f.largest_step_bytes) {
			f.largest_step_bytes = bytes;
			f.largest_step = step.file_name;
		}
	}
}

// One round at one size: the copies, the merges (each setting by this build, then by the baseline),
// then the steps in process, whose best time of the rounds counts.
void measure_round(const sample_game& game, size_figures& f)
{
	f.copy.values.push_back(copy_floor(game, false));
	f.copy_flushed.values.push_back(copy_floor(game, true));
	f.cp.values.push_back(copy_by_command(game, false));
	f.cp_synced.values.push_back(copy_by_command(game, true));
	const size_t builds = baseline_binary() ? 2 : 1;
	for (size_t t = 0; t < k_tool_setting_count; ++t) {
		for (size_t b = 0; b < builds; ++b) {
			const tool_run run = g_launcher.ask(char((b ? 'a' : '0') + t), game.root, game.shift()).run;
			tool_figures& figures = f.merges[b][t];
			figures.ok = figures.ok && run.ok;
			figures.seconds.values.push_back(run.seconds);
			figures.peak_mib.values.push_back(double(run.peak_kb) / 1024);
		}
	}
	if (f.largest_step_bytes == 0)
		find_largest_step(game, f);
	const launcher::reply steps = g_launcher.ask('s', game.root, game.shift());
	const std::vector<double> seconds(steps.steps, steps.steps + steps.step_count);
	if (f.steps.empty())
		f.steps = seconds;
	for (size_t k = 0; k < seconds.size(); ++k)
		f.steps[k] = seconds[k] < 0 ? seconds[k] : std::min(f.steps[k], seconds[k]);
}

// A row of medians at both sizes, with the larger size's spread.
void print_row(const char* name, const samples& a, const samples& b, double scale, const char* unit)
{
	std::printf("%-24s %10.1f %10.1f %-4s (%.1f-%.1f)\n", name, a.median() * scale, b.median() * scale, unit,
		b.min() * scale, b.max() * scale);
}

void print_ratio(const char* name, double a, double b) { std::printf("%-24s %10.2f %10.2f\n", name, a, b); }

void print_build(const size_figures& half, const size_figures& full, size_t build)
{
	for (size_t t = 0; t < k_tool_setting_count; ++t) {
		const tool_figures& a = half.merges[build][t];
		const tool_figures& b = full.merges[build][t];
		std::printf("%s%s\n", build ? "baseline, " : "", k_tool_settings[t].name);
		print_row("  merge", a.seconds, b.seconds, 1e3, "ms");
		print_ratio("  merge / cp -r", a.seconds.median() / half.cp.median(), b.seconds.median() / full.cp.median());
		print_ratio("  merge / cp + sync", a.seconds.median() / half.cp_synced.median(),
			b.seconds.median() / full.cp_synced.median());
		if (build) {
			const tool_figures& ours_a = half.merges[0][t];
			const tool_figures& ours_b = full.merges[0][t];
			print_ratio("  this build / baseline", ours_a.seconds.median() / a.seconds.median(),
				ours_b.seconds.median() / b.seconds.median());
		}
		print_row("  peak resident memory", a.peak_mib, b.peak_mib, 1, "MiB");
		print_ratio("  peak / input", a.peak_mib.median() * 1048576 / double(half.input_bytes),
			b.peak_mib.median() * 1048576 / double(full.input_bytes));
	}
}

void print_figures(const size_figures& half, const size_figures& full)
{
	std::printf("\nwhole merge, two generated levels per size, files warm in the page cache; medians of %zu "
		"rounds, the larger size's spread in parentheses\n", full.cp.values.size());
	std::printf("%-24s %10s %10s\n", "size setting", std::to_string(half.size).c_str(), std::to_string(full.size).c_str());
	for (const size_figures* f : {&half, &full})
		for (const auto& build : f->merges)
			for (const tool_figures& run : build)
				if (!run.ok)
					std::printf("a merge at size %u failed\n", f->size);
	std::printf("%-24s %10.1f %10.1f MB\n", "input of both levels", double(half.input_bytes) / 1e6,
		double(full.input_bytes) / 1e6);
	print_row("copy, file by file", half.copy, full.copy, 1e3, "ms");
	print_row("  each file flushed", half.copy_flushed, full.copy_flushed, 1e3, "ms");
	print_row("cp -r", half.cp, full.cp, 1e3, "ms");
	// The merge puts every file on the disk before it is in place; this copy is as durable.
	print_row("cp -r + sync -f", half.cp_synced, full.cp_synced, 1e3, "ms");
	print_build(half, full, 0);
	if (baseline_binary())
		print_build(half, full, 1);
	std::printf("%-24s %10.1f %10.1f MB (%s, inputs and output)\n", "largest step",
		double(half.largest_step_bytes) / 1e6, double(full.largest_step_bytes) / 1e6, full.largest_step);
	print_ratio("peak / largest step", half.merge().peak_mib.median() * 1048576 / double(half.largest_step_bytes),
		full.merge().peak_mib.median() * 1048576 / double(full.largest_step_bytes));
	std::printf("\n%-24s %10s %10s %8s\n", "step (in process, best)", "ms", "ms", "growth");
	const auto steps = merge_steps();
	for (size_t i = 0; i < full.steps.size(); ++i) {
		const char* name = i == 0 ? "start, geometry scan" : steps[i - 1].file_name;
		const double a = half.steps[i], b = full.steps[i];
		std::printf("%-24s %10.1f %10.1f %8.2f\n", name, a * 1e3, b * 1e3, a > 0 ? b / a : 0.0);
	}
	std::fflush(stdout);
}

void whole_merge(benchmark::State& state)
{
	const uint32_t size = large_size();
	const int rounds = round_count();
	for (auto _ : state) {
		// Both sizes are generated first and their rounds alternate, so a change in the machine's
		// load reaches both sides of the linearity check alike.
		const sample_game half_game(size / 2), full_game(size);
		// The tool reads a folder's listing once per run only when the folder has not changed for
		// some seconds, as levels a user merges have not.
		std::this_thread::sleep_for(std::chrono::seconds(4));
		size_figures half, full;
		for (auto [game, f] : {std::pair{&half_game, &half}, std::pair{&full_game, &full}}) {
			f->size = game->size;
			f->input_bytes = folder_bytes(game->level("p")) + folder_bytes(game->level("c"));
		}
		for (int i = 0; i < rounds; ++i) {
			measure_round(half_game, half);
			measure_round(full_game, full);
		}
		print_figures(half, full);
		const auto all_ok = [](const size_figures& f) {
			for (const auto& build : f.merges)
				for (const tool_figures& run : build)
					if (!run.ok)
						return false;
			return true;
		};
		if (!all_ok(half) || !all_ok(full))
			state.SkipWithError("the merge failed");
		const auto& ours = full.merges[0];
		state.SetIterationTime(full.merge().seconds.median());
		state.counters["merge_per_cp"] = full.merge().seconds.median() / full.cp.median();
		state.counters["merge_per_durable_copy"] = full.merge().seconds.median() / full.cp_synced.median();
		state.counters["flush_free_per_cp"] = ours[k_flush_free_setting].seconds.median() / full.cp.median();
		state.counters["threads_1_ms"] = ours[0].seconds.median() * 1e3;
		state.counters["threads_2_ms"] = ours[1].seconds.median() * 1e3;
		state.counters["cp_ms"] = full.cp.median() * 1e3;
		state.counters["peak_MiB"] = full.merge().peak_mib.median();
		state.counters["input_MB"] = double(full.input_bytes) / 1e6;
	}
}

} // namespace

// Generating the levels dominates, so one iteration is the measurement; its time is the merge's.
BENCHMARK(whole_merge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
