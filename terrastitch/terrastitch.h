#pragma once

#include <functional>
#include <string>
#include <string_view>

class xr_file_system;

// The whole program: options, file system, destination folder, log, geometry pre-pass, steps.
int run_terrastitch(int argc, const char* const* argv);

inline constexpr int k_merge_begun = -1;
// Everything before the steps: options, file system, destination folder, log, geometry pre-pass.
// k_merge_begun when the steps may run (merge_steps.h), else the exit status.
// The run takes the settings, the pre-pass's counts and the geometry files it read; the summary,
// when given, the levels, the shift, the output folder and the warnings so far.
int begin_merge(int argc, const char* const* argv, struct merge_run& run, struct merge_summary* summary = nullptr);

// Reads the game's description file in the current folder (saying so when there is none); false
// after saying why it could not.
bool initialize_file_system(xr_file_system& fs);

// The nine aliases of the parent, child and destination levels and their terrain and meshes
// folders, under $game_levels$.
void define_level_aliases(xr_file_system& fs, std::string_view parent, std::string_view child, std::string_view out);

// Why an out name may not be used (the folder is wiped before anything is read), or empty.
std::string check_out_name(std::string_view out, std::string_view parent, std::string_view child);
// After the steps: puts the merged level in place of -out and lets the lock go; a warning when the
// previous level could not be deleted (empty otherwise).
std::string end_merge();
// After the steps: with -strict and warnings the summary is printed and the merged level kept from
// -out (exit status 1); else it is put in place, the summary printed (counting a warning of the
// swap) and "done!" said last (0).
int finish_merge(bool strict, unsigned& warnings, const std::function<void()>& print_summary);
// After a failure before the steps: the staging folder goes, -out stays as it was.
void abandon_merge();
// What Ctrl+C or a termination request does (see xr_platform::watch_interrupts): the unfinished
// merge is removed, -out kept, and the exit status returned.
inline constexpr int k_exit_interrupted = 130;
int interrupt_merge(int status);
