// Steps computed side by side must not show: with one thread, two, eight or the machine's default, the
// tool prints the same lines, logs the same, exits the same way and leaves the same bytes in the
// levels folder, also when a damaged file stops it in some step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "core/xr_platform.h"
#include "merge/merge_steps.h"
#include "tests/small_disk.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* k_threads_variable = "TERRASTITCH_THREADS";

// The variable as the runs started while this lives see it (unset for nullptr); put back after.
// Set in this process, so the tool inherits it on POSIX systems and on Windows alike.
class threads_setting {
public:
	explicit threads_setting(const char* value)
	{
		if (const char* before = std::getenv(k_threads_variable))
			before_ = before;
		set(value);
	}
	~threads_setting() { set(before_ ? before_->c_str() : nullptr); }
	threads_setting(const threads_setting&) = delete;
	threads_setting& operator=(const threads_setting&) = delete;

private:
	static void set(const char* value)
	{
#ifdef _WIN32
		// An empty value removes the variable.
		_putenv_s(k_threads_variable, value ? value : "");
#else
		if (value)
			setenv(k_threads_variable, value, 1);
		else
			unsetenv(k_threads_variable);
#endif
	}

	std::optional<std::string> before_;
};

// A change made to one level's file before the runs: "c/level.ai" is the child's.
struct damage {
	const char* file;
	std::function<void(std::string&)> change;
};

void cut_to_half(std::string& bytes) { bytes.resize(bytes.size() / 2); }
void cut_to_30(std::string& bytes) { bytes.resize(30); }
// A level.ai of a version no reader knows.
void unknown_ai_version(std::string& bytes) { bytes[0] = 11; }
// The first chunk claims more bytes than the file holds.
void oversized_first_chunk(std::string& bytes) { bytes[7] = char(0x7f); }

struct thread_case {
	const char* name;
	uint32_t parent_seed;
	uint32_t child_seed;
	uint32_t parent_size;
	uint32_t child_size;
	std::vector<std::string> options = {};
	// Files taken from a level ("p/level.spawn").
	std::vector<std::string> removed = {};
	std::vector<damage> damages = {};
	// The step whose file a stopped run does not write, nor any after it; null for a run that ends
	// well.
	const char* stops_in = nullptr;
};

// Test listings name the case rather than dump its bytes.
void PrintTo(const thread_case& c, std::ostream* out) { *out << c.name; }

std::vector<thread_case> thread_cases()
{
	const std::vector<std::string> navigation = {"p/level.ai", "p/level.gct", "p/level.graph", "c/level.ai",
		"c/level.gct", "c/level.graph"};
	return {
		{"small_levels_unshifted", 1, 2, 1, 1, {}},
		{"shift_on_the_ai_lattice", 3, 4, 4, 4, {"-x", "14", "-z", "-2.1"}},
		{"shift_off_the_ai_lattice", 5, 6, 6, 3, {"-x", "0.35", "-y", "1.5", "-z", "-7.25"}},
		{"large_parent_small_child_ai_9", 7, 8, 16, 2, {"-x", "-22.4", "-ai", "9"}},
		{"ai_10_remove_fake_named_out", 9, 10, 5, 8, {"-y", "-3", "-ai", "10", "-remove_fake", "-out", "m"}},
		{"child_without_geomx", 11, 12, 4, 4, {"-x", "7"}, {"c/level.geomx"}},
		{"parent_without_geomx", 13, 14, 3, 5, {"-z", "4.9"}, {"p/level.geomx"}},
		{"child_without_details", 15, 16, 4, 4, {"-x", "2.8"}, {"c/level.details"}},
		{"child_without_spawn", 17, 18, 4, 4, {"-remove_fake"}, {"c/level.spawn"}},
		{"parent_without_spawn", 19, 20, 4, 2, {"-x", "1.4"}, {"p/level.spawn"}},
		{"neither_with_navigation", 21, 22, 4, 4, {"-x", "3.5", "-out", "no_ai"}, navigation},
		// Ten lines of files left out in the level step hold back the details step's; a gap in the
		// child's lightmaps and meshes.
		{"files_left_out_past_the_line_limit", 45, 46, 4, 4, {"-x", "14"}, {"p/terrain/terrain_sample45.dds",
			"p/terrain/terrain_sample45.thm", "p/terrain/terrain_sample45_lm.dds", "p/terrain/terrain_sample45_lm.thm",
			"c/terrain/terrain_sample46.dds", "c/terrain/terrain_sample46.thm", "c/terrain/terrain_sample46_lm.dds",
			"c/terrain/terrain_sample46_lm.thm", "p/level_lods.dds", "c/level_lods.dds", "p/build_details.dds",
			"c/build_details.dds", "c/lmap#2_1.dds", "c/meshes/brkbl#0.ogf"}},
		// The geometry pre-pass reads both geometry files before the first step.
		{"parent_geom_cut_short", 23, 24, 4, 4, {}, {}, {{"p/level.geom", cut_to_half}}, "level"},
		{"child_level_cut_short", 25, 26, 4, 4, {"-x", "7"}, {}, {{"c/level", cut_to_half}}, "level"},
		{"child_cform_cut_short", 27, 28, 4, 4, {"-x", "0.35"}, {}, {{"c/level.cform", cut_to_half}}, "level.cform"},
		{"parent_cform_chunk_oversized", 29, 30, 3, 4, {}, {}, {{"p/level.cform", oversized_first_chunk}},
			"level.cform"},
		{"child_ai_cut_short", 31, 32, 4, 4, {"-x", "14"}, {}, {{"c/level.ai", cut_to_30}}, "level.ai"},
		{"parent_ai_unknown_version", 33, 34, 4, 4, {"-ai", "9"}, {}, {{"p/level.ai", unknown_ai_version}},
			"level.ai"},
		{"parent_details_cut_short", 35, 36, 4, 4, {"-z", "3"}, {}, {{"p/level.details", cut_to_half}},
			"level.details"},
		{"child_spawn_cut_short", 37, 38, 4, 4, {"-remove_fake"}, {}, {{"c/level.spawn", cut_to_half}},
			"level.spawn"},
		{"child_wallmarks_cut_short", 39, 40, 4, 4, {"-out", "m"}, {}, {{"c/level.wallmarks", cut_to_half}},
			"level.wallmarks"},
		// The earlier step's stop is the one a run of one step after another makes.
		{"wallmarks_and_ai_damaged", 41, 42, 4, 4, {"-x", "0.35"}, {},
			{{"p/level.wallmarks", cut_to_half}, {"c/level.ai", cut_to_30}}, "level.ai"},
		{"spawn_and_cform_damaged", 43, 44, 6, 4, {}, {},
			{{"c/level.spawn", cut_to_half}, {"p/level.cform", cut_to_half}}, "level.cform"},
	};
}

// What one run shows a user.
struct merge_outcome {
	tool_run run;
	std::string log = {};
	// Every entry under the levels folder, the inputs included.
	std::map<std::string, std::string> levels = {};
};

// A game with levels "p" and "c" from the sample generator, changed as the case says.
void make_case_game(const fs::path& game, const thread_case& c)
{
	for (const auto& [level, seed, size] : {std::tuple{"p", c.parent_seed, c.parent_size},
			 std::tuple{"c", c.child_seed, c.child_size}}) {
		tool_run run = run_tool(TERRASTITCH_GENERATOR, game,
			{game.string(), level, std::to_string(seed), std::to_string(size)});
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}
	for (const std::string& file : c.removed)
		ASSERT_TRUE(fs::remove(game / "levels" / file)) << file;
	for (const damage& d : c.damages) {
		const fs::path path = game / "levels" / d.file;
		std::string bytes = read_whole_file(path);
		ASSERT_FALSE(bytes.empty()) << d.file;
		d.change(bytes);
		write_text_file(path, bytes);
	}
}

// Each run starts from the same game: the inputs, no output folder and no log.
merge_outcome merge_with(const fs::path& game, const std::vector<std::string>& options, const char* threads,
	run_setup setup = {})
{
	std::error_code error;
	for (const fs::directory_entry& entry : fs::directory_iterator(game / "levels")) {
		const std::string name = entry.path().filename().string();
		if (name != "p" && name != "c")
			fs::remove_all(entry.path(), error);
	}
	const fs::path log = game / "logs" / "terrastitch.log";
	fs::remove(log, error);
	std::vector<std::string> args = {"-parent", "p", "-child", "c"};
	args.insert(args.end(), options.begin(), options.end());
	const threads_setting setting(threads);
	// A step that waits for a turn that never comes shows as a failure, not a hang.
	setup.timeout_seconds = 120;
	merge_outcome outcome{run_terrastitch(game, args, setup)};
	outcome.log = read_whole_file(log);
	outcome.levels = snapshot(game / "levels");
	return outcome;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& entries)
{
	std::vector<std::string> names;
	for (const auto& entry : entries)
		names.push_back(entry.first);
	return names;
}

// Names the entries only one side has and each file whose bytes differ, with where, rather than
// printing whole files.
void expect_same_files(const std::map<std::string, std::string>& serial, const std::map<std::string, std::string>& other)
{
	const std::vector<std::string> theirs = names_of(other), ours = names_of(serial);
	std::vector<std::string> missing, extra;
	std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(missing));
	std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(extra));
	ASSERT_TRUE(missing.empty() && extra.empty()) << "missing: " << testing::PrintToString(missing)
												  << "\nextra: " << testing::PrintToString(extra);
	for (const auto& [name, bytes] : serial) {
		const std::string& their_bytes = other.at(name);
		if (their_bytes == bytes)
			continue;
		const auto at = std::mismatch(bytes.begin(), bytes.end(), their_bytes.begin(), their_bytes.end());
		ADD_FAILURE() << name << " differs: " << their_bytes.size() << " bytes against " << bytes.size()
					  << ", first at byte " << (at.first - bytes.begin());
	}
}

void expect_same_outcome(const merge_outcome& serial, const merge_outcome& other)
{
	EXPECT_EQ(other.run.exit_status, serial.run.exit_status);
	EXPECT_EQ(other.run.aborted, serial.run.aborted);
	EXPECT_FALSE(other.run.timed_out);
	EXPECT_EQ(other.run.out, serial.run.out);
	EXPECT_EQ(other.run.err, serial.run.err);
	EXPECT_EQ(other.log, serial.log);
	expect_same_files(serial.levels, other.levels);
}

// No temporary and no lock is left anywhere under the levels folder.
void expect_nothing_unfinished(const std::map<std::string, std::string>& levels)
{
	for (const auto& entry : levels) {
		EXPECT_FALSE(entry.first.ends_with(".~tmp")) << entry.first;
		EXPECT_FALSE(entry.first.ends_with(".~lock")) << entry.first;
	}
}

std::string out_name(const std::vector<std::string>& options)
{
	const auto out = std::find(options.begin(), options.end(), "-out");
	return out != options.end() && out + 1 != options.end() ? *(out + 1) : "new";
}

// A stopped run leaves -out as it was, here absent, and nothing of its own: no staging folder.
void expect_stopped_in(const merge_outcome& outcome, const std::string& out, const std::string& step)
{
	EXPECT_TRUE(outcome.run.aborted || outcome.run.exit_status > 0) << outcome.run.err;
	EXPECT_FALSE(outcome.run.err.ends_with("done!\n")) << outcome.run.err;
	for (const auto& entry : outcome.levels) {
		EXPECT_FALSE(entry.first.starts_with(out + "/")) << entry.first;
		EXPECT_FALSE(entry.first.starts_with(out + ".~")) << entry.first;
	}
	const auto steps = merge_steps();
	EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const merge_step_entry& e) { return e.file_name == step; }))
		<< step << " is not a step";
	EXPECT_NE(outcome.run.err.find(xr_platform::native_path("levels/" + out) + "\" was not created"), std::string::npos)
		<< outcome.run.err;
}

class thread_count : public testing::TestWithParam<thread_case> {
protected:
	temp_folder game;
};

} // namespace

TEST_P(thread_count, one_two_eight_and_default_threads_show_the_same_run)
{
	const thread_case& c = GetParam();
	ASSERT_NO_FATAL_FAILURE(make_case_game(game.path(), c));
	const merge_outcome serial = merge_with(game.path(), c.options, "1");
	const std::string out = out_name(c.options);
	if (c.stops_in) {
		expect_stopped_in(serial, out, c.stops_in);
	} else {
		ASSERT_EQ(serial.run.exit_status, 0) << serial.run.err;
		EXPECT_TRUE(serial.run.err.ends_with("\ndone!\n")) << serial.run.err;
		EXPECT_TRUE(serial.levels.contains(out + "/level")) << out;
	}
	expect_nothing_unfinished(serial.levels);
	// The default, the machine's cores up to eight, where it is neither of the others.
	std::vector<const char*> settings = {"2", "8"};
	if (const unsigned cores = std::clamp(xr_platform::usable_cores(), 1u, 8u); cores != 2 && cores != 8)
		settings.push_back(nullptr);
	for (const char* threads : settings) {
		SCOPED_TRACE(std::string(k_threads_variable) + (threads ? std::string("=") + threads : " unset"));
		const merge_outcome other = merge_with(game.path(), c.options, threads);
		expect_same_outcome(serial, other);
		expect_nothing_unfinished(other.levels);
	}
}

INSTANTIATE_TEST_SUITE_P(cases, thread_count, testing::ValuesIn(thread_cases()),
	[](const testing::TestParamInfo<thread_case>& info) { return std::string(info.param.name); });

namespace {

// A run's text with the warning about the setting where the tool puts it, before the first step's
// lines, and the summary's count of warnings one higher.
std::string with_setting_warning(const std::string& text, const std::string& warning, const std::string& line_end)
{
	std::string warned = text;
	const std::string first_step = line_end + merge_steps().front().file_name + line_end;
	const size_t at = warned.find(first_step);
	if (at == std::string::npos)
		return "no line of the first step in:\n" + text;
	warned.insert(at + line_end.size(), warning + line_end);
	const std::string count = "  warnings          ";
	const size_t counted = warned.find(line_end + count);
	if (counted == std::string::npos)
		return "no count of warnings in:\n" + text;
	const size_t number = counted + line_end.size() + count.size();
	const size_t end = warned.find(line_end, number);
	warned.replace(number, end - number, std::to_string(std::stoul(warned.substr(number, end - number)) + 1));
	// The summary says it again first, the setting's warning being the run's first, and renumbers the rest.
	size_t at_repeat = warned.find(line_end, number) + line_end.size();
	const std::string repeat = "  warning ";
	std::string repeats = repeat + "1: " + warning.substr(std::string("warning: ").size()) + line_end;
	for (unsigned n = 1; warned.compare(at_repeat, repeat.size(), repeat) == 0; ++n) {
		const size_t colon = warned.find(':', at_repeat);
		const size_t line_end_at = warned.find(line_end, at_repeat);
		repeats += repeat + std::to_string(n + 1) + warned.substr(colon, line_end_at + line_end.size() - colon);
		warned.erase(at_repeat, line_end_at + line_end.size() - at_repeat);
	}
	warned.insert(at_repeat, repeats);
	return warned;
}

} // namespace

TEST(thread_count_setting, a_setting_that_is_no_number_of_threads_is_warned_about_and_changes_nothing_else)
{
	temp_folder game;
	const thread_case c{"", 3, 4, 4, 4, {"-x", "0.35", "-remove_fake"}};
	ASSERT_NO_FATAL_FAILURE(make_case_game(game.path(), c));
	const merge_outcome by_default = merge_with(game.path(), c.options, nullptr);
	ASSERT_EQ(by_default.run.exit_status, 0) << by_default.run.err;
	const unsigned fallback = std::clamp(xr_platform::usable_cores(), 1u, 8u);
	for (const char* setting : {"abc", "0", "65", "2x"}) {
		SCOPED_TRACE(setting);
		const merge_outcome invalid = merge_with(game.path(), c.options, setting);
		const std::string warning = std::string("warning: ") + k_threads_variable + "=" + setting +
			" is not a number of threads from 1 to 64; " + std::to_string(fallback) + " are used";
		EXPECT_EQ(invalid.run.exit_status, 0);
		EXPECT_EQ(invalid.run.out, by_default.run.out);
		EXPECT_EQ(invalid.run.err, with_setting_warning(by_default.run.err, warning, "\n"));
		EXPECT_EQ(invalid.log, with_setting_warning(by_default.log, warning, "\r\n"));
		expect_same_files(by_default.levels, invalid.levels);
	}
}

#ifndef _WIN32
namespace {

// A run with the address space limited to limit_kib, as "ulimit -v" does before the program starts.
merge_outcome merge_limited(const fs::path& game, const std::vector<std::string>& options, const char* threads,
	uint64_t limit_kib)
{
	run_setup setup;
	setup.posix_prefix = "ulimit -v " + std::to_string(limit_kib) + " && ";
	return merge_with(game, options, threads, setup);
}

bool merged_well(const merge_outcome& outcome)
{
	return outcome.run.exit_status == 0 && outcome.run.err.ends_with("\ndone!\n");
}

} // namespace

// Under an address-space limit at which one step after another merges, steps side by side merge
// too, with the same lines and files: a step that the others left short is run again alone. The
// limits are found on this machine: the least at which the serial run merges, then a stretch above
// it (where the serial run merges there: the allocator's growth makes fitting not quite monotonic).
TEST(thread_count_limits, where_the_serial_merge_fits_in_the_address_space_the_default_threads_merge_the_same)
{
#ifdef TERRASTITCH_UNDER_SANITIZER
	GTEST_SKIP() << "a sanitizer's shadow memory takes more address space than any limit the merge fits in";
#endif
	temp_folder game;
	const thread_case c{"", 51, 52, 96, 96, {"-x", "21", "-remove_fake"}};
	ASSERT_NO_FATAL_FAILURE(make_case_game(game.path(), c));
	uint64_t fails = 8 << 10, fits = 1 << 20;
	ASSERT_TRUE(merged_well(merge_limited(game.path(), c.options, "1", fits))) << "the serial merge needs over 1 GiB";
	while (fits - fails > 2048) {
		const uint64_t middle = (fails + fits) / 2;
		(merged_well(merge_limited(game.path(), c.options, "1", middle)) ? fits : fails) = middle;
	}
	const char* const settings[] = {"8", "2", nullptr};
	unsigned compared = 0;
	for (unsigned step = 1; step <= 12; ++step) {
		const uint64_t limit = fits + step * 4096;
		SCOPED_TRACE("ulimit -v " + std::to_string(limit));
		const merge_outcome serial = merge_limited(game.path(), c.options, "1", limit);
		if (!merged_well(serial))
			continue;
		++compared;
		const char* threads = settings[step % 3];
		SCOPED_TRACE(std::string(k_threads_variable) + (threads ? std::string("=") + threads : " unset"));
		const merge_outcome other = merge_limited(game.path(), c.options, threads, limit);
		EXPECT_TRUE(merged_well(other)) << other.run.err;
		expect_same_outcome(serial, other);
		expect_nothing_unfinished(other.levels);
	}
	EXPECT_GE(compared, 8u) << "the serial merge failed at most limits above the least it fits in";
}
#endif

#ifdef __linux__

// A disk that fills during the merge stops it where one step after another stops: the same file is
// named with the same reason, the same lines logged and the same files left, whatever steps ran
// beside the one that met the full disk. The disk holds the inputs and a part of the merge's output.
TEST(thread_count_limits, a_full_disk_stops_every_thread_count_in_the_same_file_with_the_same_words)
{
	temp_folder folder;
	const fs::path game = folder.path() / "disk";
	const small_disk disk(game);
	if (!disk.refusal().empty())
		GTEST_SKIP() << disk.refusal();
	const thread_case c{"", 53, 54, 32, 32, {"-x", "21"}};
	ASSERT_NO_FATAL_FAILURE(make_case_game(game, c));
	// What the tool prints is caught off the disk, where a full disk does not cut it.
	run_setup setup;
	setup.capture_name = (folder.path() / ".run").string();
	const uint64_t inputs = disk.used_kib();
	const merge_outcome roomy = merge_with(game, c.options, "1", setup);
	ASSERT_TRUE(roomy.run.exit_status == 0) << roomy.run.err;
	const uint64_t output = disk.used_kib() - inputs;
	fs::remove_all(game / "levels" / "new");
	fs::remove_all(game / "logs");
	unsigned stopped = 0;
	for (const unsigned percent : {2, 10, 25, 40, 55, 70, 80, 90, 95, 98}) {
		const uint64_t size = inputs + output * percent / 100;
		SCOPED_TRACE("a disk of " + std::to_string(size) + " KiB, " + std::to_string(percent) + "% of the output's room");
		ASSERT_TRUE(disk.resize(size));
		const merge_outcome serial = merge_with(game, c.options, "1", setup);
		if (serial.run.exit_status != 0)
			EXPECT_NE(serial.run.err.find(": No space left on device\n"), std::string::npos) << serial.run.err;
		stopped += serial.run.exit_status != 0;
		expect_nothing_unfinished(serial.levels);
		for (const char* threads : {"2", "8"}) {
			SCOPED_TRACE(std::string(k_threads_variable) + "=" + threads);
			const merge_outcome other = merge_with(game, c.options, threads, setup);
			expect_same_outcome(serial, other);
			expect_nothing_unfinished(other.levels);
		}
	}
	EXPECT_GE(stopped, 6u) << "the disks were not small enough to stop the merge";
}
#endif
