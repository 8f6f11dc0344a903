/*
 * Feeds each input to the xr_gamemtls_lib loader alone; nothing is saved again.
 */
#include "fuzz/fuzz_harness.h"
#include "world/xr_gamemtls_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz_guarded([&] {
		xr_temp_reader r = fuzz_reader(data, size);
		xr_gamemtls_lib lib;
		lib.load(r);
	});
	return 0;
}
