/*
 * Installs a fatal handler that throws what fuzz_guarded catches, and keeps one scratch folder per
 * process for targets that read files by name.
 */
#include "fuzz/fuzz_harness.h"

#include <unistd.h>

#include <fstream>

namespace {

[[noreturn]] void throw_fatal_stop(const char*, std::string_view, unsigned) { throw fuzz_fatal_stop{}; }

// Made empty on first use, removed with its contents at exit.
class scratch_folder {
public:
	scratch_folder() : path_(std::filesystem::temp_directory_path() / "terrastitch_fuzz" / std::to_string(getpid()))
	{
		// A folder left under the same process id would mix its files into this run.
		std::filesystem::remove_all(path_);
		std::filesystem::create_directories(path_);
	}
	~scratch_folder()
	{
		// The error_code overloads keep failures from throwing out of the destructor.
		std::error_code ignored;
		std::filesystem::remove_all(path_, ignored);
		// Removes the shared parent only once no other process has a folder in it.
		std::filesystem::remove(path_.parent_path(), ignored);
	}
	const std::filesystem::path& path() const { return path_; }

private:
	std::filesystem::path path_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	set_fatal_handler(throw_fatal_stop);
	return 0;
}

const std::filesystem::path& fuzz_scratch_folder()
{
	static const scratch_folder folder;
	return folder.path();
}

void fuzz_write_file(const std::filesystem::path& path, const void* data, size_t size)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(static_cast<const char*>(data), std::streamsize(size));
}
