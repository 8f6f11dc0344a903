/*
 * Runs the built terrastitch tool in throwaway folders and judges it from outside, by exit status,
 * standard output, standard error and the files it leaves. The fixture builds a fresh sample game,
 * a test damages or extends it, `run_terrastitch` runs the tool there, and the results are checked
 * by exact text, by reading the written level files back, or by comparing folder snapshots taken
 * before and after. Much of the tool's wording is pinned here to the byte, so a changed message
 * needs the matching change in these tests. Table-driven tests share one game folder between their
 * rows, so each row has to undo or reset what the row before it changed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "render/xr_level_geom.h"
#include "world/xr_level_cform.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// The tool prints paths in the system's own form.
using xr_platform::native_path;

// Compared whole against standard output where the tool prints usage, and as a prefix where it
// prints help. Tabs and the blank after "parent level name" count as part of the match.
const char* k_usage =
	"Terrastitch (Sep 23 2012)\n"
	"Usage: terrastitch -parent <level_name> -child <level_name> -x <float> -y <float> -z <float>\n"
	"Common options:\n"
	" -parent <level_name>\tparent level name \n"
	" -child <level_name>\tchild level name \n"
	" -x <float>\t\t\t\tx_shift\n"
	" -y <float>\t\t\t\ty_shift\n"
	" -z <float>\t\t\t\tz shift\n"
	" -ai <ai_version>\t\toutput level.ai version\n"
	" -remove_fake\t\t\tremove fake colliders\n";

// Expected at the very start of standard error, also for help and version requests, which exit 0.
// It ends in an empty line, while `--version` prints the same first line on standard output with a
// single line end.
const char* k_banner = "Terrastitch beta7 (Sep 23 2012)\n\n";

// Reads a written geometry file back through the project's own reader, so that tests compare
// buffers and vertices rather than raw bytes.
xr_level_geom load_geom(const fs::path& path)
{
	// Held in a named local because the reader is given a pointer into this storage, which has to
	// live through `load`.
	std::string bytes = read_whole_file(path);
	xr_reader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
	xr_level_geom geom;
	geom.load(r);
	return geom;
}

// Files taken away for one case of a table and put back after it.
class removed_files {
public:
	// Each file is read into memory before it is removed, which is what the destructor writes
	// back. An empty list does nothing, so table rows that remove no file can use the same code
	// path.
	explicit removed_files(const std::vector<fs::path>& files)
	{
		for (const fs::path& file : files) {
			kept_.emplace_back(file, read_whole_file(file));
			fs::remove(file);
		}
	}
	// Runs at the end of the scope, and also when a failed `ASSERT_` returns early from the test.
	// Declared inside a loop body, it gives the next row a complete sample again.
	~removed_files()
	{
		for (const auto& [file, bytes] : kept_)
			write_text_file(file, bytes);
	}

private:
	// Path and full contents of each file taken away.
	std::vector<std::pair<fs::path, std::string>> kept_;
};

// A sample game with levels "p" and "c".
class driver_test : public testing::Test {
protected:
	// GoogleTest creates a new fixture object for each test, so every test gets its own game
	// folder and may delete or damage files in it without affecting another test.
	void SetUp() override { make_sample_game(game.path(), {"p", "c"}); }
	// Only builds a path and creates nothing, so it serves for output folders that do not exist
	// yet as well as for the two sample levels.
	fs::path level(const char* name) const { return game.path() / "levels" / name; }

	temp_folder game;
};

} // namespace

// An empty folder is enough here: with no arguments the tool prints its usage without complaining
// about a missing description file.
TEST(driver, no_arguments_print_usage_and_banner)
{
	temp_folder folder;
	tool_run run = run_terrastitch(folder.path(), {});
	EXPECT_EQ(run.exit_status, 1);
	EXPECT_EQ(run.out, k_usage);
	EXPECT_EQ(run.err, k_banner);
}

TEST(driver, bad_command_lines_print_usage)
{
	struct bad_line {
		// Each row has at least one argument, which the trace message relies on when it takes
		// `front()` and `back()`.
		std::vector<std::string> args;
		// The warning that says what was wrong; none where an option is only missing.
		std::string warning;
	};
	// The tail of the message for an unknown option with no near match. "-Parent" and "--parent"
	// get a suggestion instead of this list, while "-par" gets the list.
	const std::string options =
		"; the options are -parent -child -x -y -z -out -ai -remove_fake -quiet -strict -plan -dry, -h, --help, --version";
	// A value is taken as it stands, even when it looks like an option. In {"-parent", "-child",
	// "c"} the parent's name becomes "-child", "c" is left over as a stray word and no child is
	// named, so the warning is about "c" and usage follows.
	const std::vector<bad_line> cases = {
		{{"-parent"}, "-parent needs a value after it"},
		{{"-child", "c"}, ""},
		{{"-parent", "p"}, ""},
		{{"-parent", "p", "-child"}, "-child needs a value after it"},
		{{"-Parent", "p", "-child", "c"},
			"unknown option \"-Parent\" (did you mean -parent? names are case-sensitive, with one dash)"},
		{{"--parent", "p", "-child", "c"},
			"unknown option \"--parent\" (did you mean -parent? names are case-sensitive, with one dash)"},
		{{"-par", "p", "-child", "c"}, "unknown option \"-par\"" + options},
		{{"-parent", "-child", "c"}, "ignoring \"c\": it is neither an option nor an option's value"},
		{{"-parent", "p", "-child", "c", "-x"}, "-x needs a value after it"},
	};
	temp_folder folder;
	for (const bad_line& c : cases) {
		SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
		tool_run run = run_terrastitch(folder.path(), c.args);
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(run.out, k_usage);
		// Compared whole, so a row with no warning also proves that nothing but the banner was
		// printed.
		EXPECT_EQ(run.err, std::string(k_banner) + (c.warning.empty() ? "" : "warning: " + c.warning + "\n"));
	}
}

TEST(driver, help_and_version_print_on_standard_output_and_exit_0)
{
	// The usage as it always was, then every other option, the units, the -ai values and the exit
	// statuses.
	const std::vector<std::string> help_tells = {" -out <level_name>\t", " -quiet\t", " -strict\t", " -h, --help\t",
		"in the game's units (metres)", "-ai takes the versions 8 to 10 (default 8)", "Exit status: 0 merged; 1 refused",
		"2 the system refused", "130 or 143 interrupted", "see README.md.\n"};
	// The last line names both levels as a real merge would. Help still wins: the run exits 0 in a
	// folder that holds no game.
	const std::vector<std::string> help_args[] = {{"-h"}, {"--help"}, {"-parent", "p", "-child", "c", "--help"}};
	temp_folder folder;
	for (const auto& args : help_args) {
		SCOPED_TRACE(args.back());
		tool_run run = run_terrastitch(folder.path(), args);
		EXPECT_EQ(run.exit_status, 0);
		// Only the start has to equal the usage text; the further options and notes follow it and
		// are looked for one by one below.
		EXPECT_EQ(run.out.substr(0, std::string(k_usage).size()), k_usage);
		for (const std::string& told : help_tells)
			EXPECT_NE(run.out.find(told), std::string::npos) << told;
		EXPECT_EQ(run.err, k_banner);
	}
	tool_run version = run_terrastitch(folder.path(), {"--version"});
	EXPECT_EQ(version.exit_status, 0);
	EXPECT_EQ(version.out, "Terrastitch beta7 (Sep 23 2012)\n");
	EXPECT_EQ(version.err, k_banner);
}

TEST(driver, missing_description_file_stops)
{
	temp_folder folder;
	// The folder is empty, so the description file cannot be found. The expected message uses the
	// canonical path because the temporary folder may be reached through a symbolic link, and then
	// the plain path would not match the one printed.
	tool_run run = run_terrastitch(folder.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(run.exit_status, 1);
	// Run from the wrong folder, the tool says where it looked and where to run it from.
	EXPECT_EQ(run.err, std::string(k_banner) + "no fsterrastitch.ltx in the current folder \"" +
		fs::canonical(folder.path()).string() +
		"\": run the tool from the game's root folder, the one that holds it\ncan't initialize file system\n");
	EXPECT_EQ(run.out, "");
}

TEST_F(driver_test, refuses_out_names_that_would_wipe_inputs)
{
	// The two inputs, one of them also in the other letter case, and names that are empty, point
	// to a folder itself or its parent, or contain a separator or a colon. Joined to the levels
	// folder, "." and "" name that folder itself and ".." names the game's root, so wiping any of
	// these would destroy far more than an output level.
	const std::vector<std::string> names = {"p", "P", "c", "..", ".", "", "a/b", "a\\b", "x:y", "../p"};
	// A file with known text inside an input level, read back after each refusal to show that the
	// level was not emptied.
	write_text_file(level("p") / "keep.txt", "parent data");
	for (const std::string& name : names) {
		SCOPED_TRACE("-out '" + name + "'");
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-out", name});
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_NE(run.err.find("refusing -out \"" + name + "\": "), std::string::npos) << run.err;
		// "merging" is the progress line that marks the start of the merge, so its absence shows
		// the refusal came before it.
		EXPECT_EQ(run.err.find("merging"), std::string::npos);
		EXPECT_EQ(read_whole_file(level("p") / "keep.txt"), "parent data");
		EXPECT_TRUE(fs::exists(level("p") / "level.geom"));
		EXPECT_TRUE(fs::exists(level("c") / "level.geom"));
	}
	EXPECT_TRUE(fs::exists(game.path() / "levels"));
}

TEST_F(driver_test, refuses_ai_version_it_cannot_write_before_writing)
{
	// Covers both sides of the accepted range 8 to 10, a negative number and a word.
	for (const char* version : {"6", "7", "11", "-1", "x"}) {
		SCOPED_TRACE(version);
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-ai", version});
		EXPECT_EQ(run.exit_status, 1);
		// The message quotes the parsed number, not the word typed: "x" parses to 0, so the
		// expected line begins "refusing -ai 0".
		EXPECT_EQ(last_line(run.err), "refusing -ai " + std::to_string(std::atoi(version)) +
			": level.ai versions 8 to 10 can be written");
		// With no `-out` given the output level is "new". A refused run must not even create that
		// folder.
		EXPECT_FALSE(fs::exists(level("new")));
	}
	// The upper end of the range is accepted, which shows the refusals above are not simply
	// refusing the option.
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-ai", "10"});
	EXPECT_EQ(run.exit_status, 0) << run.err;
}

TEST_F(driver_test, merges_geometry_and_logs_the_run)
{
	// What an earlier merge with more lightmaps and an interrupted write leaves.
	const char* const stale_files[] = {"lmap#9_1.dds", "level.ai.~tmp", "terrain/old.thm", "meshes/brkbl#40.ogf"};
	// These files sit in the output folder before the run. The checks further down require them to
	// be gone, so the merge has to replace the folder and not write over it.
	for (const char* stale : stale_files)
		write_text_file(level("new") / stale, "from an earlier run");
	// "word" is a stray argument that must not disturb the options after it, and "-3" must be
	// taken as a value although it begins with a dash. `-y` is left out, so the expected shift is
	// (12.5, 0, -3).
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "12.5", "word", "-z", "-3"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(last_line(run.err), "done!");
	// The lines are matched as one run of text, which also fixes their order and that nothing
	// comes between them.
	EXPECT_NE(run.err.find("log started (console and terrastitch.log)\nmerging\nlevel.geom\n...reading parent\n"),
		std::string::npos) << run.err;
	EXPECT_NE(run.err.find("\nreplacing the previous level in \"" + native_path("levels/new") + "\"\n"),
		std::string::npos) << run.err;
	// The merge is built in a staging folder beside the output, which must not remain after
	// success. The same holds for the lock file checked below.
	EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~merging"));
	for (const char* stale : stale_files)
		EXPECT_FALSE(fs::exists(level("new") / stale)) << stale;
	EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~lock"));

	xr_level_geom parent = load_geom(level("p") / "level.geom");
	xr_level_geom child = load_geom(level("c") / "level.geom");
	xr_level_geom merged = load_geom(level("new") / "level.geom");
	// Together with the indexing in the loop below, this fixes the layout: the parent's buffers
	// come first and the child's follow, with none dropped or joined.
	EXPECT_EQ(merged.vbufs.size(), parent.vbufs.size() + child.vbufs.size());
	EXPECT_EQ(merged.ibufs.size(), parent.ibufs.size() + child.ibufs.size());
	EXPECT_EQ(merged.swibufs.size(), parent.swibufs.size() + child.swibufs.size());
	// Every child vertex is moved by the shift, but for those of tree visuals, which stay.
	size_t moved = 0;
	for (size_t b = 0; b < child.vbufs.size(); ++b) {
		const xr_vbuf& before = child.vbufs[b]->decoded();
		// Child buffer b lands right after the parent's buffers. With 3 parent buffers, child
		// buffer 1 is found at index 4.
		const xr_vbuf& after = merged.vbufs[parent.vbufs.size() + b]->decoded();
		// A buffer without positions has a null `points`, and the condition then ends the loop
		// before any vertex is looked at.
		for (size_t v = 0; before.points && v < before.size(); ++v) {
			// The sum is formed in float, as the comparison below is exact. Doing it in double and
			// rounding later could differ in the last bit.
			vec3f shifted{before.points[v].x + 12.5f, before.points[v].y, before.points[v].z - 3.0f};
			bool is_moved = after.points[v] == shifted;
			// A vertex may be shifted or untouched, but nothing else. The test does not know which
			// buffers belong to tree visuals, so it accepts either here.
			EXPECT_TRUE(is_moved || after.points[v] == before.points[v]) << "buffer " << b << " vertex " << v;
			moved += is_moved;
		}
	}
	// Needed because the check above accepts an unmoved vertex: a merge that ignored the shift
	// altogether would otherwise pass.
	EXPECT_GT(moved, 0u);

	std::string log = read_whole_file(game.path() / "logs" / "terrastitch.log");
	// `rfind` with position 0 tests for a prefix. The log starts without the banner and ends its
	// lines with carriage return and line feed, unlike the console.
	EXPECT_EQ(log.rfind("log started (console and terrastitch.log)\r\nmerging\r\n", 0), 0u);
	EXPECT_NE(log.find("done!\r\n"), std::string::npos);
}

TEST_F(driver_test, shift_that_is_not_a_number_is_zero)
{
	// "east" holds no number, so it counts as 0 and the merge still runs to the end.
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "east", "-remove_fake", "-out", "m"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	xr_level_geom child = load_geom(level("c") / "level.geom");
	xr_level_geom merged = load_geom(level("m") / "level.geom");
	// The child's buffers come last in the merged file, so the two sizes give their first index
	// without loading the parent: 5 merged and 2 child buffers put it at 3.
	size_t first_child = merged.vbufs.size() - child.vbufs.size();
	for (size_t b = 0; b < child.vbufs.size(); ++b)
		for (size_t v = 0; child.vbufs[b]->decoded().points && v < child.vbufs[b]->size(); ++v)
			EXPECT_EQ(merged.vbufs[first_child + b]->decoded().points[v], child.vbufs[b]->decoded().points[v]);
}

// A shift that is no finite float, or one whose moved positions would overflow, is refused before
// anything is written; the largest shift taken still merges.
TEST_F(driver_test, shifts_that_are_not_finite_or_too_large_are_refused_before_anything_is_written)
{
	// One snapshot is taken before all the refused runs and compared after them. With 11 words for
	// each of three options it covers 33 runs.
	const auto before = snapshot(game.path() / "levels");
	// 1e39 looks like an ordinary number but lies above the largest float, about 3.4e38, so it
	// belongs with the infinities.
	const char* const not_finite[] = {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39"};
	// These fit in a float and are refused by the range rule instead. 1.0001e30 sits just above
	// the limit of 1e30, and 3.4e38 is close to the largest float.
	const char* const too_large[] = {"3.4e38", "-1e31", "1.0001e30"};
	for (const char* option : {"-x", "-y", "-z"}) {
		// The message has to quote the word as it was typed, not the value it was read as, so
		// "NaN" and "nan" each come back in their own spelling.
		auto refused = [&](const char* word, const std::string& reason) {
			SCOPED_TRACE(std::string(option) + " " + word);
			tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", option, word, "-out", "m"});
			EXPECT_EQ(run.exit_status, 1);
			EXPECT_EQ(last_line(run.err), std::string("refusing ") + option + " \"" + word + "\": " + reason);
			EXPECT_EQ(run.err.find("merging"), std::string::npos) << run.err;
		};
		for (const char* word : not_finite)
			refused(word, "a shift must be a finite number");
		for (const char* word : too_large)
			refused(word, "a shift must lie between -1e+30 and 1e+30, or moved positions would overflow");
	}
	EXPECT_TRUE(snapshot(game.path() / "levels") == before) << "the levels folder was touched";
	// Only the option that counts is looked at: the first of two.
	tool_run first = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "nan", "-x", "0", "-out", "m"});
	// Here the first `-x` is "nan", so the run is refused although a good value follows. In the
	// next run 0 comes first, and the infinite second value does no harm.
	EXPECT_EQ(first.exit_status, 1);
	tool_run second = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-z", "0", "-z", "inf",
		"-remove_fake", "-out", "m"});
	EXPECT_EQ(second.exit_status, 0) << second.err;
}

// Text files as editors may leave them: the description and the parent's level.ltx starting with a
// byte-order mark, the map texture's name a megabyte long; the name reaches the merged level.ltx whole.
TEST_F(driver_test, text_files_with_a_byte_order_mark_and_a_long_value_merge)
{
	// The three bytes of the UTF-8 byte-order mark.
	const std::string mark = "\xEF\xBB\xBF";
	const fs::path description = game.path() / "fsterrastitch.ltx";
	// The rest of the description is kept as it was, so the mark is the only difference from a
	// file that is known to work.
	write_text_file(description, mark + read_whole_file(description));
	// 1 << 20 is 1048576 characters, far beyond what a fixed line buffer would hold.
	const std::string texture(1 << 20, 't');
	// The mark stands directly before the section's bracket, so the reader has to skip it for the
	// section and its texture to be found.
	write_text_file(level("p") / "level.ltx", mark + "[level_map]\ntexture = " + texture + "\n");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-out", "m"});
	// The error text is cut to 4000 characters so that a failure does not print a megabyte-long
	// name.
	ASSERT_EQ(run.exit_status, 0) << run.err.substr(0, 4000);
	const std::string merged = read_whole_file(level("m") / "level.ltx");
	// The line end after the value matters: a name cut short anywhere would fail to match. The
	// padding pins the layout of the written key as well.
	EXPECT_NE(merged.find("\n         texture                            = " + texture + "\n"), std::string::npos);
}

// Names whose lock, staging folder or renamed textures would pass the longest entry name are
// refused before anything is written; the longest names taken merge.
TEST_F(driver_test, names_too_long_for_what_is_named_after_them_are_refused_before_anything_is_written)
{
	// The longest texture name, "build_details_<level>_nm.dds", adds 13 + 1 + 7 = 21 bytes. 234 +
	// 21 gives exactly 255, the longest entry name, and 235 + 21 gives 256.
	const std::string longest_level(234, 'c'), too_long_level(235, 'c');
	for (const std::string& name : {longest_level, too_long_level})
		fs::copy(level("c"), level(name.c_str()), fs::copy_options::recursive);
	// A parent whose name is also 235 bytes long, with "p" as first letter so that it differs from
	// the long child. `level` is used just to reach the levels folder.
	fs::copy(level("p"), level(too_long_level.c_str()).parent_path() / ("p" + too_long_level.substr(1)),
		fs::copy_options::recursive);
	// Taken after the long-named copies are made, so they count as part of the state that has to
	// stay the same.
	const auto before = snapshot(game.path() / "levels");
	// ".~merging" has 9 bytes, so 246 + 9 = 255 just fits and 247 + 9 = 256 does not. The lock's
	// ending is shorter and needs no limit of its own.
	const std::string out_limit = "an -out name may have at most 246 bytes";
	const std::string level_limit = "bytes; the merge renames the level's textures \"<texture>_<level>_nm.dds\", up to 21 "
		"bytes longer than the name, and an entry name holds at most 255 bytes: a level name may have at most 234 bytes";
	struct refusal {
		std::vector<std::string> args;
		// Looked for inside the last line of standard error, so it may be just a part of the
		// message, as in the row with 255 letters.
		std::string says;
	};
	const refusal refusals[] = {
		{{"-parent", "p", "-child", "c", "-out", std::string(247, 'o')},
			"refusing -out \"" + std::string(247, 'o') + "\": the name has 247 bytes; with \".~merging\" added, the "
			"entry beside it would pass the longest entry name of 255 bytes: " + out_limit},
		{{"-parent", "p", "-child", "c", "-out", std::string(255, 'o')}, out_limit},
		{{"-parent", "p", "-child", too_long_level, "-out", "m"},
			"child level \"" + too_long_level + "\": the name has 235 " + level_limit},
		{{"-parent", "p" + too_long_level.substr(1), "-child", "c", "-out", "m"},
			"parent level \"p" + too_long_level.substr(1) + "\": the name has 235 " + level_limit},
	};
	for (const refusal& r : refusals) {
		SCOPED_TRACE(r.says);
		tool_run run = run_terrastitch(game.path(), r.args);
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_NE(last_line(run.err).find(r.says), std::string::npos) << run.err;
		// Searched as a whole line because the refusal itself mentions ".~merging"; a search for
		// the bare word would find that and fail.
		EXPECT_EQ(run.err.find("\nmerging\n"), std::string::npos) << run.err;
	}
	EXPECT_TRUE(snapshot(game.path() / "levels") == before) << "the levels folder was touched";

	const std::string longest_out(246, 'o');
	// Each limit is tried alone: the longest level name with a short output name, then a short
	// level name with the longest output name.
	for (const auto& [child, out] : {std::pair{longest_level, std::string("m")}, std::pair{std::string("c"), longest_out}}) {
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", child, "-out", out});
		EXPECT_EQ(run.exit_status, 0) << run.err;
	}
	// The child's textures carry its long name in the output. Here that makes 14 + 234 + 4 = 252
	// bytes, which still fits in an entry name.
	EXPECT_TRUE(fs::exists(level("m") / ("build_details_" + longest_level + ".dds")));
	EXPECT_TRUE(fs::exists(level("m") / ("level_lods_" + longest_level + "_nm.dds")));
	EXPECT_TRUE(fs::exists(level(longest_out.c_str()) / "level.geom"));
}

// What is missing is named before the message the run stops with, and the stop comes before the
// output folder (here holding an earlier merge) is wiped or anything is written.
TEST_F(driver_test, missing_inputs_are_named_and_stop_before_anything_is_touched)
{
	struct missing_case {
		const char* what;
		std::vector<std::string> args;
		// Removed for this row only and put back at the end of the pass.
		std::vector<fs::path> removed;
		int exit_status; // -1: aborted
		std::string lines; // the end of standard error
	};
	const std::vector<std::string> both = {"-parent", "p", "-child", "c"};
	// The missing files are listed in the order the merge reads them: `level.geom`, `level`,
	// `level.cform`, `level.ltx`, with the parent before the child for each. The first entry of
	// that order decides the final message and the way the run ends: a missing `level.geom` exits
	// with 1, the others abort. Two rows remove files in another order than they expect them
	// reported, which shows the report does not depend on how they were deleted.
	const std::vector<missing_case> cases = {
		{"misspelt parent", {"-parent", "pp", "-child", "c"}, {}, 1,
			"parent level \"pp\": no level folder " + native_path("levels/pp") + "; the closest level folders: \"p\"\ncan't find geometry buffers!\n"},
		{"misspelt child", {"-parent", "p", "-child", "cc"}, {}, 1,
			"child level \"cc\": no level folder " + native_path("levels/cc") + "; the closest level folders: \"c\"\ncan't find geometry buffers!\n"},
		{"an option where the child's name should be", {"-parent", "p", "-child", "-x", "42"}, {}, 1,
			"child level \"-x\": no level folder " + native_path("levels/-x") +
				"; it begins with '-', so the value of -child looks missing (-child <level_name>)\n"
				"can't find geometry buffers!\n"},
		{"child without level.geom", both, {level("c") / "level.geom"}, 1,
			"child level \"c\": no level.geom (tried " + native_path("levels/c/level.geom") + ")\ncan't find geometry buffers!\n"},
		{"parent without level.geom", both, {level("p") / "level.geom"}, 1,
			"parent level \"p\": no level.geom (tried " + native_path("levels/p/level.geom") + ")\ncan't find geometry buffers!\n"},
		{"parent without level", both, {level("p") / "level"}, -1,
			"parent level \"p\": no level (tried " + native_path("levels/p/level") + ")\ncan't load level for parent location\n"},
		{"child without level.cform", both, {level("c") / "level.cform"}, -1,
			"child level \"c\": no level.cform (tried " + native_path("levels/c/level.cform") + ")\n"
			"can't load level.cform for child location\n"},
		{"both without level.cform, the parent named first", both,
			{level("p") / "level.cform", level("c") / "level.cform"}, -1,
			"parent level \"p\": no level.cform (tried " + native_path("levels/p/level.cform") + ")\n"
			"child level \"c\": no level.cform (tried " + native_path("levels/c/level.cform") + ")\n"
			"can't load level.cform for parent location\n"},
		{"every required file missing, named in reading order", both,
			{level("p") / "level.cform", level("p") / "level.ltx", level("p") / "level", level("p") / "level.geom"}, 1,
			"parent level \"p\": no level.geom (tried " + native_path("levels/p/level.geom") + ")\n"
			"parent level \"p\": no level (tried " + native_path("levels/p/level") + ")\n"
			"parent level \"p\": no level.cform (tried " + native_path("levels/p/level.cform") + ")\n"
			"parent level \"p\": no level.ltx (tried " + native_path("levels/p/level.ltx") + ")\n"
			"can't find geometry buffers!\n"},
		{"the steps' files missing, the first step's decides", both,
			{level("c") / "level.cform", level("p") / "level.ltx", level("c") / "level"}, -1,
			"child level \"c\": no level (tried " + native_path("levels/c/level") + ")\n"
			"child level \"c\": no level.cform (tried " + native_path("levels/c/level.cform") + ")\n"
			"parent level \"p\": no level.ltx (tried " + native_path("levels/p/level.ltx") + ")\n"
			"can't load level for child location\n"},
		{"parent without level.ltx", both, {level("p") / "level.ltx"}, -1,
			"parent level \"p\": no level.ltx (tried " + native_path("levels/p/level.ltx") + ")\ncan't load level.ltx for parent location\n"},
		{"-remove_fake without gamemtl.xr", {"-parent", "p", "-child", "c", "-remove_fake"},
			{game.path() / "data" / "gamemtl.xr"}, -1,
			"game data: no gamemtl.xr for -remove_fake (tried " + native_path("data/gamemtl.xr") + ")\ncan't load gamemtl.xr\n"},
	};
	// Guards the last row: had the sample no such file, taking it away would prove nothing.
	ASSERT_TRUE(fs::exists(game.path() / "data" / "gamemtl.xr"));
	for (const missing_case& c : cases) {
		SCOPED_TRACE(c.what);
		// Has to be a named object. A temporary would put the files back at the end of this
		// statement, before the tool runs.
		const removed_files kept(c.removed);
		// Written anew for each row, so the checks at the end compare against a known folder with
		// a single file.
		write_text_file(level("new") / "level", "an earlier merge");

		tool_run run = run_terrastitch(game.path(), c.args);
		EXPECT_EQ(run.exit_status, c.exit_status);
		EXPECT_EQ(run.aborted, c.exit_status == -1);
		std::string err = run.err;
		// An aborted run may leave a line holding "Aborted" after the tool's own output. The text
		// is cut at the start of that line: in "x\nAborted" the word is at 2, the line end before
		// it at 1, so 2 characters, "x\n", remain.
		if (size_t aborted = err.find("Aborted"); run.aborted && aborted != std::string::npos)
			err.resize(err.rfind('\n', aborted - 1) + 1);
		// Stops here if the output is shorter than expected. Otherwise the unsigned subtraction
		// below would wrap and `substr` would throw.
		ASSERT_GE(err.size(), c.lines.size()) << err;
		EXPECT_EQ(err.substr(err.size() - c.lines.size()), c.lines) << err;
		EXPECT_EQ(err.find("merging"), std::string::npos);
		EXPECT_EQ(read_whole_file(level("new") / "level"), "an earlier merge");
		// Counts the entries: one means that nothing was added beside the earlier file.
		EXPECT_EQ(std::distance(fs::directory_iterator(level("new")), fs::directory_iterator()), 1);
	}
}

// A navigation file that only one of two levels with navigation files has would leave the merged
// cross table or graph out of step with the merged map; a level without any of them does not.
TEST_F(driver_test, navigation_files_out_of_step_are_refused_before_writing)
{
	struct trio_case {
		const char* what;
		std::vector<fs::path> removed;
		// The messages in the order expected, without their common prefix and the line end, which
		// the loop adds.
		std::vector<std::string> refusals; // empty: the merge runs
	};
	const std::string prefix = "refusing to merge the navigation files: ";
	// Each file is judged against the others of the same level. A level with `level.ai` alone
	// breaks two rules at once and gets two refusals in a single run, while a level with none of
	// the three is accepted on either side.
	const std::vector<trio_case> cases = {
		{"child without level.ai", {level("c") / "level.ai"},
			{"the child has level.gct but no level.ai (tried " + native_path("levels/c/level.ai") + "); the merged level.gct would "
			 "refer to the child's AI nodes, which the merged level.ai would not hold"}},
		{"parent without level.gct", {level("p") / "level.gct"},
			{"the parent has level.ai but no level.gct (tried " + native_path("levels/p/level.gct") + "); the merged level.gct would have "
			 "entries for the child's nodes only, while the merged level.ai holds both levels'"}},
		{"child without level.graph", {level("c") / "level.graph"},
			{"the child has level.gct but no level.graph (tried " + native_path("levels/c/level.graph") + "); the merged level.gct would "
			 "refer to the child's graph vertices, which the merged level.graph would not hold"}},
		{"parent with level.ai alone", {level("p") / "level.gct", level("p") / "level.graph"},
			{"the parent has level.ai but no level.gct (tried " + native_path("levels/p/level.gct") + "); the merged level.gct would have "
			 "entries for the child's nodes only, while the merged level.ai holds both levels'",
				"the parent has level.ai but no level.graph (tried " + native_path("levels/p/level.graph") + "); the merged level.graph "
				"would cover the child's part of the merged level.ai only"}},
		{"child without any", {level("c") / "level.ai", level("c") / "level.gct", level("c") / "level.graph"}, {}},
		{"parent without any", {level("p") / "level.ai", level("p") / "level.gct", level("p") / "level.graph"}, {}},
	};
	for (const trio_case& c : cases) {
		SCOPED_TRACE(c.what);
		const removed_files kept(c.removed);
		// A row that is accepted leaves a merged level behind, while a refused row checks that the
		// folder does not exist. Clearing it here keeps the rows independent of their order.
		fs::remove_all(level("new"));

		// 21 is 30 whole cells of the sample's 0.7 navigation grid.
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "21"});
		if (c.refusals.empty()) {
			EXPECT_EQ(run.exit_status, 0) << run.err;
			EXPECT_EQ(last_line(run.err), "done!");
		} else {
			EXPECT_EQ(run.exit_status, 1);
			std::string lines;
			for (const std::string& refusal : c.refusals)
				lines += prefix + refusal + "\n";
			// The `min` keeps the start from wrapping when the output is shorter than the expected
			// lines; the comparison then simply fails and prints what was there.
			EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), lines.size())), lines) << run.err;
			EXPECT_FALSE(fs::exists(level("new")));
		}
	}
}

TEST_F(driver_test, child_without_geomx_gets_parents_copy)
{
	fs::remove(level("c") / "level.geomx");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	// Compared as raw bytes: without a file from the child there is nothing to merge, and the
	// parent's is taken unchanged, not read and written again.
	EXPECT_EQ(read_whole_file(level("new") / "level.geomx"), read_whole_file(level("p") / "level.geomx"));
}

TEST_F(driver_test, parent_without_geomx_writes_childs_with_tree_vertices_in_place)
{
	fs::remove(level("p") / "level.geomx");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "5"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	xr_level_geom child = load_geom(level("c") / "level.geomx");
	xr_level_geom merged = load_geom(level("new") / "level.geomx");
	// Only the child has this file, so the output holds its buffers alone and index b means the
	// same buffer in both. No offset is needed, unlike in the merged `level.geom`.
	ASSERT_EQ(merged.vbufs.size(), child.vbufs.size());
	size_t moved = 0, kept = 0;
	for (size_t b = 0; b < child.vbufs.size(); ++b) {
		if (!child.vbufs[b]->decoded().points)
			continue;
		for (size_t v = 0; v < child.vbufs[b]->size(); ++v) {
			// Looking at x is enough, since the run shifts along x only.
			float before = child.vbufs[b]->decoded().points[v].x, after = merged.vbufs[b]->decoded().points[v].x;
			moved += after == before + 5.0f;
			kept += after == before;
		}
	}
	// Both counts have to be above zero: the first shows the shift was applied, the next that it
	// was held back for some vertices.
	EXPECT_GT(moved, 0u);
	EXPECT_GT(kept, 0u) << "the sample's tree visuals keep their fast-path vertices";
}


TEST_F(driver_test, remove_fake_drops_faces_of_fake_materials)
{
	// Reads the collision file through the project's own reader and counts its faces, so the runs
	// can be compared without knowing which faces are fake.
	auto faces_of = [](const fs::path& path) {
		std::string bytes = read_whole_file(path);
		xr_reader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
		xr_level_cform cform;
		cform.load(r);
		return cform.faces.size();
	};
	// The same merge without `-remove_fake` is the reference the second run is measured against.
	ASSERT_EQ(run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-out", "all"}).exit_status, 0);
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-remove_fake", "-out", "real"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	size_t all = faces_of(level("all") / "level.cform");
	// Without the option no face is lost or added, so the smaller number below can only come from
	// removing fake ones.
	EXPECT_EQ(all, faces_of(level("p") / "level.cform") + faces_of(level("c") / "level.cform"));
	EXPECT_LT(faces_of(level("real") / "level.cform"), all);
	EXPECT_NE(read_whole_file(level("real") / "level.ltx").find("[level_map]"), std::string::npos);
}

TEST_F(driver_test, complete_levels_merge_every_file)
{
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14", "-remove_fake"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	// Checks that the files exist, not what they hold. The last names cover the kinds copied
	// beside the level files: a lightmap, textures that carry the name of their level, and a mesh.
	for (const char* name : {"level", "level.geom", "level.geomx", "level.cform", "level.ltx", "build.lights", "level.ai",
			 "level.gct", "level.graph", "level.game", "level.details", "level.env_mod", "level.fog_vol", "level.hom",
			 "level.som", "level.ps_static", "level.snd_static", "level.snd_env", "level.spawn", "level.wallmarks",
			 "lmap#1_1.dds", "level_lods_p.dds", "build_details_c.dds", "meshes/brkbl#0.ogf"})
		EXPECT_TRUE(fs::exists(level("new") / name)) << name;
}

TEST_F(driver_test, out_folder_holding_a_designers_files_is_refused_and_left_untouched)
{
	// A trailing slash stands for an empty folder and is printed by the tool in the same way. In
	// the last set "terrain" is a folder that merges write themselves, so the tool has to look
	// inside it and name just the foreign file.
	const std::vector<std::vector<std::string>> foreign_sets = {
		{"notes.txt"},
		{"wip/"},
		{"terrain/readme.txt", "wip/sketch.txt"},
	};
	for (const auto& foreign : foreign_sets) {
		SCOPED_TRACE(foreign.front());
		fs::remove_all(level("new"));
		// Beside what an earlier merge left.
		write_text_file(level("new") / "level.ai", "an earlier merge");
		// This file and `level.ai` are what a merge could have left. They have to stay out of the
		// list in the message.
		write_text_file(level("new") / "terrain" / "terrain_sample1.dds", "an earlier merge");
		std::string listed;
		for (const std::string& entry : foreign) {
			if (entry.back() == '/')
				fs::create_directories(level("new") / entry);
			else
				write_text_file(level("new") / entry, "the designer's");
			// Joins the names as the message does: the last set gives "terrain/readme.txt,
			// wip/sketch.txt".
			listed += (listed.empty() ? "" : ", ") + entry;
		}
		const auto before = snapshot(level("new"));
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(last_line(run.err), "refusing -out \"new\": \"" + native_path("levels/new") +
			"\" holds what no merge writes (" + listed + "); move it away or choose another -out");
		EXPECT_EQ(run.err.find("merging"), std::string::npos);
		EXPECT_TRUE(snapshot(level("new")) == before) << "the folder was touched";
		// A refused run has to give its lock up again, or the lock would be left lying beside the
		// folder.
		EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~lock"));
	}
}

TEST_F(driver_test, second_run_into_an_out_folder_in_use_stops_and_a_lock_no_process_holds_is_taken_over)
{
	write_text_file(level("new") / "level.ai", "the first run's");
	const fs::path lock = game.path() / "levels" / "new.~lock";
	// A merge still running holds the lock through the system; here this test plays that run.
	bool held_elsewhere = false;
	// Gives a file handle, negative on failure. The lock belongs to the handle, so it must stay
	// open until the second run has been refused.
	const int held = xr_platform::lock_file(lock.string(), held_elsewhere);
	ASSERT_GE(held, 0);
	const std::string running = std::to_string(xr_platform::current_process_id()) + "\n";
	// The file's old content is cut away before the process id is written, because the refusal
	// quotes that id.
	ASSERT_TRUE(xr_platform::cut_file(held, 0) && xr_platform::write_all(held, running.data(), running.size()));
	tool_run second = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
	EXPECT_EQ(second.exit_status, 1);
	EXPECT_EQ(last_line(second.err), "refusing -out \"new\": another merge (process " +
		running.substr(0, running.size() - 1) + ") is writing it and holds the lock \"" +
		native_path("levels/new.~lock") + "\"; wait for it to end");
	EXPECT_EQ(read_whole_file(level("new") / "level.ai"), "the first run's");
	EXPECT_FALSE(fs::exists(game.path() / "levels" / "new.~merging"));
	// Ends the part played by the first run. From here on no process holds the lock, whatever the
	// file says.
	xr_platform::close_file(held);

	// What a killed run leaves, an empty file, or an id of a process that runs but holds nothing
	// (this test's own): no process holds the lock, so each is taken over.
	const std::vector<std::pair<std::string, std::string>> left = {
		{"999999999\n", "it names process 999999999"},
		{"", "it names no process"},
		{running, "it names process " + running.substr(0, running.size() - 1)},
	};
	for (const auto& [text, named] : left) {
		SCOPED_TRACE(text);
		write_text_file(lock, text);
		tool_run after = run_terrastitch(game.path(), {"-parent", "p", "-child", "c"});
		EXPECT_EQ(after.exit_status, 0) << after.err;
		EXPECT_NE(after.err.find("taking over the lock \"" + native_path("levels/new.~lock") +
			"\", which no running merge holds (" + named + ")\n"), std::string::npos) << after.err;
		EXPECT_EQ(last_line(after.err), "done!");
		// The run that took the lock over also removes it at its end, so the next row starts by
		// writing the file afresh.
		EXPECT_FALSE(fs::exists(lock));
	}
}

namespace {

// The lines of a run's standard error: the warnings apart, the summary apart, the rest in order.
struct run_lines {
	// Includes the banner at the start and the closing "done!".
	std::vector<std::string> progress;
	// Kept with their "warning: " prefix, in the order they were printed.
	std::vector<std::string> warnings;
	// Begins with the heading line "summary" itself.
	std::vector<std::string> summary;
};

// Sorts line by line with one flag for being inside the summary. The prefix test for warnings
// comes first, so a warning is set apart wherever it appears.
run_lines split_run(const std::string& err)
{
	run_lines lines;
	std::istringstream in(err);
	bool in_summary = false;
	for (std::string line; std::getline(in, line);) {
		if (line == "summary")
			in_summary = true;
		// Cleared before the line is sorted, so "done!" counts as progress and the summary ends
		// with the line before it.
		if (line == "done!")
			in_summary = false;
		// The summary repeats warnings as "  warning 1: ...". Those lines begin with blanks and
		// are not caught by this prefix test, so each warning is counted once.
		if (line.rfind("warning: ", 0) == 0)
			lines.warnings.push_back(line);
		else if (in_summary)
			lines.summary.push_back(line);
		else
			lines.progress.push_back(line);
	}
	return lines;
}

// The summary counts the run's warnings, then says each again, numbered, as it was said.
void expect_summary_warnings(const run_lines& lines, size_t count)
{
	// The number is part of the line searched for, so a wrong count shows up as a line not found.
	const auto counted = std::find(lines.summary.begin(), lines.summary.end(),
		"  warnings          " + std::to_string(count));
	ASSERT_NE(counted, lines.summary.end()) << testing::PrintToString(lines.summary);
	// Everything after the count has to be a repeated warning, so a line added to the end of the
	// summary would fail the size check below.
	std::vector<std::string> repeated(counted + 1, lines.summary.end());
	ASSERT_EQ(repeated.size(), lines.warnings.size()) << testing::PrintToString(lines.summary);
	// `substr(9)` drops the 9 characters of "warning: ". The line "warning: x" is thus expected
	// back as "  warning 1: x".
	for (size_t i = 0; i < repeated.size(); ++i)
		EXPECT_EQ(repeated[i], "  warning " + std::to_string(i + 1) + ": " + lines.warnings[i].substr(9));
}

} // namespace

// Warnings come where the fact is known and change nothing else: the lines of a run without them,
// in the same order, and the same merged bytes.
TEST_F(driver_test, warnings_name_what_was_odd_and_change_nothing_else)
{
	struct warned_run {
		const char* what;
		std::vector<std::string> options;
		std::vector<std::string> warnings; // the start of each, in order
		std::vector<std::string> same_as; // options of a run that writes the same bytes
	};
	// 14 is 20 whole cells of the 0.7 grid, so that shift alone gives no warning. 100 / 0.7 is
	// about 142.86 cells; the nearest whole number, 143, lies 0.14 cells away and gives 143 * 0.7
	// = 100.1, the figures the message names. At 100.1 the maps lie 86.8 apart, which means 13.3
	// less than the shift; at 14 the same sum leaves 0.7, within the linking distance of 1.
	const std::vector<warned_run> cases = {
		{"a shift with a comma", {"-x", "14,5"},
			{"warning: -x \"14,5\" is not a plain number; read as 14"}, {"-x", "14"}},
		{"a word for a shift", {"-x", "abc", "-z", "0"},
			{"warning: -x \"abc\" is not a plain number; read as 0",
				"warning: level.ai: 245 of the child's 320 nodes fall on parent nodes"}, {}},
		{"a stray word", {"-x", "14", "extra"},
			{"warning: ignoring \"extra\": it is neither an option nor an option's value"}, {"-x", "14"}},
		{"an option twice", {"-x", "14", "-x", "7"}, {"warning: -x is given more than once; the first one counts"},
			{"-x", "14"}},
		{"levels that do not meet", {"-x", "100.1"},
			{"warning: level.ai: no stitch link joins the two maps: at this shift their nodes lie 86.8 apart (86.8 along x, "
			 "0 along z); border nodes are linked at most 1 apart"}, {}},
		{"a shift off the grid", {"-x", "100"},
			{"warning: level.ai: the shift lies 0.14 cells along x off the parent's grid of 0.7: the child's navigation "
			 "ends up moved by x 100.1, to the nearest cells, while its geometry moves by x 100, 0.1 away from it; "
			 "-x 100.1 keeps both together",
				"warning: level.ai: no stitch link joins the two maps"}, {}},
		{"a clean run", {"-x", "14"}, {}, {}},
	};
	for (const warned_run& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> args = {"-parent", "p", "-child", "c", "-out", "warned"};
		args.insert(args.end(), c.options.begin(), c.options.end());
		tool_run run = run_terrastitch(game.path(), args);
		ASSERT_EQ(run.exit_status, 0) << run.err;
		EXPECT_EQ(last_line(run.err), "done!");
		const run_lines lines = split_run(run.err);
		ASSERT_EQ(lines.warnings.size(), c.warnings.size()) << testing::PrintToString(lines.warnings);
		// Only the start of each message is compared, so a row may leave out its end, as the
		// second warning of the off-grid row does.
		for (size_t i = 0; i < c.warnings.size(); ++i)
			EXPECT_EQ(lines.warnings[i].rfind(c.warnings[i], 0), 0u) << lines.warnings[i];
		ASSERT_FALSE(lines.summary.empty());
		expect_summary_warnings(lines, c.warnings.size());
		// Rows without a reference run end here, after their messages have been checked.
		if (c.same_as.empty())
			continue;
		std::vector<std::string> plain = {"-parent", "p", "-child", "c", "-out", "plain"};
		plain.insert(plain.end(), c.same_as.begin(), c.same_as.end());
		tool_run plain_run = run_terrastitch(game.path(), plain);
		ASSERT_EQ(plain_run.exit_status, 0) << plain_run.err;
		// The two runs write different folders; the line that names the earlier one is set apart.
		auto without_out_folder = [](std::vector<std::string> progress) {
			// The line appears once a folder exists from an earlier row. "warned" is written by
			// each row and "plain" only by some, so the two runs may differ in it without anything
			// being wrong.
			std::erase_if(progress, [](const std::string& line) { return line.rfind("replacing the previous level in ", 0) == 0; });
			return progress;
		};
		EXPECT_EQ(without_out_folder(lines.progress), without_out_folder(split_run(plain_run.err).progress));
		// The folders have different names but must hold the same entries with the same bytes.
		EXPECT_TRUE(snapshot(level("warned")) == snapshot(level("plain")));
	}
}

TEST_F(driver_test, summary_tells_each_files_fate_and_what_was_copied)
{
	// Sets up the three ways a file can be incomplete: `build.lights` only in the parent,
	// `level.hom` only in the child, `level.som` in neither. The last gives no warning and is
	// listed as absent.
	fs::remove(level("c") / "build.lights");
	fs::remove(level("p") / "level.hom");
	fs::remove(level("p") / "level.som");
	fs::remove(level("c") / "level.som");
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14", "-remove_fake", "-out", "m"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	const run_lines lines = split_run(run.err);
	EXPECT_EQ(lines.warnings, (std::vector<std::string>{
		"warning: only the parent has build.lights; its copy is taken unchanged",
		"warning: only the child has level.hom; it is written alone, moved by the shift"}));
	// Also fixes the place of the warning: it follows the reading of that file directly and comes
	// before the next step, `level.ai`.
	EXPECT_NE(run.err.find("...reading child\nwarning: only the parent has build.lights; its copy is taken unchanged\n"
		"level.ai\n"), std::string::npos);
	// Compared line for line, with its column padding. The counts of nodes, links, faces, textures
	// and meshes come from the sample game, so a change to the sample needs new numbers here.
	const std::vector<std::string> summary = {
		"summary",
		"  parent            p (" + native_path("levels/p") + ")",
		"  child             c (" + native_path("levels/c") + ")",
		"  shift             x 14, y 0, z 0",
		"  output            " + native_path("levels/m"),
		"  level             merged",
		"  level.geom        merged",
		"  level.geomx       merged",
		"  level.cform       merged",
		"  build.lights      parent's copied",
		"  level.ai          merged",
		"  level.gct         merged",
		"  level.graph       merged",
		"  level.game        merged",
		"  level.details     merged",
		"  level.env_mod     merged",
		"  level.fog_vol     merged",
		"  level.hom         child's alone",
		"  level.som         absent",
		"  level.ps_static   merged",
		"  level.snd_static  merged",
		"  level.snd_env     merged",
		"  level.spawn       merged",
		"  level.wallmarks   merged",
		"  AI nodes          320 from the parent, 320 from the child, 16 stitch links",
		"  fake faces        1021 removed",
		"  copied            28 textures, 8 meshes",
		"  warnings          2",
		"  warning 1: only the parent has build.lights; its copy is taken unchanged",
		"  warning 2: only the child has level.hom; it is written alone, moved by the shift",
	};
	EXPECT_EQ(lines.summary, summary);
	// What the summary counts is what the folder holds.
	size_t textures = 0, meshes = 0;
	for (const auto& [name, bytes] : snapshot(level("m"))) {
		// Both .dds and .thm files count as textures, as they do in the summary's total of 28.
		const bool dds = name.size() > 4 && (name.ends_with(".dds") || name.ends_with(".thm"));
		textures += dds;
		meshes += name.rfind("meshes/", 0) == 0;
	}
	EXPECT_EQ(textures, 28u);
	EXPECT_EQ(meshes, 8u);
	EXPECT_TRUE(fs::exists(level("m") / "build.lights"));
	EXPECT_FALSE(fs::exists(level("m") / "level.som"));
}

// Before the fatal line of a data error: which level's file, where reading stopped in it and what
// was expected there.
TEST_F(driver_test, data_errors_name_the_level_file_and_where_reading_stopped)
{
	struct damage {
		const char* what;
		fs::path file;
		// Edits the file's bytes in place before the run: cuts them short or overwrites one.
		std::function<void(std::string&)> change;
		std::string line; // the start of the line before the fatal one
		std::string fatal;
	};
	// In the first row 4 bytes are wanted at 28, which would end at 32, but the file stops at 30
	// and 2 are left. In the version row the first four bytes are read before the value is
	// rejected, so reading stops at byte 4. Its fatal text includes the number 186, while the
	// other rows end at the colon; it has to be changed here whenever the tool prints another
	// number.
	const std::vector<damage> cases = {
		{"child level.ai cut short", level("c") / "level.ai", [](std::string& b) { b.resize(30); },
			"child's level.ai: reading stopped at byte 28 of 30; expected 4 bytes, 2 left",
			"[bug] assertion failed at xr_reader:"},
		{"parent level.spawn cut short", level("p") / "level.spawn", [](std::string& b) { b.resize(100); },
			"parent's level.spawn: reading stopped at byte ", "[bug] assertion failed at xr_reader:"},
		{"child level.ai of an unknown version", level("c") / "level.ai", [](std::string& b) { b[0] = 11; },
			"child's level.ai: reading stopped at byte 4 of ", "[bug] assertion failed at xr_level_ai:186"},
		{"child level cut short", level("c") / "level", [](std::string& b) { b.resize(40); },
			"child's level: reading stopped at byte ", "[bug] assertion failed at xr_reader:"},
	};
	for (const damage& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string whole = read_whole_file(c.file);
		std::string bytes = whole;
		c.change(bytes);
		write_text_file(c.file, bytes);
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14"});
		// The file is put back right after the run, before any check, so the next row starts from
		// an undamaged level.
		write_text_file(c.file, whole);
		EXPECT_TRUE(run.aborted);
		const size_t fatal = run.err.find(c.fatal);
		ASSERT_NE(fatal, std::string::npos) << run.err;
		// Between the two: what became of -out.
		const size_t kept = run.err.rfind('\n', fatal - 2) + 1;
		EXPECT_EQ(run.err.substr(kept, fatal - kept),
			"\"" + native_path("levels/new") + "\" was not created; the unfinished merge in \"" +
				native_path("levels/new.~merging") + "\" was removed\n");
		// The same step back once more. If no line end is left the search gives `npos`, and adding
		// 1 wraps it to 0, the start of the text.
		const size_t line = run.err.rfind('\n', kept - 2) + 1;
		EXPECT_EQ(run.err.substr(line, c.line.size()), c.line) << run.err.substr(line);
	}
}

TEST_F(driver_test, merging_spawn_files_without_the_class_configuration_is_warned_about)
{
	const removed_files kept({game.path() / "config" / "system.ltx"});
	tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", "14"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	const run_lines lines = split_run(run.err);
	ASSERT_FALSE(lines.warnings.empty());
	// Has to be the first warning of the run; others may follow, which is why their number is not
	// fixed here.
	EXPECT_EQ(lines.warnings.front(), "warning: no system.ltx (tried " + native_path("config/system.ltx") + "): the objects of level.spawn "
		"cannot be classed and will be dropped");
	// The warning comes before the merge starts, while there is still time to stop the run.
	EXPECT_LT(run.err.find(lines.warnings.front()), run.err.find("merging"));
	expect_summary_warnings(lines, lines.warnings.size());
}

// -quiet: the console keeps the tool's own lines and the log every line, as a plain run's.
// -strict: a run that warns keeps -out as it was and exits 1 after its summary.
TEST_F(driver_test, quiet_keeps_progress_for_the_log_and_strict_keeps_out_on_a_warning)
{
	const fs::path log = game.path() / "logs" / "terrastitch.log";
	const std::vector<std::string> args = {"-parent", "p", "-child", "c", "-x", "14", "-out", "m"};
	tool_run plain = run_terrastitch(game.path(), args);
	ASSERT_EQ(plain.exit_status, 0) << plain.err;
	const std::string plain_log = read_whole_file(log);
	// Without this the quiet run would find an earlier level in "m" and log a line about replacing
	// it, and the two logs could not be equal.
	fs::remove_all(level("m"));
	std::vector<std::string> quiet_args = args;
	quiet_args.push_back("-quiet");
	tool_run quiet = run_terrastitch(game.path(), quiet_args);
	ASSERT_EQ(quiet.exit_status, 0) << quiet.err;
	EXPECT_EQ(read_whole_file(log), plain_log);
	// The plain console without its progress: the banner, the steps' lines, the formats' lines.
	const run_lines lines = split_run(plain.err);
	// Built from the plain run's own lines, so the test follows changes to their wording. The
	// banner and the progress lines are left out, as the quiet console has to leave them out.
	std::string expected;
	for (const std::string& line : lines.warnings)
		expected += line + "\n";
	for (const std::string& line : lines.summary)
		expected += line + "\n";
	// "done!" is added by hand because the splitting above files it under progress, which is not
	// expected here.
	EXPECT_EQ(quiet.err, expected + "done!\n");

	// The level left by the quiet run, which both strict runs below have to leave as it is.
	const auto earlier = snapshot(level("m"));
	for (const auto& [options, warnings] : std::vector<std::pair<std::vector<std::string>, unsigned>>{
			 {{"-x", "14,5"}, 1u}, {{"-x", "abc", "-z", "0"}, 2u}}) {
		// Index 1 is the value given to `-x`, the part that tells the two rows apart.
		SCOPED_TRACE(options[1]);
		std::vector<std::string> strict_args = {"-parent", "p", "-child", "c", "-out", "m", "-strict"};
		strict_args.insert(strict_args.end(), options.begin(), options.end());
		tool_run strict = run_terrastitch(game.path(), strict_args);
		EXPECT_EQ(strict.exit_status, 1);
		// The message has to use the singular for one warning and the plural for two.
		EXPECT_EQ(last_line(strict.err), "-strict: the run gave " + std::to_string(warnings) + " warning" +
			(warnings == 1 ? "" : "s") + ", so the merged level is not put in place; \"" + native_path("levels/m") +
			"\" keeps its previous level");
		// The run does the whole merge and prints its summary before it decides, so the warnings
		// can be read there, but "done!" must not appear.
		EXPECT_NE(strict.err.find("\nsummary\n"), std::string::npos);
		EXPECT_EQ(strict.err.find("done!"), std::string::npos);
		EXPECT_TRUE(snapshot(level("m")) == earlier);
		EXPECT_FALSE(fs::exists(game.path() / "levels" / "m.~merging"));
		EXPECT_FALSE(fs::exists(game.path() / "levels" / "m.~lock"));
	}
	// The same shift as at the start, which gives no warning: `-strict` then lets the merge
	// through and exits 0.
	std::vector<std::string> clean = args;
	clean.push_back("-strict");
	EXPECT_EQ(run_terrastitch(game.path(), clean).exit_status, 0);
}
