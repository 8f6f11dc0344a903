// One target per binary level format: FUZZ_FORMAT names the format class, FUZZ_FORMAT_HEADER its
// header (set per target in fuzz/CMakeLists.txt).
#include "fuzz/fuzz_harness.h"

#include FUZZ_FORMAT_HEADER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return fuzz_load_and_save<FUZZ_FORMAT>(data, size);
}
