/*
 * Feeds each input to the spawn loader and saves the objects it yields, so reading and writing are
 * tried in one run. Objects need a class configuration, so the first input builds one from
 * generated sample files and later inputs share it.
 */
#include "core/xr_file_system.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_level_spawn.h"
#include "fuzz/fuzz_harness.h"
#include "tools/sample_level.h"

namespace {

// The sample game's "system.ltx", written once to the scratch folder and read once: no input
// changes it.
std::shared_ptr<const entity_config> sample_config()
{
	const std::filesystem::path folder = fuzz_scratch_folder() / "config";
	std::filesystem::create_directories(folder);
	for (const sample_file& file : make_sample_game_files(1))
		if (file.name == "config\\system.ltx")
			fuzz_write_file(folder / "system.ltx", file.bytes.data(), file.bytes.size());
	xr_file_system::instance().define_alias("$game_config$", folder.string(), "");
	return entity_config::of_game(xr_file_system::instance());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Initialised outside fuzz_guarded, so a fatal report during setup is not swallowed as a bad
	// input.
	static const std::shared_ptr<const entity_config> config = sample_config();
	fuzz_guarded([&] {
		xr_temp_reader r = fuzz_reader(data, size);
		xr_level_spawn spawn;
		spawn.config = config;
		spawn.load(r);
		xr_memory_writer w;
		spawn.save(w);
	});
	return 0;
}
