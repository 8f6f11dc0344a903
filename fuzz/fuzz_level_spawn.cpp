#include "core/xr_file_system.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_level_spawn.h"
#include "fuzz/fuzz_harness.h"
#include "tools/sample_level.h"

namespace {

// The factory reads $game_config$ + "system.ltx": the sample game's, written once to the scratch
// folder. The factory keeps the parsed configuration, which no input changes.
void define_sample_config()
{
	const std::filesystem::path folder = fuzz_scratch_folder() / "config";
	std::filesystem::create_directories(folder);
	for (const sample_file& file : make_sample_game_files(1))
		if (file.name == "config\\system.ltx")
			fuzz_write_file(folder / "system.ltx", file.bytes.data(), file.bytes.size());
	xr_file_system::instance().define_alias("$game_config$", folder.string(), "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool configured = (define_sample_config(), true);
	(void)configured;
	return fuzz_load_and_save<xr_level_spawn>(data, size);
}
