// Writes the seed corpus of every fuzz target: the sample generator's files at a few seeds and
// sizes, and copies of them damaged by hand (cut in half, first chunk size beyond the data).
// Usage: make_fuzz_corpus <folder>; target t's seeds land in <folder>/t/.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/sample_level.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// The targets that read each generated file; files no target reads (textures, meshes) are left out.
const std::multimap<std::string, std::string> k_target_of_file = {
	{"level", "level"}, {"level.geom", "level_geom"}, {"level.geomx", "level_geom"},
	{"level.geom", "level_geom_stored"}, {"level.geomx", "level_geom_stored"},
	{"level.cform", "level_cform"}, {"level.ai", "level_ai"}, {"level.graph", "level_graph"},
	{"level.gct", "level_gct"}, {"level.details", "level_details"}, {"level.spawn", "level_spawn"},
	{"level.game", "level_game"}, {"level.snd_static", "level_snd_static"},
	{"level.ps_static", "level_ps_static"}, {"level.snd_env", "level_snd_env"},
	{"level.env_mod", "level_env_mod"}, {"level.fog_vol", "level_fog_vol"}, {"level.hom", "level_hom"},
	{"level.som", "level_som"}, {"build.lights", "build_lights"}, {"level.wallmarks", "level_wallmarks"},
	{"level.ltx", "ltx"}, {"config\\system.ltx", "ltx"}, {"data\\gamemtl.xr", "gamemtl"}};

const char* k_description =
	"; game folders\r\n"
	"$game_levels$ = true| false| $fs_root$| levels\\\r\n"
	"$game_data$ = true| false| $fs_root$| data\\\r\n"
	"$game_config$ = true| false| $game_data$| config\\| fifth| sixth\r\n"
	"$logs$\t=\ttrue|false|$fs_root$|logs\\\n"
	" $ignored$ = a| b| c\n";

void write(const fs::path& path, const bytes& data)
{
	fs::create_directories(path.parent_path());
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void write_seeds(const fs::path& folder, const std::string& name, const bytes& data)
{
	write(folder / name, data);
	write(folder / (name + ".half"), bytes(data.begin(), data.begin() + data.size() / 2));
	if (data.size() >= 8) {
		bytes oversized = data;
		oversized[4] = oversized[5] = oversized[6] = 0xff;
		oversized[7] = 0x0f;
		write(folder / (name + ".oversized"), oversized);
	}
}

void write_target_seeds(const fs::path& folder, const sample_file& file, const std::string& tag)
{
	std::string name = fs::path(file.name).filename().string();
	if (auto slash = name.rfind('\\'); slash != std::string::npos)
		name.erase(0, slash + 1);
	if (file.name != "level.spawn") {
		write_seeds(folder, name + "." + tag, file.bytes);
		return;
	}
	// A whole spawn file is large and slow to mutate: its first records seed as a short file, and
	// each record seeds alone, as object 0.
	std::vector<size_t> ends;
	for (size_t at = 0; at + 8 <= file.bytes.size();) {
		const size_t size = size_t(file.bytes[at + 4]) | size_t(file.bytes[at + 5]) << 8 |
			size_t(file.bytes[at + 6]) << 16 | size_t(file.bytes[at + 7]) << 24;
		const size_t end = std::min(at + 8 + size, file.bytes.size());
		if (tag == "1_1") {
			bytes record(file.bytes.begin() + ptrdiff_t(at), file.bytes.begin() + ptrdiff_t(end));
			record[0] = record[1] = record[2] = record[3] = 0;
			write(folder / (name + "." + tag + ".record" + std::to_string(ends.size())), record);
		}
		ends.push_back(end);
		at = end;
	}
	if (ends.size() >= 4)
		write_seeds(folder, name + "." + tag, bytes(file.bytes.begin(), file.bytes.begin() + ptrdiff_t(ends[3])));
}

void write_file_seeds(const fs::path& root, const sample_file& file, const std::string& tag)
{
	auto [first, last] = k_target_of_file.equal_range(file.name);
	for (auto target = first; target != last; ++target)
		write_target_seeds(root / target->second, file, tag);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: make_fuzz_corpus <folder>\n");
		return 1;
	}
	const fs::path root = argv[1];
	for (uint32_t seed = 1; seed <= 3; ++seed) {
		for (uint32_t size = 1; size <= 2; ++size) {
			sample_level_options options;
			options.seed = seed;
			options.size = size;
			const std::string tag = std::to_string(seed) + "_" + std::to_string(size);
			for (const sample_file& file : make_sample_level(options))
				write_file_seeds(root, file, tag);
		}
		for (const sample_file& file : make_sample_game_files(seed))
			write_file_seeds(root, file, std::to_string(seed));
	}
	const std::string description = k_description;
	write_seeds(root / "fs_description", "fsterrastitch.ltx", bytes(description.begin(), description.end()));
	// The decoder's seeds are the chunk payloads the loaders decompress: the smallest stream.
	write(root / "lzhuf" / "empty", bytes{0, 0, 0, 0});
	return 0;
}
