/*
 * Turns files that a level's folder lacks into warnings. Single missing files share one budget of
 * printed lines across the steps of a run, and those beyond it are only counted, for one line at
 * the end. Gaps in numbered files are found by listing the folder and parsing the names in it.
 */
#include "merge/left_out_files.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "merge/step_facts.h"
#include "merge/step_inputs.h"

namespace {

// A gap's warning names this many of the numbers after it, then counts the rest.
constexpr size_t k_gap_names_shown = 3;

bool starts_with_ignoring_case(std::string_view text, std::string_view start)
{
	if (text.size() < start.size())
		return false;
	for (size_t i = 0; i < start.size(); ++i) {
		// The casts keep bytes above 127 from reaching tolower as negative values, for which its
		// behaviour is undefined.
		if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
			return false;
	}
	return true;
}

// The number of a name prefix + number + one of the suffixes, written as the merge writes numbers
// (no leading zero); none for any other name.
std::optional<uint64_t> number_in(std::string_view name, const numbered_files& files)
{
	if (!starts_with_ignoring_case(name, files.prefix))
		return std::nullopt;
	name.remove_prefix(files.prefix.size());
	uint64_t number = 0;
	// Parsing stops at the first character that is no digit: "lmap#12_1.dds" gives 12 and leaves
	// "_1.dds" as the rest.
	const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
	const std::string_view rest(end, size_t(name.data() + name.size() - end));
	// Refuses a name without digits, a number too large for 64 bits and a leading zero: "0"
	// passes, "07" does not.
	if (error != std::errc() || end == name.data() || (name[0] == '0' && end - name.data() > 1))
		return std::nullopt;
	for (std::string_view suffix : files.suffixes) {
		// An empty suffix marks the unused slot of a set with one file per number; without this
		// test a name ending in its number would match it.
		if (!suffix.empty() && rest.size() == suffix.size() && starts_with_ignoring_case(rest, suffix))
			return number;
	}
	return std::nullopt;
}

} // namespace

left_out_files::left_out_files(step_facts& facts, const step_inputs& inputs)
	: facts_(facts), files_(inputs.files()), shown_before_(inputs.left_out_shown())
{
}

void left_out_files::missing(const char* level, const char* level_file, std::string_view alias,
	std::string_view file_name)
{
	++facts_.warnings;
	// With 7 lines printed by the earlier step, this one prints 3 and holds back the rest; held
	// back files still count as warnings.
	if (shown_before_ + facts_.left_out_shown >= k_left_out_line_limit) {
		++facts_.left_out_held_back;
		return;
	}
	++facts_.left_out_shown;
	const std::string folder = xr_platform::native_path(files_.path_in(alias));
	log_msg("warning: %s's %s names %.*s, which is not in \"%s\": left out of the merged level", level, level_file,
		int(file_name.size()), file_name.data(), folder.c_str());
}

void left_out_files::numbered_gap(const char* level, const numbered_files& files, uint64_t missing)
{
	const path_alias* folder = files_.find_alias(files.alias);
	std::vector<std::string> names;
	// A folder that cannot be listed holds nothing the merge could have copied.
	if (!folder || !xr_platform::list_folder(folder->path, names))
		return;
	// A set, since both files of a pair give the same number; it also puts the numbers in
	// ascending order for the message.
	std::set<uint64_t> after;
	for (const std::string& name : names) {
		const std::optional<uint64_t> number = number_in(name, files);
		if (number && *number > missing)
			after.insert(*number);
	}
	if (after.empty())
		return;
	auto shown = [&](uint64_t number) {
		return std::string(files.prefix) + std::to_string(number) + std::string(files.shown_suffix);
	};
	// For lightmaps 5, 6, 8, 9 and 11 after the gap this becomes "lmap#5, lmap#6, lmap#8 and 2
	// more".
	std::string listed;
	size_t named = 0;
	for (auto it = after.begin(); it != after.end() && named < k_gap_names_shown; ++it, ++named)
		listed += (named == 0 ? "" : ", ") + shown(*it);
	if (after.size() > named)
		listed += " and " + std::to_string(after.size() - named) + " more";
	warn(facts_, "%s's %s %s is missing: %s after it %s left out of the merged level", level, files.what,
		shown(missing).c_str(), listed.c_str(), after.size() == 1 ? "is" : "are");
}

void print_left_out_held_back(const step_facts& run_facts)
{
	if (run_facts.left_out_held_back == 0)
		return;
	log_msg("warning: %u more files that the levels' data name are not in their folders: left out of the merged level",
		run_facts.left_out_held_back);
}
