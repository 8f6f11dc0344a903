// A world of many levels merged in one run: byte for byte what the chain of pair merges makes
// where every seam lies on the edge of the world placed so far, and every seam stitched where the
// chain leaves some unstitched.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <tuple>

#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "terrastitch/world_merge.h"
#include "tests/tool_runner.h"
#include "world/xr_level_ai.h"

namespace {

namespace fs = std::filesystem;
// Named by the run that wrote it, so a world's and its chain's differ; every other file is compared.
const fs::path k_manifest = "terrastitch.manifest";

struct sample_level {
	std::string name;
	uint32_t seed;
	uint32_t size;
	// Its section's lines in the plan: a rule or an explicit shift (none for the root).
	std::string placed = {};
};

void make_levels(const fs::path& game, const std::vector<sample_level>& levels)
{
	for (const sample_level& level : levels) {
		tool_run run = run_tool(TERRASTITCH_GENERATOR, game,
			{game.string(), level.name, std::to_string(level.seed), std::to_string(level.size)});
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}
}

std::string number(float v)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%.9g", double(v));
	return text;
}

std::vector<std::string> shift_options(const vec3f& shift)
{
	return {"-x", number(shift.x), "-y", number(shift.y), "-z", number(shift.z)};
}

template <class T> std::vector<T> plus(std::vector<T> words, const std::vector<T>& more)
{
	words.insert(words.end(), more.begin(), more.end());
	return words;
}

// The plan of the levels in their order, written into the game's folder as world.ltx.
void write_plan(const fs::path& game, const std::vector<sample_level>& levels, const std::string& out)
{
	std::string text = "[world]\nout = " + out + "\n";
	for (const sample_level& level : levels)
		text += "\n[" + level.name + "]\n" + level.placed + (level.placed.empty() ? "" : "\n");
	write_text_file(game / "world.ltx", text);
}

// The world's run from its plan.
tool_run run_world(const fs::path& game, const std::vector<sample_level>& levels, const std::string& out)
{
	write_plan(game, levels, out);
	return run_terrastitch(game, {"-plan", "world.ltx", "-quiet"});
}

// A level where the plan's dry run puts it: its line's pair options, and the shift they give.
struct resolved_level {
	std::vector<std::string> options;
	vec3f shift;
};

// The dry run's "bravo: -x 42 -y 0 -z 0" lines of world.ltx, by level.
std::map<std::string, resolved_level> resolved_levels(const fs::path& game)
{
	const tool_run dry = run_terrastitch(game, {"-plan", "world.ltx", "-dry", "-quiet"});
	EXPECT_EQ(dry.exit_status, 0) << dry.err;
	std::map<std::string, resolved_level> levels;
	const std::regex line("(\\S+): -x (\\S+) -y (\\S+) -z (\\S+)\n");
	for (auto it = std::sregex_iterator(dry.out.begin(), dry.out.end(), line); it != std::sregex_iterator(); ++it) {
		const auto& m = *it;
		levels[m[1]] = {{"-x", m[2], "-y", m[3], "-z", m[4]},
			{float(std::atof(m[2].str().c_str())), float(std::atof(m[3].str().c_str())), float(std::atof(m[4].str().c_str()))}};
	}
	return levels;
}

// The chain of pair merges the world stands for, at the shifts the plan resolved to: L1 and L2
// into <out>_1, <out>_1 and L3 into <out>_2, ..., the last into <out>; the intermediate levels are
// removed after.
void run_chain(const fs::path& game, const std::vector<sample_level>& levels,
	const std::map<std::string, resolved_level>& resolved, const std::string& out)
{
	ASSERT_EQ(resolved.size(), levels.size());
	std::string parent = levels[0].name;
	for (size_t i = 1; i < levels.size(); ++i) {
		const std::string into = i + 1 == levels.size() ? out : out + "_" + std::to_string(i);
		tool_run run = run_terrastitch(game,
			plus<std::string>({"-parent", parent, "-child", levels[i].name, "-out", into, "-quiet"}, resolved.at(levels[i].name).options));
		ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
		parent = into;
	}
	for (size_t i = 1; i + 1 < levels.size(); ++i)
		fs::remove_all(game / "levels" / (out + "_" + std::to_string(i)));
}

// "bravo against alpha: 105 stitch links" lines of a world's summary.
std::map<std::pair<std::string, std::string>, uint64_t> summary_seams(const std::string& out)
{
	std::map<std::pair<std::string, std::string>, uint64_t> seams;
	const std::regex line("  seam +(\\S+) against (\\S+): (\\d+) stitch links");
	for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
		seams[{(*it)[1], (*it)[2]}] = std::stoull((*it)[3]);
	return seams;
}

// The stitch links of a pair merge's summary.
uint64_t pair_links(const std::string& out)
{
	std::smatch found;
	const std::regex line("AI nodes +\\d+ from the parent, \\d+ from the child, (\\d+) stitch links");
	return std::regex_search(out, found, line) ? std::stoull(found[1]) : 0;
}

xr_level_ai load_ai(const fs::path& file)
{
	const std::string bytes = read_whole_file(file);
	return loaded_from<xr_level_ai>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

struct row_case {
	const char* name;
	std::vector<sample_level> levels;
	// Files taken from the levels before the runs ("bravo/level.details").
	std::vector<std::string> removed = {};
};

void PrintTo(const row_case& c, std::ostream* out) { *out << c.name; }

class world_row_test : public testing::TestWithParam<row_case> {};

// Every seam lies on the edge of the world placed so far: the world is the chain's, byte for byte.
TEST_P(world_row_test, equals_the_chain_of_pair_merges)
{
	const row_case& c = GetParam();
	temp_folder game;
	make_levels(game.path(), c.levels);
	for (const std::string& file : c.removed)
		ASSERT_TRUE(fs::remove(game.path() / "levels" / file)) << file;
	write_plan(game.path(), c.levels, "w");
	run_chain(game.path(), c.levels, resolved_levels(game.path()), "w");
	fs::rename(game.path() / "levels" / "w", game.path() / "chain");

	const tool_run world = run_terrastitch(game.path(), {"-plan", "world.ltx", "-quiet"});
	ASSERT_EQ(world.exit_status, 0) << world.out << world.err;
	EXPECT_EQ(last_line(world.err), "done!");
	const auto chain = snapshot(game.path() / "chain", {k_manifest});
	const auto merged = snapshot(game.path() / "levels" / "w", {k_manifest});
	EXPECT_GT(chain.size(), 20u);
	for (const auto& [name, bytes] : chain) {
		auto found = merged.find(name);
		ASSERT_NE(found, merged.end()) << name << " is missing from the world";
		EXPECT_TRUE(found->second == bytes) << name << " differs from the chain's";
	}
	for (const auto& entry : merged)
		EXPECT_TRUE(chain.count(entry.first)) << entry.first << " is not in the chain's level";
}

INSTANTIATE_TEST_SUITE_P(rows, world_row_test,
	testing::Values(
		row_case{"three_levels_along_x",
			{{"alpha", 1, 16}, {"bravo", 2, 16, "place = +x of alpha"}, {"charlie", 3, 16, "place = +x of bravo"}}},
		// Names shorter than three letters give the renamed textures the chain's intermediate names;
		// files one level lacks are copied through or merged alone as each pair merge does, and what
		// the chain copies no further (the meshes after a level without level.spawn) is left out.
		row_case{"short_names_and_missing_files",
			{{"al", 5, 6}, {"bravo", 6, 6, "shift = 16, 0, 0"}, {"ch", 7, 6, "shift = 32, 0, 0"},
				{"dd", 8, 4, "shift = 0, 0, -40"}},
			{"al/level.geomx", "bravo/level.details", "bravo/level.ai", "bravo/level.gct", "bravo/level.graph",
				"ch/level.spawn", "dd/build.lights"}}),
	[](const testing::TestParamInfo<row_case>& info) { return std::string(info.param.name); });

// The square of four levels: alpha; bravo beside it along x and charlie along z, placed by rule;
// delta beside both, by an explicit shift.
const std::vector<sample_level> k_square = {{"alpha", 1, 16}, {"bravo", 2, 16, "place = +x of alpha"},
	{"charlie", 3, 16, "place = +z of alpha\ngap = 1\nalign_y = auto"}, {"delta", 4, 16, "shift = 42, 0, 89.6"}};

class world_square_test : public testing::Test {
protected:
	void SetUp() override
	{
		make_levels(game.path(), k_square);
		write_plan(game.path(), k_square, "w");
		resolved = resolved_levels(game.path());
		ASSERT_EQ(resolved.size(), k_square.size());
		// The rules put bravo and charlie where delta's explicit shift expects them.
		EXPECT_EQ(resolved.at("bravo").shift.x, resolved.at("delta").shift.x);
		EXPECT_EQ(resolved.at("charlie").shift.z, resolved.at("delta").shift.z);
		world = run_terrastitch(game.path(), {"-plan", "world.ltx", "-quiet"});
		ASSERT_EQ(world.exit_status, 0) << world.out << world.err;
		seams = summary_seams(world.err);
	}

	temp_folder game;
	std::map<std::string, resolved_level> resolved;
	tool_run world;
	std::map<std::pair<std::string, std::string>, uint64_t> seams;
};

// Each seam takes about the links the pair merge of its two levels alone makes.
TEST_F(world_square_test, stitches_every_seam_as_its_pair_merge_would)
{
	for (size_t i = 1; i < k_square.size(); ++i) {
		for (size_t k = 0; k < i; ++k) {
			const vec3f& at = resolved.at(k_square[i].name).shift;
			const vec3f& from = resolved.at(k_square[k].name).shift;
			const vec3f apart = {at.x - from.x, at.y - from.y, at.z - from.z};
			const std::string out = "pair_" + std::to_string(k) + std::to_string(i);
			const tool_run pair = run_terrastitch(game.path(),
				plus<std::string>({"-parent", k_square[k].name, "-child", k_square[i].name, "-out", out, "-quiet"}, shift_options(apart)));
			ASSERT_EQ(pair.exit_status, 0) << pair.out << pair.err;
			const uint64_t alone = pair_links(pair.err);
			const uint64_t in_world = seams[{k_square[i].name, k_square[k].name}];
			EXPECT_GE(in_world * 10, alone * 9) << k_square[i].name << " against " << k_square[k].name << ": " << in_world
												<< " links in the world, " << alone << " in the pair merge";
			// The four sides are real seams; the corners touch at most.
			if (i - k != 3 && !(i == 2 && k == 1)) {
				EXPECT_GT(alone, 40u) << k_square[i].name << " against " << k_square[k].name;
			}
		}
	}
	uint64_t total = 0;
	for (const auto& seam : seams)
		total += seam.second;
	EXPECT_NE(world.err.find(std::to_string(total) + " stitch links"), std::string::npos) << world.err;
}

// Beyond the links of the seams the chain leaves unstitched, the world is the chain's.
TEST_F(world_square_test, differs_from_the_chain_only_in_seam_links)
{
	run_chain(game.path(), k_square, resolved, "w_chain");
	const fs::path chain = game.path() / "levels" / "w_chain";
	const fs::path merged = game.path() / "levels" / "w";
	const auto chain_files = snapshot(chain, {k_manifest});
	const auto world_files = snapshot(merged, {k_manifest});
	ASSERT_EQ(chain_files.size(), world_files.size());
	for (const auto& [name, bytes] : chain_files) {
		if (name != "level.ai") {
			EXPECT_TRUE(world_files.at(name) == bytes) << name;
		}
	}
	const xr_level_ai a = load_ai(chain / "level.ai");
	const xr_level_ai b = load_ai(merged / "level.ai");
	ASSERT_EQ(a.nodes.size(), b.nodes.size());
	EXPECT_EQ(std::tie(a.version, a.cell_size, a.height_range, a.row_length),
		std::tie(b.version, b.cell_size, b.height_range, b.row_length));
	const size_t per_level = a.nodes.size() / k_square.size();
	size_t changed = 0;
	for (size_t i = 0; i < a.nodes.size(); ++i) {
		const xr_ai_node& x = a.nodes[i];
		const xr_ai_node& y = b.nodes[i];
		ASSERT_EQ(std::tie(x.packed_position, x.height, x.attribute1, x.attribute2, x.attribute3),
			std::tie(y.packed_position, y.height, y.attribute1, y.attribute2, y.attribute3)) << "node " << i;
		// A link one has and the other lacks crosses from one level to another.
		for (unsigned slot = 0; slot < k_ai_link_slots; ++slot) {
			if (x.link(slot) == y.link(slot))
				continue;
			++changed;
			for (uint32_t target : {x.link(slot), y.link(slot)}) {
				if (target != k_ai_no_link) {
					EXPECT_NE(target / per_level, i / per_level) << "node " << i << " slot " << slot;
				}
			}
		}
	}
	EXPECT_GT(changed, 0u);
}

// What the dry run is told is what the merge made, and the dry run writes nothing.
TEST_F(world_square_test, dry_run_predicts_the_merges_seam_links_and_writes_nothing)
{
	write_plan(game.path(), k_square, "w_predicted");
	const auto before = snapshot(game.path());
	const tool_run dry = run_terrastitch(game.path(), {"-plan", "world.ltx", "-dry", "-quiet"});
	ASSERT_EQ(dry.exit_status, 0) << dry.err;
	EXPECT_EQ(snapshot(game.path()), before);
	EXPECT_FALSE(fs::exists(game.path() / "levels" / "w_predicted"));

	std::map<std::pair<std::string, std::string>, uint64_t> predicted;
	const std::regex line("seam (\\S+) against (\\S+): stitch links (\\d+) ");
	for (auto it = std::sregex_iterator(dry.out.begin(), dry.out.end(), line); it != std::sregex_iterator(); ++it)
		predicted[{(*it)[1], (*it)[2]}] = std::stoull((*it)[3]);
	EXPECT_EQ(predicted, seams) << dry.out;
	EXPECT_EQ(seams.size(), 5u);
	for (const auto& seam : predicted)
		EXPECT_NE(seam.first.first, k_square[0].name) << "the root has no earlier level to meet";
}

// A level placed over an earlier one is told, as the merge's warning counts it.
TEST(world_preview, names_the_levels_that_overlap_the_world_before_them)
{
	const std::vector<sample_level> levels = {{"alpha", 1, 6}, {"bravo", 2, 6, "shift = 42, 0, 0"},
		{"charlie", 3, 6, "shift = 21, 0, 0"}};
	temp_folder game;
	make_levels(game.path(), levels);
	const tool_run merged = run_world(game.path(), levels, "w");
	ASSERT_EQ(merged.exit_status, 0) << merged.err;
	std::smatch said;
	ASSERT_TRUE(std::regex_search(merged.err, said, std::regex("level.ai: (\\d+) of the child's \\d+ nodes fall on parent")))
		<< merged.err;

	world_plan plan;
	plan.out = "w";
	plan.levels = {{"alpha", {}, 0}, {"bravo", {42, 0, 0}, 0}, {"charlie", {21, 0, 0}, 0}};
	const fs::path before = fs::current_path();
	fs::current_path(game.path());
	ASSERT_TRUE(xr_file_system::instance().initialize());
	testing::internal::CaptureStderr();
	const world_ai_preview preview = preview_world_ai(xr_file_system::instance(), plan);
	testing::internal::GetCapturedStderr();
	fs::current_path(before);
	EXPECT_EQ(preview.nodes_on_earlier, (std::vector<uint64_t>{0, 0, std::stoull(said[1])}));
	EXPECT_GT(std::stoull(said[1]), 0u);
}

// The world goes on the disk folder by folder before and after its swap; the levels folder is found
// in another letter case than the description names it, as every folder of a path is.
TEST(world_merge, levels_folder_in_another_letter_case_is_flushed_and_swapped)
{
	const std::vector<sample_level> levels = {{"alpha", 1, 6}, {"bravo", 2, 6, "shift = 42, 0, 0"}};
	temp_folder game;
	make_levels(game.path(), levels);
	fs::rename(game.path() / "levels", game.path() / "Levels");
	const tool_run merged = run_world(game.path(), levels, "w");
	ASSERT_EQ(merged.exit_status, 0) << merged.err;
	EXPECT_EQ(last_line(merged.err), "done!");
	EXPECT_TRUE(fs::exists(game.path() / "Levels" / "w" / "level.ai"));
	EXPECT_FALSE(fs::exists(game.path() / "Levels" / "w.~merging"));
}

struct refused_world {
	const char* name;
	// The plan's levels after alpha, the root.
	std::vector<sample_level> levels;
	// A file taken from the levels, or one left in -out, before the run ("bravo/level.geom").
	std::string removed;
	std::string left_in_out;
	std::string says;
};

void PrintTo(const refused_world& c, std::ostream* out) { *out << c.name; }

class world_refusal_test : public testing::TestWithParam<refused_world> {};

// A world that cannot be merged as given is refused before anything is written: what the plan's
// checks let through, the pair merge's checks catch for every level.
TEST_P(world_refusal_test, writes_nothing)
{
	const refused_world& c = GetParam();
	temp_folder game;
	make_levels(game.path(), {{"alpha", 1, 2}, {"bravo", 2, 2}, {"charlie", 3, 2}});
	if (!c.removed.empty())
		ASSERT_TRUE(fs::remove(game.path() / "levels" / c.removed));
	if (!c.left_in_out.empty()) {
		fs::create_directories(game.path() / "levels" / "w");
		write_text_file(game.path() / "levels" / "w" / c.left_in_out, "mine");
	}
	write_plan(game.path(), plus(std::vector<sample_level>{{"alpha", 1, 2}}, c.levels), "w");
	const auto before = snapshot(game.path());
	const tool_run run = run_terrastitch(game.path(), {"-plan", "world.ltx"});
	EXPECT_EQ(run.exit_status, 1) << run.err;
	EXPECT_EQ(last_line(run.err), c.says);
	auto after = snapshot(game.path());
	after.erase(".run_stdout");
	after.erase(".run_stderr");
	EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(refusals, world_refusal_test,
	testing::Values(
		refused_world{"a_later_level_without_level_geom",
			{{"bravo", 2, 2, "place = +x of alpha"}, {"charlie", 3, 2, "shift = 0, 0, 40"}}, "charlie/level.geom", "",
			"can't find geometry buffers!"},
		refused_world{"out_holding_a_file_no_merge_writes", {{"bravo", 2, 2, "shift = 42, 0, 0"}}, "", "notes.txt",
			"refusing -out \"w\": \"" + xr_platform::native_path("levels/w") +
				"\" holds what no merge writes (notes.txt); move it away or choose another -out"}),
	[](const testing::TestParamInfo<refused_world>& info) { return std::string(info.param.name); });

} // namespace
