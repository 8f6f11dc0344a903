/*
 * Runs the merge tool and its inspector as separate processes on small plan files and checks what
 * they say about each plan. Every test starts from freshly generated sample levels, writes a plan
 * beside them, runs a tool and reads its exit status, its text or its JSON. The dry run's shifts
 * and seam links are then held against the inspector's place and preview answers for the same two
 * levels, so the two routes must agree. Folder snapshots taken around many of the runs show that a
 * refusal or a dry run leaves the game as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/inspect_test_support.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// A 2 x 2 square: bravo beside alpha along +x, charlie beside alpha along +z, delta at the corner
// by an explicit shift (the one the two rules give it), as a designer writes it.
const char* k_square_plan = "; the world\n"
							"[world]\n"
							"out = square\n"
							"ai = 8\n"
							"remove_fake = off\n"
							"\n"
							"[alpha]\n"
							"\n"
							"[bravo]\n"
							"place = +x of alpha\n"
							"\n"
							"[charlie]\n"
							"place = +z of alpha\n"
							"gap = 1\n"
							"align_y = auto\n"
							"\n"
							"[delta]\n"
							"place = +z of bravo\n";

// A game of four generated levels (size 2) and a plan file in its root.
class world_plan_game : public testing::Test {
protected:
	// GoogleTest builds a new fixture for each test, so a plan or level added by one test never
	// reaches another.
	void SetUp() override { make_sample_game(game.path(), {"alpha", "bravo", "charlie", "delta"}); }

	// The refusal test calls this once per case under the same name, so each text has to replace
	// the one before it.
	void write_plan(const std::string& text, const std::string& name = "plan.ltx")
	{
		write_text_file(game.path() / name, text);
	}

	// Uses EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a
	// value. After a failed parse the test therefore runs on with whatever the document holds, and
	// the message carries both output streams to show why.
	json_value json_of(const tool_run& run)
	{
		json_value doc;
		EXPECT_TRUE(parse_json(run.out, doc)) << run.out << run.err;
		return doc;
	}

	// The plan's dry run as the inspector gives it in JSON.
	json_value planned(const std::string& plan = "plan.ltx")
	{
		// Status 1 is let through because the inspector gives it for a plan that resolves with a
		// warning; a refused plan gives 2 and fails here.
		const tool_run run = run_terrastitch_inspect(game.path(), {"plan", plan, "--json"});
		EXPECT_LE(run.exit_status, 1) << run.err;
		return json_of(run);
	}

	temp_folder game;
};

// "-x 42 -y 0 -z 89.6" as the merge reads it: atof narrowed to float.
vec3f shift_of_options(const std::string& options)
{
	// Words are taken in pairs, so the text must alternate option and value. The names are not
	// checked: whatever is neither -x nor -y lands in z.
	std::istringstream words(options);
	std::string name, value;
	vec3f shift;
	while (words >> name >> value) {
		// Narrowing here matters to the tests that add or subtract shifts and compare exactly:
		// their arithmetic has to run on floats, not on the doubles atof returns.
		const float v = float(std::atof(value.c_str()));
		(name == "-x" ? shift.x : name == "-y" ? shift.y : shift.z) = v;
	}
	return shift;
}

// The result refers into the plan passed in, so the plan must outlive it. An unknown name throws,
// which GoogleTest reports as a failure of the running test, so callers need no null check.
const json_value& level_named(const json_value& plan, const std::string& name)
{
	for (const json_value& level : plan["levels"].items)
		if (level["name"].text == name)
			return level;
	throw std::runtime_error("no level " + name + " in the plan");
}

// The order of the names counts: level is the later one and against the earlier, and swapped names
// don't match. Null means the plan lists no such seam, which the caller has to check before
// reading links.
const json_value* seam_of(const json_value& plan, const std::string& level, const std::string& against)
{
	for (const json_value& seam : plan["seams"].items)
		if (seam["level"].text == level && seam["against"].text == against)
			return &seam;
	return nullptr;
}

} // namespace

TEST_F(world_plan_game, plan_errors_are_refused_naming_the_line_before_anything_is_read)
{
	// The expected text is searched for anywhere in the error output, so a case can stop short of
	// a part that varies, such as a folder's path.
	struct refused_plan {
		const char* what;
		std::string text;
		// A line the refusal prints.
		std::string says;
	};
	const std::string world = "[world]\nout = w\n";
	// A cycle needs no message of its own: one of its rules must name a level further down, and
	// that rule is refused. The two shift limits are separate cases: 1e39 is too large for a float
	// and counts as not finite, while 1e31 is finite but outside the 1e30 bound.
	const std::vector<refused_plan> cases = {
		{"unknown level", world + "[alpha]\n[alpah]\nshift = 1, 2, 3\n",
			"plan.ltx:4: [alpah]: no level folder "},
		{"unknown level, its closest folder", world + "[alpha]\n[bravo]\nshift = 1, 2, 3\n[charlei]\nshift = 0, 0, 0\n",
			"charlei; the closest level folders: \"charlie\""},
		{"unknown key", world + "[alpha]\n[bravo]\nplcae = +x of alpha\n",
			"plan.ltx:5: [bravo] has no key \"plcae\"; a level's keys are place, gap, align_y, shift"},
		{"unknown world key", "[world]\nout = w\nthreads = 2\n[alpha]\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx:3: [world] has no key \"threads\"; its keys are out, ai, remove_fake"},
		{"rule against a later level", world + "[alpha]\n[bravo]\nplace = +x of charlie\n[charlie]\nplace = +z of alpha\n",
			"plan.ltx:5: [bravo] place = \"+x of charlie\": charlie comes later in the plan (line 6): a level is "
			"placed against one placed before it, so no rule can wait on a later one"},
		{"cycle", world + "[alpha]\n[bravo]\nplace = -z of charlie\n[charlie]\nplace = +z of bravo\n",
			"plan.ltx:5: [bravo] place = \"-z of charlie\": charlie comes later in the plan (line 6)"},
		{"rule against itself", world + "[alpha]\n[bravo]\nplace = +x of bravo\n",
			"plan.ltx:5: [bravo] place = \"+x of bravo\": it names the level itself"},
		{"rule against no level of the plan", world + "[alpha]\n[bravo]\nplace = +x of delta\n",
			"plan.ltx:5: [bravo] place = \"+x of delta\": delta is no level of this plan"},
		{"bad side", world + "[alpha]\n[bravo]\nplace = +y of alpha\n",
			"plan.ltx:5: [bravo] place = \"+y of alpha\": write place = <side> of <level>, the side +x, -x, +z or -z"},
		{"bad number in a shift", world + "[alpha]\n[bravo]\nshift = 1, x, 3\n",
			"plan.ltx:5: [bravo] shift = \"1, x, 3\": give three numbers x, y, z (shift = 0, 0, -400)"},
		{"two numbers for a shift", world + "[alpha]\n[bravo]\nshift = 1, 2\n",
			"plan.ltx:5: [bravo] shift = \"1, 2\": give three numbers"},
		{"shift beyond the limit", world + "[alpha]\n[bravo]\nshift = 1e39, 0, 0\n",
			"plan.ltx:5: [bravo] shift = \"1e39, 0, 0\": refusing x \"1e39\": a shift must be a finite number"},
		{"shift beyond the merge's limit", world + "[alpha]\n[bravo]\nshift = 42, 0, 1e31\n",
			"plan.ltx:5: [bravo] shift = \"42, 0, 1e31\": refusing z \"1e31\": a shift must lie between -1e+30 and 1e+30, or "
			"moved positions would overflow"},
		{"bad gap", world + "[alpha]\n[bravo]\nplace = +x of alpha\ngap = 1.5\n",
			"plan.ltx:6: [bravo] gap = \"1.5\": give a whole number of cells from 1 to 1000"},
		{"bad align_y", world + "[alpha]\n[bravo]\nplace = +x of alpha\nalign_y = maybe\n",
			"plan.ltx:6: [bravo] align_y = \"maybe\": give auto, on or off"},
		{"bad ai", "[world]\nout = w\nai = 7\n[alpha]\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx:3: [world] ai = \"7\": give the level.ai version to write, 8 to 10"},
		{"bad remove_fake", "[world]\nout = w\nremove_fake = sometimes\n[alpha]\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx:3: [world] remove_fake = \"sometimes\": give on or off"},
		{"missing out", "[world]\nai = 8\n[alpha]\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx:1: [world] has no out = <level folder>, the folder the merged level is written to"},
		{"no world", "[alpha]\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx: no [world] section, which names the merged level's folder (out = <level folder>)"},
		{"out naming a level", "[world]\nout = bravo\n[alpha]\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx:4: [bravo] is the plan's out as well"},
		{"place and shift both", world + "[alpha]\n[bravo]\nplace = +x of alpha\nshift = 1, 0, 0\n",
			"plan.ltx:6: [bravo] gives both place (line 5) and shift: give one"},
		{"neither place nor shift", world + "[alpha]\n[bravo]\n", "plan.ltx:4: [bravo] gives neither place"},
		{"a rule for the root", world + "[alpha]\nshift = 1, 0, 0\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx:4: [alpha] shift: the first level is the root, which stays where it is"},
		{"one level", world + "[alpha]\n", "plan.ltx: the plan names 1 level; a world is made of two or more"},
		{"level listed twice", world + "[alpha]\n[bravo]\nshift = 0, 0, 0\n[bravo]\nshift = 1, 0, 0\n",
			"duplicate section bravo at plan.ltx:6"},
		{"item before the sections", "out = w\n[world]\n[alpha]\n[bravo]\nshift = 0, 0, 0\n",
			"plan.ltx:1: an item before the first section"},
	};
	// Taken before the first plan is written, which is why the later snapshots leave out plan.ltx.
	const auto before = snapshot(game.path());
	for (const refused_plan& c : cases) {
		SCOPED_TRACE(c.what);
		write_plan(c.text);
		// The dry run and the merge refuse alike.
		for (const bool dry : {true, false}) {
			const tool_run run = run_terrastitch(game.path(),
				dry ? std::vector<std::string>{"-plan", "plan.ltx", "-dry"} : std::vector<std::string>{"-plan", "plan.ltx"});
			EXPECT_EQ(run.exit_status, 1) << run.err;
			EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
			// A search that may only match at position 0 is a test for how the line begins.
			EXPECT_EQ(last_line(run.err).rfind("refusing the plan \"plan.ltx\"", 0), 0u) << run.err;
			// The dry run's results go to standard output, so a refused plan must leave nothing
			// there for a reader to take as a result.
			EXPECT_EQ(run.out, "");
			EXPECT_EQ(snapshot(game.path(), {"plan.ltx"}), before);
		}
		const tool_run inspected = run_terrastitch_inspect(game.path(), {"plan", "plan.ltx"});
		// The inspector keeps 2 for a plan it can't use and 1 for one with warnings, whereas the
		// merge tool gives 1 here.
		EXPECT_EQ(inspected.exit_status, 2);
		EXPECT_NE(inspected.err.find(c.says), std::string::npos) << inspected.err;
	}
}

TEST_F(world_plan_game, plan_is_refused_beside_the_pair_options_a_missing_file_and_a_gap_too_wide)
{
	// This plan is valid, so the cases that use it can only be refused for the option given beside
	// it.
	write_plan(k_square_plan);
	// Found as the rule is resolved: the level files are read, nothing is written.
	write_plan("[world]\nout = w\n[alpha]\n[bravo]\nplace = +x of alpha\ngap = 2\n", "far.ltx");
	const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
		{{"-plan", "far.ltx", "-dry"},
			"far.ltx:5: [bravo] place = +x of alpha: gap 2: the child's nodes would lie 1.4 from the parent's"},
		{{"-plan", "far.ltx"}, "far.ltx:5: [bravo] place = +x of alpha: gap 2: the child's nodes would lie 1.4 from the parent's"},
		{{"-plan", "plan.ltx", "-parent", "alpha"}, "refusing -parent with -plan: the plan names every level"},
		{{"-plan", "plan.ltx", "-dry", "-x", "3"}, "refusing -x with -plan"},
		{{"-plan", "plan.ltx", "-dry", "-out", "o"}, "refusing -out with -plan"},
		{{"-plan", "nowhere.ltx", "-dry"}, "nowhere.ltx: can't read the plan: there is no such file"},
		{{"-dry", "-parent", "alpha", "-child", "bravo"}, "refusing -dry without -plan"},
	};
	// Both plan files are already in place, so this snapshot needs no exclusions and a single
	// comparison after the loop covers every case.
	const auto before = snapshot(game.path());
	for (const auto& [args, says] : cases) {
		SCOPED_TRACE(says);
		const tool_run run = run_terrastitch(game.path(), args);
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
	}
	EXPECT_EQ(snapshot(game.path()), before);
}

TEST_F(world_plan_game, dry_run_prints_every_shift_as_the_pair_options_and_writes_nothing)
{
	write_plan(k_square_plan);
	const auto before = snapshot(game.path());
	const tool_run run = run_terrastitch(game.path(), {"-plan", "plan.ltx", "-dry"});
	ASSERT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(last_line(run.err), "done!");
	EXPECT_EQ(snapshot(game.path()), before);

	const json_value plan = planned();
	EXPECT_EQ(snapshot(game.path()), before);
	EXPECT_EQ(plan["out"].text, "square");
	std::istringstream lines(run.out);
	std::string line;
	// The lines are read front to back, so this also fixes their order as the plan's own, with the
	// root first.
	for (const char* name : {"alpha", "bravo", "charlie", "delta"}) {
		ASSERT_TRUE(std::getline(lines, line));
		EXPECT_EQ(line, std::string(name) + ": " + level_named(plan, name)["options"].text);
		EXPECT_TRUE(line.find(": -x ") != std::string::npos && line.find(" -y ") != std::string::npos &&
			line.find(" -z ") != std::string::npos)
			<< line;
	}
	EXPECT_EQ(level_named(plan, "alpha")["options"].text, "-x 0 -y 0 -z 0");
	// The inspector's text is the tool's.
	const tool_run text = run_terrastitch_inspect(game.path(), {"plan", "plan.ltx"});
	// Compares the whole text, so the seam and overlap lines after the shifts must match too.
	EXPECT_EQ(text.out, run.out);
}

TEST_F(world_plan_game, resolved_shift_is_places_answer_plus_the_earlier_levels_shift)
{
	// The extra level hangs on delta, which hangs on bravo, which hangs on alpha, so its shift is
	// right only if shifts add up along the whole chain.
	write_plan(std::string(k_square_plan) + "\n[extra]\nplace = -x of delta\ngap = 1\nalign_y = on\n");
	fs::create_directories(game.path() / "levels");
	// The level has to exist before the plan is resolved, since a section without a level folder
	// is refused.
	make_sample_game(game.path(), {"extra"});
	const json_value plan = planned();
	struct placed_pair {
		const char* earlier;
		const char* level;
		std::vector<std::string> place_options;
	};
	// Each entry repeats its level's rule from the plan as inspector options. A gap is passed only
	// where the plan gives one, and align_y = on becomes --align-y while auto adds nothing.
	const std::vector<placed_pair> pairs = {
		{"alpha", "bravo", {"--side", "+x"}},
		{"alpha", "charlie", {"--side", "+z", "--gap", "1"}},
		{"bravo", "delta", {"--side", "+z"}},
		{"delta", "extra", {"--side", "-x", "--gap", "1", "--align-y"}},
	};
	for (const placed_pair& p : pairs) {
		SCOPED_TRACE(p.level);
		// The place command knows only these two levels and answers relative to the earlier one,
		// so that level's own shift in the plan is added below.
		std::vector<std::string> args = {"place", p.earlier, p.level, "--json"};
		args.insert(args.end(), p.place_options.begin(), p.place_options.end());
		const tool_run place = run_terrastitch_inspect(game.path(), args);
		ASSERT_LE(place.exit_status, 1) << place.err;
		const vec3f placed = shift_of_options(json_of(place)["options"].text);
		const vec3f earlier = shift_of_options(level_named(plan, p.earlier)["options"].text);
		const vec3f resolved = shift_of_options(level_named(plan, p.level)["options"].text);
		// The comparison is exact, so the printed numbers must carry enough digits to read back as
		// the floats the tool added.
		EXPECT_EQ(resolved.x, placed.x + earlier.x);
		EXPECT_EQ(resolved.y, placed.y + earlier.y);
		EXPECT_EQ(resolved.z, placed.z + earlier.z);
	}
	// Guards the test itself: if delta stayed at x 0, leaving out the earlier level's shift would
	// go unnoticed on that axis for extra.
	EXPECT_NE(shift_of_options(level_named(plan, "delta")["options"].text).x, 0.0f);
}

// The world's merge stitches each seam against its own level's border nodes: the first seam is the
// pair merge's, and every other takes at least nine tenths of its pair merge's links (the levels
// before it took some of the free slots).
TEST_F(world_plan_game, dry_run_gives_every_seam_of_the_square_about_its_pair_merges_links)
{
	write_plan(k_square_plan);
	const json_value plan = planned();
	struct square_seam {
		const char* level;
		const char* against;
	};
	// Only the four sides of the square are checked; the diagonal pairs, delta with alpha and
	// charlie with bravo, meet at a corner at most.
	for (const square_seam& s : {square_seam{"bravo", "alpha"}, square_seam{"charlie", "alpha"},
			 square_seam{"delta", "bravo"}, square_seam{"delta", "charlie"}}) {
		SCOPED_TRACE(std::string(s.level) + " against " + s.against);
		const json_value* seam = seam_of(plan, s.level, s.against);
		ASSERT_NE(seam, nullptr) << "no seam lines for the square";
		// Without this, a seam and a pair merge that both had no links would pass the nine tenths
		// check below.
		EXPECT_GT((*seam)["stitch_links"].number, 0);
		// The pair's own preview at the two levels' relative shift.
		const vec3f at = shift_of_options(level_named(plan, s.level)["options"].text);
		const vec3f from = shift_of_options(level_named(plan, s.against)["options"].text);
		// The preview keeps the earlier level at the origin, so its shift is taken off. With delta
		// at 42, 0, 89.6 and bravo at 42, 0, 0 the pair is previewed at 0, 0, 89.6.
		const vec3f relative = {at.x - from.x, at.y - from.y, at.z - from.z};
		std::ostringstream x, y, z;
		// Nine significant digits are enough for any float to read back unchanged, so the preview
		// gets exactly this shift.
		x.precision(9), y.precision(9), z.precision(9);
		x << relative.x, y << relative.y, z << relative.z;
		const tool_run preview = run_terrastitch_inspect(game.path(),
			{"preview", s.against, s.level, "-x", x.str(), "-y", y.str(), "-z", z.str(), "--json"});
		ASSERT_LE(preview.exit_status, 1) << preview.err;
		const json_value pair = json_of(preview);
		// Bravo is the first level stitched, so no earlier seam has used up link slots and its
		// count must be equal, not merely close.
		if (std::string(s.level) == "bravo") {
			EXPECT_EQ((*seam)["stitch_links"].number, pair["stitch_links"].number);
		}
		// Nine tenths written without a division: for a pair merge of 20 links, 18 pass (180
		// against 180) and 17 fail (170 against 180).
		EXPECT_GE((*seam)["stitch_links"].number * 10, pair["stitch_links"].number * 9);
	}
}

TEST_F(world_plan_game, a_level_placed_out_of_reach_warns_and_fails_strict_and_the_inspector)
{
	// An explicit shift may put a level anywhere within the limits, so this distance is only
	// warned about, while a place rule with too wide a gap is refused.
	write_plan("[world]\nout = w\n[alpha]\n[bravo]\nshift = 500, 0, 0\n");
	const tool_run run = run_terrastitch(game.path(), {"-plan", "plan.ltx", "-dry"});
	EXPECT_EQ(run.exit_status, 0) << run.err;
	EXPECT_EQ(run.out, "alpha: -x 0 -y 0 -z 0\nbravo: -x 500 -y 0 -z 0\n"
					   "seams: none; warning: no level's navigation reaches another's\noverlaps: none\n");
	const tool_run strict = run_terrastitch(game.path(), {"-plan", "plan.ltx", "-dry", "-strict"});
	// The same plan passes without -strict, so the warning alone turns the status to 1. The
	// inspector below gives 1 for it without being asked to be strict.
	EXPECT_EQ(strict.exit_status, 1);
	EXPECT_EQ(last_line(strict.err), "-strict: the dry run gave 1 warning, as the merge would");
	EXPECT_EQ(run_terrastitch_inspect(game.path(), {"plan", "plan.ltx"}).exit_status, 1);
}
