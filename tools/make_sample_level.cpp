// Writes a sample game folder and one level into it, from a seed and a size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_file_writer.h"
#include "tools/sample_level.h"
#include "tools/sample_rng.h"

namespace {

// Each literal's `\\\r\n` ends a line with one backslash and then CR LF. `main` writes the text by
// `strlen`, so no terminating zero reaches the file.
const char* k_description =
	"; game folders of the sample game\r\n"
	"$game_levels$ = true| false| $fs_root$| levels\\\r\n"
	"$game_data$ = true| false| $fs_root$| data\\\r\n"
	"$game_config$ = true| false| $fs_root$| config\\\r\n"
	"$logs$ = true| false| $fs_root$| logs\\\r\n";

const char* k_usage = "usage: make_sample_level <game_folder> <level_name> <seed> <size>\n";

const char* k_help =
	"Writes a sample game folder (fsterrastitch.ltx, config, data, logs) and one level,\n"
	"levels/<level_name>, made from the seed (a whole number: the same seed gives the same level).\n"
	"Every file grows in proportion to the size: 1 is tiny, 2048 a large level (about 100 MB of\n"
	"level.geom, a million AI nodes). Along +x by 7 per size unit (up to 6), a level lies against\n"
	"another's AI map. Files already there are replaced.\n"
	"Exit status: 0 written, 1 a usage error or a file that cannot be written.\n";

// Ends the whole program with status 1 at the first file that fails; files saved before it stay on
// disk.
void save(const void* data, size_t size, const std::string& path)
{
	auto w = xr_file_system::instance().open_writer(path);
	if (w)
		w->write_raw(data, size);
	// The null test comes first, so `commit` is never called without a writer.
	if (!w || !w->commit()) {
		std::fprintf(stderr, "make_sample_level: can't write %s\n", path.c_str());
		std::exit(1);
	}
}

} // namespace

int main(int argc, char** argv)
{
	// Must precede the count check, which would reject a lone `-h` as a usage error.
	if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
		std::printf("%s%s", k_usage, k_help);
		return 0;
	}
	if (argc != 5) {
		std::fputs(k_usage, stderr);
		return 1;
	}
	// Generated names are appended directly, so both prefixes need their trailing backslash: `g`
	// and `a` give `g\levels\a\`.
	std::string root = std::string(argv[1]) + "\\";
	std::string level = root + "levels\\" + argv[2] + "\\";
	sample_level_options options;
	options.seed = uint32_t(std::strtoul(argv[3], nullptr, 10));
	// A size of 0 is raised to 1 by `make_sample_level`.
	options.size = uint32_t(std::strtoul(argv[4], nullptr, 10));

	save(k_description, std::strlen(k_description), root + "fsterrastitch.ltx");
	// No file is saved under `logs`, so the folder is created explicitly.
	xr_file_system::instance().create_path(root + "logs\\");

	// The seed is fixed at 1, not taken from the command line, so levels made with different seeds
	// in one game folder share identical game files.
	for (const sample_file& file : make_sample_game_files(1))
		save(file.bytes.data(), file.bytes.size(), root + file.name);
	// The full list of files is built in memory before the first is written.
	for (const sample_file& file : make_sample_level(options))
		save(file.bytes.data(), file.bytes.size(), level + file.name);
	return 0;
}
