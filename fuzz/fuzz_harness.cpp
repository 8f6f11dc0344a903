#include "fuzz/fuzz_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

[[noreturn]] void throw_fatal_stop(const char*, std::string_view, unsigned) { throw fuzz_fatal_stop{}; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	set_fatal_handler(throw_fatal_stop);
	return 0;
}

const std::filesystem::path& fuzz_scratch_folder()
{
	static const std::filesystem::path folder = [] {
		auto path = std::filesystem::temp_directory_path() / "terrastitch_fuzz" / std::to_string(getpid());
		std::filesystem::remove_all(path);
		std::filesystem::create_directories(path);
		std::atexit([] { std::filesystem::remove_all(fuzz_scratch_folder()); });
		return path;
	}();
	return folder;
}

void fuzz_write_file(const std::filesystem::path& path, const void* data, size_t size)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(static_cast<const char*>(data), std::streamsize(size));
}
