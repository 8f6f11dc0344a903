#pragma once

#include <string>

// Exit status of every command: all sound, something to look at, unusable command line or input.
inline constexpr int k_exit_passed = 0;
inline constexpr int k_exit_failed = 1;
inline constexpr int k_exit_unusable = 2;

// A usage or input problem that ends a run of the inspector: the message, whether the usage line
// follows it, and the exit status.
struct inspect_stop {
	std::string message;
	bool usage = false;
	int status = k_exit_unusable;
};

// The aliases the commands point at the level folders they read.
inline constexpr const char* k_parent_alias = "$inspect_parent$";
inline constexpr const char* k_child_alias = "$inspect_child$";
// The one level a command looks at alone.
inline constexpr const char* k_level_alias = "$inspect_level$";

// Reads fsterrastitch.ltx when the current folder has one, for $game_levels$ and the class
// configuration. Throws inspect_stop when it is there but unusable.
void open_game_folders();

// Points the alias at the folder an argument names: a path as it stands (it holds / or \ or names
// an existing folder), or a level under $game_levels$. Returns the folder; throws inspect_stop when
// it is not there.
std::string locate_level(const std::string& arg, const char* alias);

// Writes a whole text file through the file system; throws inspect_stop when it cannot.
void write_text_file(const std::string& path, const std::string& text);
