/*
 * Checks the manifest a merge leaves in the merged level's folder, and the inspector's where and
 * verify commands that answer from it. Each test generates a small game in a temporary folder,
 * merges its levels, then holds the parsed manifest against the files on disk, or the inspector's
 * answer against records counted in the input levels. record_tables tells how to count and name a
 * file's records, so the same probes serve a pair merged by options and a world merged from a
 * plan. The fixture sets the $game_config$ alias, which classing level.spawn's objects needs, and
 * clears it after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/xr_content_hash.h"
#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "entities/xr_ai_way.h"
#include "entities/xr_entity.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_level_spawn.h"
#include "render/xr_level.h"
#include "merge/merge_manifest.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_graph.h"
#include "world/xr_level_ps_static.h"
#include "world/xr_level_snd_static.h"
#include "world/xr_level_wallmarks.h"
#include "tests/inspect_test_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The record counters and loaders take unsigned bytes. A byte of 0x80 or above keeps its bit
// pattern in the conversion, whatever the sign of char.
std::vector<uint8_t> file_bytes(const fs::path& path)
{
	const std::string text = read_whole_file(path);
	return std::vector<uint8_t>(text.begin(), text.end());
}

// Reports a manifest that does not load with EXPECT, since ASSERT needs a function returning void.
// The test goes on with whatever was filled in, so its own checks may fail after this one.
merge_manifest manifest_of(const fs::path& folder)
{
	const std::string text = read_whole_file(folder / "terrastitch.manifest");
	merge_manifest manifest;
	std::string error;
	EXPECT_TRUE(load_manifest(text.data(), text.size(), manifest, error)) << error;
	return manifest;
}

// A game with two generated levels, p and c, merged into m with the child moved along x.
class manifest_game : public ::testing::Test {
protected:
	void SetUp() override { make_game({"p", "c"}); }
	// Kept apart from SetUp so that a derived fixture can generate other levels with the same
	// alias set up.
	void make_game(const std::vector<std::string>& levels)
	{
		make_sample_game(game.path(), levels);
		// level.spawn's objects are classed by the game's configuration, as the merge classes them.
		xr_file_system::instance().clear();
		xr_file_system::instance().define_alias("$game_config$", game.path().string(), "config");
	}
	void TearDown() override
	{
		// The alias points into this test's own temporary game, so it must not stay behind in the
		// instance the next test shares.
		xr_file_system::instance().clear();
	}
	// The extra options follow the fixed ones: merge({"-z", "3"}) moves the child by x 14 and z 3.
	// The ASSERT leaves only this helper, so after a failed merge the test body still runs on,
	// already marked as failed.
	void merge(const std::vector<std::string>& extra = {})
	{
		std::vector<std::string> args = {"-parent", "p", "-child", "c", "-x", "14", "-out", "m"};
		args.insert(args.end(), extra.begin(), extra.end());
		tool_run run = run_terrastitch(game.path(), args);
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}
	fs::path level(const char* name) const { return game.path() / "levels" / name; }
	tool_run inspect(const std::vector<std::string>& args) const { return run_terrastitch_inspect(game.path(), args); }

	// The manifest of the merged level against the files: every input's files hashed as they are,
	// every file of the merged folder listed with its size and hash. The paths listed.
	std::set<std::string> expect_as_on_disk(const merge_manifest& m, const char* merged) const
	{
		for (const manifest_input& input : m.inputs) {
			// Hashed as the steps mapped them (level.ltx read at the end): the same as the files hold.
			uint64_t total = 0;
			// The path in the manifest is relative to the input's own folder, so the input's name
			// leads back to the file that was read.
			for (const manifest_file& f : input.files) {
				const std::string bytes = read_whole_file(level(input.name.c_str()) / f.path);
				EXPECT_EQ(f.size, bytes.size()) << input.name << " " << f.path;
				EXPECT_EQ(hash_text(f.hash), hash_text(content_hash(bytes.data(), bytes.size()))) << input.name << " " << f.path;
				total += f.size;
			}
			// An input's size is the sum over its files, and its hash is derived from the list of
			// files rather than from their joined bytes.
			EXPECT_EQ(input.size, total);
			EXPECT_EQ(input.hash, files_hash(input.files));
		}
		std::set<std::string> on_disk;
		// Walks the subfolders too. The path is taken relative to the level and with forward
		// slashes, as in meshes/brkbl#0.ogf, so that it compares equal with the manifest's paths
		// on every platform.
		for (const auto& entry : fs::recursive_directory_iterator(level(merged)))
			if (entry.is_regular_file())
				on_disk.insert(entry.path().lexically_relative(level(merged)).generic_string());
		// The manifest is the one file of the folder that it does not list, as it cannot hold its
		// own hash. A count of 1 from erase also shows that it was written.
		EXPECT_EQ(on_disk.erase("terrastitch.manifest"), 1u);
		std::set<std::string> listed;
		for (const manifest_file& f : m.files) {
			listed.insert(f.path);
			const std::string bytes = read_whole_file(level(merged) / f.path);
			EXPECT_EQ(f.size, bytes.size()) << f.path;
			EXPECT_EQ(hash_text(f.hash), hash_text(content_hash(bytes.data(), bytes.size()))) << f.path;
		}
		// Comparing whole sets catches both directions: a file written but not listed, and a file
		// listed but not written.
		EXPECT_EQ(listed, on_disk);
		return listed;
	}

	temp_folder game;
};

// What a `where --json` answer says.
struct answer {
	std::string input;
	// Empty when only the input is known, as for faces after -remove_fake. Being optional keeps
	// that apart from index 0.
	std::optional<uint64_t> input_index;
	std::optional<std::string> name;
};

// A level file's records of one kind as the inputs hold them: their number, and each one's name
// where the format gives one.
struct record_table {
	const char* file;
	const char* kind;
	// Takes the bytes of one input's file and parses them anew on each call, so a table keeps no
	// state between levels.
	std::function<uint64_t(const std::vector<uint8_t>&)> count;
	// Gives an empty optional for formats without names. The index must be below the count, as the
	// lists are indexed unchecked.
	std::function<std::optional<std::string>(const std::vector<uint8_t>&, uint64_t)> name;
};

// Serves the formats whose class keeps one flat list called records; the others count through a
// lambda of their own in the table.
template <class T> uint64_t list_size(const std::vector<uint8_t>& bytes) { return loaded_from<T>(bytes).records.size(); }

// The level.spawn entry must stay first, since a test takes element 0 for it. Each kind given here
// is passed to where as --kind.
std::vector<record_table> record_tables()
{
	// An empty name is compared like any other, so for these files the answer must carry no name
	// at all.
	auto no_name = [](const std::vector<uint8_t>&, uint64_t) { return std::optional<std::string>(); };
	return {
		{"level.spawn", "objects", [](const auto& b) { return uint64_t(loaded_from<xr_level_spawn>(b).entities.size()); },
			[](const auto& b, uint64_t i) { return std::optional<std::string>(loaded_from<xr_level_spawn>(b).entities[i]->name); }},
		{"level.game", "ways", [](const auto& b) { return uint64_t(loaded_from<xr_level_game>(b).ways.size()); },
			[](const auto& b, uint64_t i) { return std::optional<std::string>(loaded_from<xr_level_game>(b).ways[i]->name); }},
		{"level.snd_static", "sounds", list_size<xr_level_snd_static>,
			[](const auto& b, uint64_t i) { return std::optional<std::string>(loaded_from<xr_level_snd_static>(b).records[i].name); }},
		{"level.ps_static", "particles", list_size<xr_level_ps_static>,
			[](const auto& b, uint64_t i) { return std::optional<std::string>(loaded_from<xr_level_ps_static>(b).records[i].name); }},
		{"level.ai", "nodes", [](const auto& b) { return uint64_t(loaded_from<xr_level_ai>(b).nodes.size()); }, no_name},
		{"level.graph", "vertices", [](const auto& b) { return uint64_t(loaded_from<xr_level_graph>(b).vertices.size()); }, no_name},
		{"level", "visuals", [](const auto& b) { return uint64_t(loaded_from<xr_level>(b).visuals.models.size()); }, no_name},
		{"build.lights", "lights_0", [](const auto& b) { return uint64_t(loaded_from<xr_build_lights>(b).lists[0].records.size()); }, no_name},
		{"level.wallmarks", "sets", list_size<xr_level_wallmarks>, no_name},
	};
}

// Output that is not a JSON object fails the test and gives an empty answer, so the caller's
// comparisons run without reading a bad document. An optional is filled only when the field has
// the expected type; a null or missing one leaves it empty.
answer where(const tool_run& run)
{
	answer a;
	json_value doc;
	EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
	if (!parse_json(run.out, doc) || doc.type != json_value::kind::object) {
		ADD_FAILURE() << run.out;
		return a;
	}
	a.input = doc["input"].text;
	if (doc["input_index"].type == json_value::kind::number)
		a.input_index = uint64_t(doc["input_index"].number);
	if (doc["name"].type == json_value::kind::string)
		a.name = doc["name"].text;
	return a;
}

} // namespace

TEST_F(manifest_game, manifest_lists_inputs_and_every_file_written_with_its_size_and_hash)
{
	merge();
	const merge_manifest m = manifest_of(level("m"));
	// Only -x was given on the command line. The manifest spells out the other shifts and the
	// output version with their defaults, so the line describes the merge in full.
	EXPECT_EQ(m.options, "-parent p -child c -x 14 -y 0 -z 0 -ai 8");
	ASSERT_EQ(m.inputs.size(), 2u);
	EXPECT_EQ(m.inputs[0].name, "p");
	EXPECT_EQ(m.inputs[1].name, "c");
	EXPECT_EQ(m.inputs[1].shift, (vec3f{14, 0, 0}));
	// Every file the steps read, and the parent's level.ltx, which the collision step reads.
	auto lists_level_ltx = [](const manifest_input& input) {
		return std::any_of(input.files.begin(), input.files.end(), [](const manifest_file& f) { return f.path == "level.ltx"; });
	};
	// The parent's 20 files are the 19 that both levels supply and its level.ltx. Both counts
	// change when the sample levels gain or lose a file that the merge reads.
	EXPECT_EQ(m.inputs[0].files.size(), 20u);
	EXPECT_TRUE(lists_level_ltx(m.inputs[0]));
	EXPECT_EQ(m.inputs[1].files.size(), 19u);
	EXPECT_FALSE(lists_level_ltx(m.inputs[1]));
	const std::set<std::string> listed = expect_as_on_disk(m, "m");
	// Names one file from a subfolder and two from the top, so that two equal but nearly empty
	// sets could not pass.
	EXPECT_TRUE(listed.count("meshes/brkbl#0.ogf") && listed.count("level.ltx") && listed.count("level.geom"));
}

TEST_F(manifest_game, where_traces_records_of_both_inputs_in_every_file_with_records)
{
	merge();
	for (const record_table& t : record_tables()) {
		SCOPED_TRACE(t.file);
		const std::vector<uint8_t> parent = file_bytes(level("p") / t.file);
		const std::vector<uint8_t> child = file_bytes(level("c") / t.file);
		// The merged file holds the parent's p records and then the child's c. With p 5 and c 4,
		// merged 4 is the parent's last, 5 the child's 0, 8 the child's 3, and 9 is past the end.
		const uint64_t p = t.count(parent), c = t.count(child);
		// At least two records on each side make the first and last probes different records, and
		// keep p - 1 and c - 1 from wrapping below zero.
		ASSERT_GT(p, 1u);
		ASSERT_GT(c, 1u);
		struct probe {
			uint64_t merged;
			const char* input;
			uint64_t index;
		};
		// The four probes are the ends of both runs, where an index off by one would name the
		// wrong input or the wrong record.
		for (const probe& q : {probe{0, "p", 0}, probe{p - 1, "p", p - 1}, probe{p, "c", 0}, probe{p + c - 1, "c", c - 1}}) {
			const answer a = where(inspect({"where", "m", t.file, std::to_string(q.merged), "--kind", t.kind, "--json"}));
			EXPECT_EQ(a.input, q.input) << q.merged;
			EXPECT_EQ(a.input_index, std::optional<uint64_t>(q.index)) << q.merged;
			EXPECT_EQ(a.name, t.name(std::string(q.input) == "p" ? parent : child, q.index)) << q.merged;
		}
		tool_run past = inspect({"where", "m", t.file, std::to_string(p + c), "--kind", t.kind});
		// Status 2 goes with a message on the error stream: the request is refused rather than
		// answered.
		EXPECT_EQ(past.exit_status, 2) << past.out;
		EXPECT_NE(past.err.find("there is no "), std::string::npos) << past.err;
	}
	// The text form, as a user reads it.
	const std::string name = *record_tables()[0].name(file_bytes(level("c") / "level.spawn"), 3);
	const uint64_t parent_objects = record_tables()[0].count(file_bytes(level("p") / "level.spawn"));
	// Given without --kind, the command takes a level.spawn index as that of an object. The
	// child's object 3 lies 3 after the parent's objects.
	tool_run text = inspect({"where", "m", "level.spawn", std::to_string(parent_objects + 3)});
	EXPECT_EQ(text.out, "level.spawn " + std::to_string(parent_objects + 3) + ": c's object 3 \"" + name + "\"\n");
}

TEST_F(manifest_game, where_names_the_child_sector_folded_into_the_parents_main_sector)
{
	merge();
	const xr_level parent = loaded_from<xr_level>(file_bytes(level("p") / "level"));
	const xr_level child = loaded_from<xr_level>(file_bytes(level("c") / "level"));
	// cm is the child's main sector, the one that gets no number of its own in the merged level.
	const size_t p = parent.sectors.sectors.size(), c = child.sectors.sectors.size(), cm = child.main_sector();
	const std::string main = std::to_string(parent.main_sector());
	tool_run folded = inspect({"where", "m", "level", main, "--kind", "sectors"});
	EXPECT_EQ(folded.out, "level " + main + ": p's sector " + main + ", with c's sector " + std::to_string(cm) + " folded into it\n");
	// The child's other sectors follow the parent's, its main one left out of the numbering.
	for (size_t t = 0; t < c; ++t) {
		if (t == cm)
			continue;
		// Child sectors behind the main one move down by one. With p 3, c 3 and cm 1, child sector
		// 0 becomes 3 and child sector 2 becomes 4.
		const size_t merged = p + (t > cm ? t - 1 : t);
		const answer a = where(inspect({"where", "m", "level", std::to_string(merged), "--kind", "sectors", "--json"}));
		EXPECT_EQ(a.input, "c");
		EXPECT_EQ(a.input_index, std::optional<uint64_t>(t)) << merged;
	}
	// One sector was folded away, so the merged level has p + c - 1 of them and this index is the
	// first past the end.
	EXPECT_EQ(inspect({"where", "m", "level", std::to_string(p + c - 1), "--kind", "sectors"}).exit_status, 2);

	// A file changed since the merge is not answered for.
	std::string bytes = read_whole_file(level("m") / "level");
	// Flipping one bit leaves the size as it was, so only the hash can tell that the file changed.
	bytes.back() ^= 1;
	write_text_file(level("m") / "level", bytes);
	tool_run changed = inspect({"where", "m", "level", "0"});
	EXPECT_EQ(changed.exit_status, 2);
	EXPECT_NE(changed.err.find("level in " + xr_platform::native_path("levels/m") + " is not the file the merge wrote"), std::string::npos)
		<< changed.err;
}

TEST_F(manifest_game, where_answers_for_a_file_one_level_lacks_and_for_records_the_merge_left_out)
{
	// Must come before the merge: the merged level.game then holds the parent's ways alone, under
	// their old numbers.
	fs::remove(level("c") / "level.game");
	merge({"-remove_fake"});
	const std::vector<uint8_t> parent = file_bytes(level("p") / "level.game");
	const std::string way = loaded_from<xr_level_game>(parent).ways[1]->name;
	EXPECT_EQ(inspect({"where", "m", "level.game", "1"}).out, "level.game 1: p's way 1 \"" + way + "\"\n");

	// With fake faces removed the faces keep their input, not their number.
	const answer a = where(inspect({"where", "m", "level.cform", "0", "--kind", "faces", "--json"}));
	EXPECT_EQ(a.input, "p");
	EXPECT_FALSE(a.input_index);
	// Detail models found in both levels are kept once: no model is one input's.
	tool_run models = inspect({"where", "m", "level.details", "0"});
	// Status 1 with the explanation on the normal output: the file was read, but the question has
	// no answer. Refusals give 2 and use the error stream.
	EXPECT_EQ(models.exit_status, 1) << models.out << models.err;
	EXPECT_NE(models.out.find("no model can be traced to one input"), std::string::npos) << models.out;
}

TEST_F(manifest_game, verify_passes_a_copy_and_names_each_file_changed_missing_or_added)
{
	merge();
	// The copy takes the manifest along, so verify must judge the folder by its contents and not
	// by the name it was merged under.
	fs::copy(level("m"), level("copy"), fs::copy_options::recursive);
	tool_run copied = inspect({"verify", "copy"});
	EXPECT_EQ(copied.exit_status, 0) << copied.out << copied.err;
	EXPECT_NE(copied.out.find("holds what the merge wrote, and nothing was added"), std::string::npos) << copied.out;

	struct damage {
		const char* what;
		std::function<void(const fs::path&)> apply;
		// The start of the expected report, up to the bracket before details that the test leaves
		// open.
		const char* line;
	};
	const damage damages[] = {
		{"a changed byte", [](const fs::path& f) {
			std::string bytes = read_whole_file(f / "level.ai");
			bytes[bytes.size() / 2] ^= 1;
			write_text_file(f / "level.ai", bytes);
		}, "changed: level.ai ("},
		{"a deleted mesh", [](const fs::path& f) { fs::remove(f / "meshes" / "brkbl#0.ogf"); }, "missing: meshes/brkbl#0.ogf ("},
		{"an added file", [](const fs::path& f) { write_text_file(f / "terrain" / "notes.txt", "x"); }, "added: terrain/notes.txt ("},
	};
	for (const damage& d : damages) {
		SCOPED_TRACE(d.what);
		// Each case starts from an untouched copy; otherwise the damage would add up and the count
		// of 1 difference would fail from the second case on.
		fs::remove_all(level("copy"));
		fs::copy(level("m"), level("copy"), fs::copy_options::recursive);
		d.apply(level("copy"));
		tool_run run = inspect({"verify", "copy"});
		EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
		// rfind with position 0 matches only at the very start, so the difference must be the
		// first thing printed.
		EXPECT_EQ(run.out.rfind(d.line, 0), 0u) << run.out;
		const std::string summary = "\n" + xr_platform::native_path("levels/copy") + ": 1 file differs from what the manifest lists (";
		EXPECT_NE(run.out.find(summary), std::string::npos) << run.out;
		json_value doc;
		tool_run json = inspect({"verify", "copy", "--json"});
		ASSERT_TRUE(parse_json(json.out, doc)) << json.out;
		EXPECT_FALSE(doc["sound"].boolean);
		ASSERT_EQ(doc["differences"].items.size(), 1u);
	}
}

TEST_F(manifest_game, a_folder_without_a_manifest_is_refused_and_a_second_merge_replaces_one)
{
	// p is a generated input that no merge wrote, so its folder holds no manifest.
	tool_run none = inspect({"verify", "p"});
	EXPECT_EQ(none.exit_status, 2);
	EXPECT_NE(none.err.find("there is no terrastitch.manifest in "), std::string::npos) << none.err;
	EXPECT_EQ(inspect({"where", "p", "level.ai", "0"}).exit_status, 2);
	// The section has a version but no plan, so reading stops with an error naming what is
	// missing, unlike the case of no file above.
	write_text_file(level("p") / "terrastitch.manifest", "[manifest]\nversion = beta7\n");
	tool_run unreadable = inspect({"verify", "p"});
	EXPECT_EQ(unreadable.exit_status, 2);
	EXPECT_NE(unreadable.err.find("terrastitch.manifest cannot be read: [manifest] has no plan"), std::string::npos) << unreadable.err;
	// Makes p a plain input level again before it is merged.
	fs::remove(level("p") / "terrastitch.manifest");

	// The folder holding a manifest is a merged level the next merge may replace.
	merge();
	merge({"-z", "3"});
	EXPECT_EQ(manifest_of(level("m")).inputs[1].shift, (vec3f{14, 0, 3}));
	// A clean verify after the second merge shows that the new manifest describes the new files
	// and that nothing of the first merge was left behind unlisted.
	EXPECT_EQ(inspect({"verify", "m"}).exit_status, 0);
}

namespace {

// A world of three generated levels merged from a plan into w: bravo beside alpha by an explicit
// shift, charlie beside it by a rule.
class world_manifest_game : public manifest_game {
protected:
	// Replaces the base SetUp, so the levels p and c are not made. It runs after construction,
	// when names is already filled.
	void SetUp() override { make_game(names); }
	void merge_world()
	{
		// alpha comes first and has no shift, which makes it the root that the others are placed
		// against. The sections stand in the same order as names.
		write_text_file(game.path() / "world.ltx",
			"[world]\nout = w\n\n[alpha]\n\n[bravo]\nshift = 14, 0, 0\n\n[charlie]\nplace = +z of alpha\n");
		const tool_run run = run_terrastitch(game.path(), {"-plan", "world.ltx", "-quiet"});
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}
	// Each input's records of the table's kind, and where the first of each lies in the world.
	void count(const record_table& t, std::vector<std::vector<uint8_t>>& files, std::vector<uint64_t>& counts,
		std::vector<uint64_t>& firsts) const
	{
		// firsts is a running sum of the counts. Counts of 5, 0 and 4 give firsts of 0, 5 and 5,
		// so a level without the file takes up no numbers.
		uint64_t first = 0;
		for (const std::string& name : names) {
			// An empty vector stands for a file the level lacks; expect_traced skips such a level.
			files.push_back(fs::exists(level(name.c_str()) / t.file) ? file_bytes(level(name.c_str()) / t.file) : std::vector<uint8_t>());
			counts.push_back(files.back().empty() ? 0 : t.count(files.back()));
			firsts.push_back(first);
			first += counts.back();
		}
	}
	// where --json of the first and the last record of every input that has the table's file.
	void expect_traced(const record_table& t) const
	{
		SCOPED_TRACE(t.file);
		std::vector<std::vector<uint8_t>> files;
		std::vector<uint64_t> counts, firsts;
		count(t, files, counts, firsts);
		for (size_t k = 0; k < names.size(); ++k) {
			if (files[k].empty())
				continue;
			ASSERT_GT(counts[k], 1u) << names[k];
			for (uint64_t index : {uint64_t(0), counts[k] - 1}) {
				const uint64_t merged = firsts[k] + index;
				const answer a = where(inspect({"where", "w", t.file, std::to_string(merged), "--kind", t.kind, "--json"}));
				EXPECT_EQ(a.input, names[k]) << merged;
				EXPECT_EQ(a.input_index, std::optional<uint64_t>(index)) << merged;
				EXPECT_EQ(a.name, t.name(files[k], index)) << merged;
			}
		}
		// Also right when the last level lacks the file: its count is then 0 and its first is
		// already the total.
		const uint64_t total = firsts.back() + counts.back();
		EXPECT_EQ(inspect({"where", "w", t.file, std::to_string(total), "--kind", t.kind}).exit_status, 2);
	}

	// The order matters, as the manifest's inputs and the runs of merged records are both expected
	// to follow it.
	const std::vector<std::string> names = {"alpha", "bravo", "charlie"};
};

} // namespace

TEST_F(world_manifest_game, lists_every_level_of_the_plan_and_traces_each_ones_records)
{
	merge_world();
	const merge_manifest m = manifest_of(level("w"));
	EXPECT_EQ(m.plan, "world.ltx");
	EXPECT_EQ(m.options, "-plan world.ltx -ai 8");
	ASSERT_EQ(m.inputs.size(), names.size());
	for (size_t k = 0; k < names.size(); ++k)
		EXPECT_EQ(m.inputs[k].name, names[k]);
	EXPECT_EQ(m.inputs[1].shift, (vec3f{14, 0, 0}));
	// The rule's shift, as the dry run resolves it.
	const tool_run dry = run_terrastitch(game.path(), {"-plan", "world.ltx", "-dry", "-quiet"});
	// The matches point into dry.out, so dry has to live as long as they are read.
	std::smatch said;
	ASSERT_TRUE(std::regex_search(dry.out, said, std::regex("charlie: -x (\\S+) -y (\\S+) -z (\\S+)\n"))) << dry.out;
	// The comparison is exact, so the dry run must print enough digits for each number to turn
	// back into the same float.
	EXPECT_EQ(m.inputs[2].shift, (vec3f{float(std::atof(said[1].str().c_str())), float(std::atof(said[2].str().c_str())),
									 float(std::atof(said[3].str().c_str()))}));
	EXPECT_GT(m.inputs[2].shift.z, 0.f);
	// The root's level.ltx is read for the merged one; the other levels' are not.
	EXPECT_EQ(m.inputs[0].files.size(), 20u);
	EXPECT_EQ(m.inputs[1].files.size(), 19u);
	EXPECT_EQ(m.inputs[2].files.size(), 19u);
	expect_as_on_disk(m, "w");

	for (const record_table& t : record_tables())
		expect_traced(t);

	// Each later level's main sector is folded into the world's, the root's.
	const xr_level root = loaded_from<xr_level>(file_bytes(level("alpha") / "level"));
	const xr_level bravo = loaded_from<xr_level>(file_bytes(level("bravo") / "level"));
	const xr_level charlie = loaded_from<xr_level>(file_bytes(level("charlie") / "level"));
	const std::string main = std::to_string(root.main_sector());
	EXPECT_EQ(inspect({"where", "w", "level", main, "--kind", "sectors"}).out,
		"level " + main + ": alpha's sector " + main + ", with bravo's sector " + std::to_string(bravo.main_sector()) +
			" folded into it, with charlie's sector " + std::to_string(charlie.main_sector()) + " folded into it\n");
	// bravo adds one sector less than it has, its main one being folded. With 3 sectors each in
	// alpha and bravo, charlie's run starts at 5.
	const size_t before_charlie = root.sectors.sectors.size() + bravo.sectors.sectors.size() - 1;
	for (size_t t = 0; t < charlie.sectors.sectors.size(); ++t) {
		if (t == charlie.main_sector())
			continue;
		const size_t merged = before_charlie + (t > charlie.main_sector() ? t - 1 : t);
		const answer a = where(inspect({"where", "w", "level", std::to_string(merged), "--kind", "sectors", "--json"}));
		EXPECT_EQ(a.input, "charlie");
		EXPECT_EQ(a.input_index, std::optional<uint64_t>(t)) << merged;
	}

	// The world's folder is checked as a pair's is.
	EXPECT_EQ(inspect({"verify", "w"}).exit_status, 0);
	std::string bytes = read_whole_file(level("w") / "level.spawn");
	bytes[bytes.size() / 2] ^= 1;
	write_text_file(level("w") / "level.spawn", bytes);
	const tool_run changed = inspect({"verify", "w"});
	EXPECT_EQ(changed.exit_status, 1) << changed.out << changed.err;
	EXPECT_EQ(changed.out.rfind("changed: level.spawn (", 0), 0u) << changed.out;
}

// A file only the root has is its copy; one the root lacks begins with the first level that has it.
TEST_F(world_manifest_game, traces_files_some_levels_lack)
{
	// Each file tests another gap: level.game stays in the root alone, level.ps_static is missing
	// from the root, and build.lights is missing from the middle of the plan.
	for (const char* lacking : {"bravo/level.game", "charlie/level.game", "alpha/level.ps_static", "bravo/build.lights"})
		ASSERT_TRUE(fs::remove(game.path() / "levels" / lacking)) << lacking;
	merge_world();
	const merge_manifest m = manifest_of(level("w"));
	// Stops the test before the next line would read through a null pointer.
	ASSERT_NE(m.find_records("level.game"), nullptr);
	// Index 0 is the root, the only level left with the file.
	EXPECT_EQ(m.find_records("level.game")->copy_of, std::optional<size_t>(0));
	expect_as_on_disk(m, "w");
	for (const record_table& t : record_tables()) {
		const std::string file = t.file;
		// Only the files with a gap are traced here; the test above covers the others with all
		// levels present.
		if (file == "level.game" || file == "level.ps_static" || file == "build.lights")
			expect_traced(t);
	}
	EXPECT_EQ(inspect({"verify", "w"}).exit_status, 0);
}
