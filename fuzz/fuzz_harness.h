#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

// What a fatal report throws inside a fuzz target: a bad input that ended with its message is the
// expected outcome, so the harness catches it; anything else (a sanitizer report, a timeout, a leak)
// is a finding.
struct fuzz_fatal_stop {};

// fuzz_harness.cpp defines LLVMFuzzerInitialize, which installs the throwing fatal handler; each
// target defines only LLVMFuzzerTestOneInput.

// Runs one input; a fatal report ends it quietly.
template <class F> void fuzz_guarded(F&& run)
{
	try {
		run();
	} catch (const fuzz_fatal_stop&) {
	}
}

// A reader that owns a copy of the input, so a read past its end is a sanitizer finding.
inline xr_temp_reader fuzz_reader(const uint8_t* data, size_t size)
{
	return xr_temp_reader(std::vector<uint8_t>(data, data + size));
}

// Loads a format object from the input and, when it loads, saves it again: whatever a loader
// accepts the writer must handle.
template <class T> int fuzz_load_and_save(const uint8_t* data, size_t size)
{
	fuzz_guarded([&] {
		xr_temp_reader r = fuzz_reader(data, size);
		T object;
		object.load(r);
		xr_memory_writer w;
		object.save(w);
	});
	return 0;
}

// A folder of this process under the system's temporary folder, created on first use, for the
// loaders that are only reachable through files. Paths of the file system may use '/' as well.
const std::filesystem::path& fuzz_scratch_folder();
void fuzz_write_file(const std::filesystem::path& path, const void* data, size_t size);
