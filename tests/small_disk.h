#pragma once

#ifdef __linux__
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tool_runner.h"

// A file system of its own in a folder, small and resizable: a tmpfs, mounted while this lives (as
// root, where the system allows it; refusal() says why not otherwise).
class small_disk {
public:
	explicit small_disk(const std::filesystem::path& folder) : folder_(folder)
	{
		std::filesystem::create_directories(folder);
		if (geteuid() != 0) {
			refusal_ = "mounting a tmpfs needs root";
			return;
		}
		const std::string command = "mount -t tmpfs -o size=64m tmpfs " + quoted(folder.string()) + " 2>&1";
		if (std::system(command.c_str()) != 0) {
			refusal_ = "this system does not allow mounting a tmpfs (" + command + ")";
			return;
		}
		mounted_ = true;
	}
	~small_disk()
	{
		if (mounted_)
			std::system(("umount " + quoted(folder_.string())).c_str());
	}
	small_disk(const small_disk&) = delete;
	small_disk& operator=(const small_disk&) = delete;

	// Why it could not be mounted; empty when it is.
	const std::string& refusal() const { return refusal_; }
	// What it holds stays; false when that does not fit the new size.
	bool resize(uint64_t kib) const
	{
		return std::system(("mount -o remount,size=" + std::to_string(kib) + "k " + quoted(folder_.string())).c_str()) == 0;
	}
	uint64_t used_kib() const
	{
		struct statvfs stats;
		if (statvfs(folder_.c_str(), &stats) != 0)
			return 0;
		return (stats.f_blocks - stats.f_bfree) * stats.f_frsize / 1024;
	}

private:
	static std::string quoted(const std::string& word) { return shell_quote(word); }

	std::filesystem::path folder_;
	bool mounted_ = false;
	std::string refusal_;
};
#endif
