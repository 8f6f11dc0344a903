#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "terrastitch/terrastitch.h"

// A fresh folder per test, removed afterwards.
class temp_folder {
public:
	temp_folder()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "terrastitch_XXXXXX").string();
		path_ = mkdtemp(pattern.data());
	}
	~temp_folder()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path_, ignored);
	}
	const std::filesystem::path& path() const { return path_; }
	std::string str() const { return path_.string(); }

private:
	std::filesystem::path path_;
};

inline void write_text_file(const std::filesystem::path& path, const std::string& bytes)
{
	std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), std::streamsize(bytes.size()));
	ASSERT_TRUE(out.good()) << path;
}

inline std::string read_whole_file(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The driver's level aliases over levels "p" (parent), "c" (child) and "d" (destination, created)
// in a folder.
inline void use_level_folders(const std::filesystem::path& root)
{
	xr_file_system& files = xr_file_system::instance();
	files.clear();
	files.define_alias("$game_levels$", root.string(), "");
	define_level_aliases("p", "c", "d");
	std::filesystem::create_directories(root / "d");
}

// The two halves of a round trip: a format object's saved bytes, and an object loaded from bytes.
template <class T> std::vector<uint8_t> saved_bytes(const T& object)
{
	xr_memory_writer w;
	object.save(w);
	return w.buffer();
}

template <class T> T loaded_from(const std::vector<uint8_t>& bytes)
{
	xr_reader r(bytes.data(), bytes.size());
	T object;
	object.load(r);
	return object;
}
