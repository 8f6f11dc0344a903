#include "core/xr_lzhuf.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// A copy of exactly the input's size, so the decoder reading past it is a finding.
	std::vector<uint8_t> payload(data, data + size);
	fuzz_guarded([&] { lzhuf_decode(payload.data(), payload.size()); });
	return 0;
}
