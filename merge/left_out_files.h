#pragma once

#include <cstdint>
#include <string_view>

struct step_facts;
class step_inputs;
class xr_file_system;

// A run prints at most this many lines of files left out because a level's folder lacks them; one
// line after the steps counts the rest.
inline constexpr unsigned k_left_out_line_limit = 10;

// Numbered files (prefix + number + suffix), counted from their first number up to the first missing.
struct numbered_files {
	const char* what; // "lightmap"
	std::string_view alias;
	std::string_view prefix; // "lmap#"
	std::string_view suffixes[2]; // the files of one number: "_1.dds", "_2.dds" (or one, and empty)
	std::string_view shown_suffix; // what a message adds to prefix + number: "", ".ogf"
};

// The files one step leaves out of the merged level because a level's data names them and its folder
// lacks them: each a warning in the step's facts, its line printed while the run is within the limit.
class left_out_files {
public:
	// For the level step, the first to copy such files, through the merge's file system.
	left_out_files(step_facts& facts, xr_file_system& files) : facts_(facts), files_(files), shown_before_(0u) {}
	// For a later step: the lines the level step printed and the file system come with its inputs.
	left_out_files(step_facts& facts, const step_inputs& inputs);

	// What the step's copies go through.
	xr_file_system& files() const { return files_; }

	// "<level>'s <level_file> names <file_name>, which is not in "<alias's folder>": left out of the
	// merged level"; level is "parent" or "child".
	void missing(const char* level, const char* level_file, std::string_view alias, std::string_view file_name);
	// Where the set's folder holds files numbered above missing, the first number its count did not
	// reach (letter case ignored): "<level>'s <what> <missing> is missing: <numbers after it> after it
	// are left out of the merged level" (a few named, then "and N more"), a warning of its own.
	void numbered_gap(const char* level, const numbered_files& files, uint64_t missing);

private:
	step_facts& facts_;
	xr_file_system& files_;
	unsigned shown_before_;
};

// After the steps: "warning: N more files that the levels' data name are not in their folders: left
// out of the merged level" where the limit held lines back.
void print_left_out_held_back(const step_facts& run_facts);
