#pragma once

#include <string>
#include <string_view>
#include <vector>

struct level_files;

enum class check_status { passed, failed, skipped };

struct check_result {
	check_status status = check_status::passed;
	// For a failure, the first offending record and the values that disagree; for a skip, why.
	std::string detail;
};

// One consistency check across the files of a level. The check runs only when every file it
// needs was loaded; otherwise it is skipped. The first checks look at the folder itself: the files
// every level has and writes left unfinished fail there, so such a folder never passes by skips.
struct level_check {
	const char* name;
	const char* description;
	std::vector<std::string_view> needs;
	check_result (*run)(const level_files& files);
};

// Every check, in the order they are reported.
const std::vector<level_check>& level_checks();

struct check_outcome {
	const level_check* check;
	check_result result;
};

std::vector<check_outcome> run_level_checks(const level_files& files);
check_result run_level_check(const level_check& check, const level_files& files);
