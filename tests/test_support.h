#pragma once

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#ifdef _WIN32
#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_level_spawn.h"
#include "terrastitch/terrastitch.h"

#ifdef _WIN32
// The POSIX call the tests make their folders with: the trailing XXXXXX become a fresh name.
inline char* mkdtemp(char* pattern)
{
	std::string_view text = pattern;
	if (text.size() < 6 || text.substr(text.size() - 6) != "XXXXXX")
		return nullptr;
	static std::mt19937 random{std::random_device{}()};
	constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
	for (int attempt = 0; attempt < 100; ++attempt) {
		for (size_t i = text.size() - 6; i < text.size(); ++i)
			pattern[i] = letters[random() % letters.size()];
		std::error_code error;
		if (std::filesystem::create_directory(pattern, error))
			return pattern;
		if (error)
			return nullptr;
	}
	return nullptr;
}
#endif

// GCC names the sanitizers with macros, clang only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TERRASTITCH_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TERRASTITCH_UNDER_SANITIZER 1
#endif
#endif

// A death-test child stopped by the fatal report's abort (on Windows abort exits with status 3).
inline bool stopped_by_abort(int status)
{
#ifdef _WIN32
	return status == 3;
#else
	return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
#endif
}

// A death-test child that ended well: it exited with 0 or was stopped by the fatal report.
inline bool exited_cleanly_or_aborted(int status)
{
	return status == 0 || stopped_by_abort(status);
}

// Windows grants symbolic links only with a privilege; tests that make links skip without it.
inline bool can_create_symlinks(const std::filesystem::path& folder)
{
	std::error_code error;
	std::filesystem::path link = folder / ".link_probe";
	std::filesystem::create_symlink(folder / ".link_target", link, error);
	if (error)
		return false;
	std::filesystem::remove(link, error);
	return true;
}

// Death tests match a regular expression; paths hold dots.
inline std::string literally(const std::string& text)
{
	std::string pattern;
	for (char c : text) {
		if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos)
			pattern += '\\';
		pattern += c;
	}
	return pattern;
}

// A fresh folder per test, removed afterwards.
class temp_folder {
public:
	// On Windows a death-test child is a new run of the test, not a fork. A folder made with this
	// is its parent's in such a child too, so what the child writes there is where the parent looks.
	enum sharing { own, shared_with_death_tests };

	explicit temp_folder(sharing mode = own)
	{
#ifdef _WIN32
		std::string variable;
		if (mode == shared_with_death_tests) {
			variable = "TERRASTITCH_TEST_FOLDER_" + std::to_string(shared_count_++);
			const char* parent_folder = std::getenv(variable.c_str());
			if (!GTEST_FLAG_GET(internal_run_death_test).empty() && parent_folder) {
				path_ = parent_folder;
				borrowed_ = true;
				return;
			}
		}
#else
		(void)mode;
#endif
		std::string pattern = (std::filesystem::temp_directory_path() / "terrastitch_XXXXXX").string();
		path_ = mkdtemp(pattern.data());
#ifdef _WIN32
		if (!variable.empty())
			_putenv_s(variable.c_str(), path_.string().c_str());
#endif
	}
	~temp_folder()
	{
		std::error_code ignored;
		if (!borrowed_)
			std::filesystem::remove_all(path_, ignored);
	}
	const std::filesystem::path& path() const { return path_; }
	std::string str() const { return path_.string(); }

private:
	std::filesystem::path path_;
	bool borrowed_ = false;
#ifdef _WIN32
	static inline unsigned shared_count_ = 0;
#endif
};

inline void write_text_file(const std::filesystem::path& path, const std::string& bytes)
{
	std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), std::streamsize(bytes.size()));
	ASSERT_TRUE(out.good()) << path;
}

// The names of a folder's entries, to show what a run left there.
inline std::set<std::string> names_in(const std::filesystem::path& folder)
{
	std::set<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		names.insert(entry.path().filename().string());
	return names;
}

inline std::string read_whole_file(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifndef _WIN32
// A chain of folders below top whose path is longer than the system takes in one call, made and
// entered one name at a time; the current folder is its bottom once made. Removed when it goes,
// once what was put at its bottom is gone.
class deep_folder {
public:
	explicit deep_folder(const std::filesystem::path& top, size_t length = 4200)
		: top_(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
	{
		if (top_ < 0 || ::fchdir(top_) != 0)
			return;
		for (size_t made = top.string().size(); made <= length; made += k_name.size() + 1) {
			if (::mkdir(k_name.c_str(), 0777) != 0 || ::chdir(k_name.c_str()) != 0)
				return;
			++levels_;
		}
	}
	// Makes the bottom the current folder again.
	bool enter() const
	{
		if (top_ < 0 || ::fchdir(top_) != 0)
			return false;
		for (size_t entered = 0; entered < levels_; ++entered) {
			if (::chdir(k_name.c_str()) != 0)
				return false;
		}
		return true;
	}
	~deep_folder()
	{
		if (top_ < 0)
			return;
		if (::fchdir(top_) == 0) {
			size_t entered = 0;
			while (entered < levels_ && ::chdir(k_name.c_str()) == 0)
				++entered;
			for (; entered > 0; --entered) {
				if (::chdir("..") != 0)
					break;
				::rmdir(k_name.c_str());
			}
		}
		::close(top_);
	}
	deep_folder(const deep_folder&) = delete;
	deep_folder& operator=(const deep_folder&) = delete;
	bool made() const { return top_ >= 0 && levels_ > 0; }
	size_t levels() const { return levels_; }
	// The bottom, as a path relative to top.
	std::string relative() const
	{
		std::string path;
		for (size_t i = 0; i < levels_; ++i)
			path += (i ? "/" : "") + k_name;
		return path;
	}

private:
	inline static const std::string k_name = std::string(200, 'd');
	int top_;
	size_t levels_ = 0;
};
#endif

// The driver's level aliases over levels "p" (parent), "c" (child) and "d" (destination, created)
// in a folder.
inline void use_level_folders(const std::filesystem::path& root, xr_file_system& files = xr_file_system::instance())
{
	files.clear();
	files.define_alias("$game_levels$", root.string(), "");
	define_level_aliases(files, "p", "c", "d");
	std::filesystem::create_directories(root / "d");
}

// The two halves of a round trip: a format object's saved bytes, and an object loaded from bytes.
template <class T> std::vector<uint8_t> saved_bytes(const T& object)
{
	xr_memory_writer w;
	object.save(w);
	return w.buffer();
}

// A level.spawn a test loads makes its objects by the class configuration of the game folders the
// test defined; other formats need nothing before loading.
template <class T> void prepare_test_load(T&) {}
inline void prepare_test_load(xr_level_spawn& spawn) { spawn.config = entity_config::of_game(xr_file_system::instance()); }

template <class T> T loaded_from(const std::vector<uint8_t>& bytes)
{
	xr_reader r(bytes.data(), bytes.size());
	T object;
	prepare_test_load(object);
	object.load(r);
	return object;
}
