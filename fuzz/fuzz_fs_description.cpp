#include "core/xr_file_system.h"
#include "fuzz/fuzz_harness.h"

// The description file is only read by name, so each input is written to the scratch folder first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::string path = (fuzz_scratch_folder() / "fsterrastitch.ltx").string();
	fuzz_write_file(path, data, size);
	xr_file_system& fs = xr_file_system::instance();
	fuzz_guarded([&] {
		fs.clear();
		if (fs.initialize(path.c_str()))
			fs.find_alias("$game_levels$");
	});
	fs.clear();
	return 0;
}
