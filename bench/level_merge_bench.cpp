#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level.h"
#include "render/xr_level_geom.h"
#include "merge/merge_steps.h"
#include "merge/merge_level.h"
#include "merge/merge_level_geom.h"
#include "merge/merge_step.h"
#include "terrastitch/terrastitch.h"
#include "tools/sample_geom.h"
#include "tools/sample_level.h"

namespace {

namespace fs = std::filesystem;

// Some 770 visuals a level; the generated geometry is replaced by buffers of up to 8192 vertices,
// as many of each kind as the level's visuals were made for: some 90 MB of geometry a level.
constexpr uint32_t k_level_size = 128;
constexpr uint32_t k_max_vertices = 8192;

const char* const k_step_files[] = {"level", "level.geom", "level.geomx"};

// Large geometry with the buffer counts of the generated file, so the visuals' references hold.
std::vector<uint8_t> large_geometry(const std::vector<uint8_t>& generated, uint32_t seed)
{
	xr_reader r(generated.data(), generated.size());
	xr_level_geom small;
	small.load(r);
	sample_geom_shape shape;
	shape.vbufs = uint32_t(small.vbufs.size());
	shape.ibufs = uint32_t(small.ibufs.size());
	shape.swibufs = uint32_t(small.swibufs.size());
	shape.max_vertices = k_max_vertices;
	shape.max_triangles = k_max_vertices;
	shape.max_swi_records = 64;
	sample_rng rng(seed);
	xr_memory_writer w;
	write_sample_geom(w, rng, shape);
	return w.buffer();
}

// A parent and a child level in a temporary game folder, with the aliases the steps read and write
// through; the step files are kept in memory as well. Removed at exit.
class level_pair {
public:
	level_pair()
	{
		std::string pattern = (fs::temp_directory_path() / "terrastitch_bench_XXXXXX").string();
		if (!mkdtemp(pattern.data()))
			std::abort();
		root_ = pattern;
		write_level("p", 11);
		write_level("c", 12);
		fs::create_directories(root_ / "d");
	}
	~level_pair()
	{
		std::error_code ignored;
		fs::remove_all(root_, ignored);
	}

	void define_aliases() const
	{
		xr_file_system& files = xr_file_system::instance();
		files.clear();
		files.define_alias("$game_levels$", root_.string(), "");
		define_level_aliases(files, "p", "c", "d");
	}

	const std::vector<uint8_t>& bytes(const std::string& level, const char* file) const
	{
		return files_.at(level + "/" + file);
	}

	// The step files of both levels.
	int64_t input_bytes() const
	{
		int64_t total = 0;
		for (const auto& [name, data] : files_)
			total += int64_t(data.size());
		return total;
	}

private:
	void write_level(const std::string& level, uint32_t seed)
	{
		for (sample_file& file : make_sample_level({.seed = seed, .size = k_level_size})) {
			if (file.name == "level.geom" || file.name == "level.geomx")
				file.bytes = large_geometry(file.bytes, seed * 2 + (file.name == "level.geomx"));
			if (std::find(std::begin(k_step_files), std::end(k_step_files), file.name) != std::end(k_step_files))
				files_[level + "/" + file.name] = file.bytes;
			std::string name = file.name;
			std::replace(name.begin(), name.end(), '\\', '/');
			const fs::path path = root_ / level / name;
			fs::create_directories(path.parent_path());
			std::ofstream out(path, std::ios::binary);
			out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
			if (!out)
				std::abort();
		}
	}

	fs::path root_;
	std::map<std::string, std::vector<uint8_t>> files_;
};

const level_pair& levels()
{
	static const level_pair pair;
	return pair;
}

template <class T> std::unique_ptr<T> load_object(const std::vector<uint8_t>& bytes)
{
	xr_reader r(bytes.data(), bytes.size());
	auto object = std::make_unique<T>();
	object->load(r);
	return object;
}

// What the driver's options and geometry pre-pass hand the steps.
void start_run(merge_run& run, size_t child_vbufs, size_t child_vbxs, const xr_level_geom* parent_geom,
	const xr_level_geom* parent_geomx)
{
	run = merge_run{};
	run.settings.shift = {896.0f, 0.0f, 0.0f};
	run.settings.parent_name = std::string("p");
	run.settings.child_name = std::string("c");
	run.counts.child_vb = child_vbufs;
	run.counts.child_vbx = child_vbxs;
	if (parent_geom) {
		run.counts.parent_vb = parent_geom->vbufs.size();
		run.counts.parent_ib = parent_geom->ibufs.size();
		run.counts.parent_swi = parent_geom->swibufs.size();
	}
	if (parent_geomx) {
		run.counts.parent_vbx = parent_geomx->vbufs.size();
		run.counts.parent_ibx = parent_geomx->ibufs.size();
	}
}

const merge_step_entry& step_of(const char* file_name)
{
	for (const merge_step_entry& step : merge_steps())
		if (std::string_view(step.file_name) == file_name)
			return step;
	std::abort();
}

// The steps' progress lines go to /dev/null while they run.
class quiet_stderr {
public:
	quiet_stderr() : saved_(dup(2))
	{
		const int null = open("/dev/null", O_WRONLY);
		dup2(null, 2);
		close(null);
	}
	~quiet_stderr()
	{
		dup2(saved_, 2);
		close(saved_);
	}

private:
	int saved_;
};

// The level step's renumbering is kept in the run for the geometry steps.
template <class T> size_t process_merge_save(const char* file_name, T& parent, T& child, merge_run& run)
{
	const step_inputs inputs = inputs_of(step_of(file_name), run);
	if constexpr (std::is_same_v<T, xr_level>)
		run.renumbering = process(&parent, child, inputs).renumbering;
	else
		process(&parent, child, inputs);
	merge(parent, child);
	xr_memory_writer w;
	parent.save(w);
	benchmark::DoNotOptimize(w.data());
	return w.size();
}

// The level step and both geometry steps on objects loaded beforehand: process, merge and save
// into memory. Bytes are those of the six input files.
void level_merge_process_merge_save(benchmark::State& state)
{
	const level_pair& pair = levels();
	pair.define_aliases();
	quiet_stderr quiet;
	size_t written = 0;
	merge_run run;
	for (auto _ : state) {
		state.PauseTiming();
		auto parent = load_object<xr_level>(pair.bytes("p", "level"));
		auto child = load_object<xr_level>(pair.bytes("c", "level"));
		auto parent_geom = load_object<xr_level_geom>(pair.bytes("p", "level.geom"));
		auto child_geom = load_object<xr_level_geom>(pair.bytes("c", "level.geom"));
		auto parent_geomx = load_object<xr_level_geom>(pair.bytes("p", "level.geomx"));
		auto child_geomx = load_object<xr_level_geom>(pair.bytes("c", "level.geomx"));
		start_run(run, child_geom->vbufs.size(), child_geomx->vbufs.size(), parent_geom.get(), parent_geomx.get());
		state.ResumeTiming();

		written = process_merge_save("level", *parent, *child, run);
		written += process_merge_save("level.geom", *parent_geom, *child_geom, run);
		written += process_merge_save("level.geomx", *parent_geomx, *child_geomx, run);

		// The merged objects are freed outside the timing.
		state.PauseTiming();
		parent.reset();
		parent_geom.reset();
		parent_geomx.reset();
		state.ResumeTiming();
	}
	state.SetBytesProcessed(state.iterations() * pair.input_bytes());
	state.counters["input_MB"] = double(pair.input_bytes()) / 1e6;
	state.counters["output_MB"] = double(written) / 1e6;
}

// The three steps as the driver runs them, reading both levels' files and writing the merged ones
// into the destination folder; the geometry pre-pass runs outside the timing.
void level_merge_run_steps(benchmark::State& state)
{
	const level_pair& pair = levels();
	pair.define_aliases();
	quiet_stderr quiet;
	merge_run run;
	for (auto _ : state) {
		state.PauseTiming();
		start_run(run, 0, 0, nullptr, nullptr);
		step_context pre_pass;
		if (scan_geometry(geometry_file::geom, run, pre_pass) != scan_result::recorded)
			std::abort();
		scan_geometry(geometry_file::geomx, run, pre_pass);
		state.ResumeTiming();

		// The geometry steps take the files the pre-pass read, as in the driver.
		for (const char* file_name : {"level", "level.geom", "level.geomx"}) {
			step_context context;
			run_merge_step(step_of(file_name), run, context);
		}
	}
	state.SetBytesProcessed(state.iterations() * pair.input_bytes());
}

} // namespace

BENCHMARK(level_merge_process_merge_save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(level_merge_run_steps)->Unit(benchmark::kMillisecond)->Iterations(3);
