#include "core/xr_file_system.h"
#include "core/xr_ini_file.h"
#include "fuzz/fuzz_harness.h"

namespace {

// The input parses as this file, so its includes resolve in the scratch folder, which holds one
// plain file to include and one that includes itself.
const std::string& input_path()
{
	static const std::string path = [] {
		const std::filesystem::path& folder = fuzz_scratch_folder();
		const std::string plain = "[base]\nkey = value\n";
		const std::string cycle = "#include \"self.ltx\"\n[cycle]\n";
		fuzz_write_file(folder / "base.ltx", plain.data(), plain.size());
		fuzz_write_file(folder / "self.ltx", cycle.data(), cycle.size());
		return (folder / "input.ltx").string();
	}();
	return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& path = input_path();
	fuzz_guarded([&] {
		const char* text = reinterpret_cast<const char*>(data);
		xr_ini_file ini;
		const xr_file_system& fs = xr_file_system::instance();
		if (!ini.parse(text, text + size, path, [&fs](const std::string& p) { return fs.open_reader(p); }))
			return;
		for (const auto& section : ini.sections())
			for (const xr_ini_item& item : section->items())
				ini.read_bool(section->name(), item.key);
	});
	return 0;
}
