/*
 * Checks how a merge keeps account of where records came from, and the text that account is saved
 * as. The span tests give counts to note_first_input and then note_merged_input, and compare the
 * spans_text of one kind with a literal. The calls must follow the order of the inputs, because a
 * merge is told how many records the world held before it. The text tests save a hand-built
 * merge_manifest and load it back, whole or with one piece replaced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/merge_manifest.h"

namespace {

using counts = std::vector<record_count>;

// Spans come first, then folds, then the combined flag, so one string comparison covers them
// together. A kind expected to be just " combined" must have no spans and no folds left.
std::string spans_text(const record_kind& kind)
{
	std::string text;
	for (const record_span& s : kind.spans)
		text += "[" + std::to_string(s.input) + ": " + std::to_string(s.first) + "+" + std::to_string(s.count) +
			(s.input_first ? " from " + std::to_string(*s.input_first) : std::string(" untraced")) + "]";
	for (const record_fold& f : kind.folds)
		text += "(" + std::to_string(f.input) + "'s " + std::to_string(f.input_index) + " into " +
			std::to_string(f.merged_index) + ")";
	return text + (kind.combined ? " combined" : "");
}

// Three inputs into one file: the first as read, then two merges, one of them folding a record.
file_records three_merges(const std::optional<std::pair<std::string_view, record_fold>>& fold)
{
	file_records file{"level", {}, std::nullopt};
	note_first_input(file, 0, {{"sectors", 4}, {"visuals", 10}}, {{"sectors", 4}, {"visuals", 10}});
	// The second input's sector 1 folds into sector 0 when a fold is given (the process drops it).
	const uint64_t kept = fold ? 2 : 3;
	// The counts are the world's before the merge, the input's as read, the input's as kept, and
	// the world's after. Without a fold 4 + 3 gives 7 sectors, with it 4 + 2 gives 6.
	note_merged_input(file, 1, {{"sectors", 4}, {"visuals", 10}}, {{"sectors", 3}, {"visuals", 5}},
		{{"sectors", kept}, {"visuals", 5}}, {{"sectors", 4 + kept}, {"visuals", 15}}, fold);
	note_merged_input(file, 2, {{"sectors", 4 + kept}, {"visuals", 15}}, {{"sectors", 1}, {"visuals", 2}},
		{{"sectors", 1}, {"visuals", 2}}, {{"sectors", 5 + kept}, {"visuals", 17}});
	return file;
}

} // namespace

TEST(merge_manifest, merges_give_each_input_the_span_behind_the_records_before_it)
{
	const file_records plain = three_merges(std::nullopt);
	EXPECT_EQ(spans_text(*plain.find("visuals")), "[0: 0+10 from 0][1: 10+5 from 0][2: 15+2 from 0]");
	EXPECT_EQ(spans_text(*plain.find("sectors")), "[0: 0+4 from 0][1: 4+3 from 0][2: 7+1 from 0]");
	EXPECT_EQ(plain.find("sectors")->total, 8u);

	// Input 1's sector 1 goes into merged record 0 and takes no place of its own, which splits
	// that input's span: sector 0 lands at 4, sector 2 at 5, and input 2 starts at 6 instead of 7.
	const file_records folded = three_merges(std::pair<std::string_view, record_fold>{"sectors", {1, 1, 0}});
	EXPECT_EQ(spans_text(*folded.find("sectors")), "[0: 0+4 from 0][1: 4+1 from 0][1: 5+1 from 2][2: 6+1 from 0](1's 1 into 0)");
	EXPECT_EQ(spans_text(*folded.find("visuals")), "[0: 0+10 from 0][1: 10+5 from 0][2: 15+2 from 0]");
}

TEST(merge_manifest, records_left_out_or_matched_are_not_traced_record_by_record)
{
	struct merge_case {
		const char* what;
		counts read, kept, after;
		const char* expected;
	};
	// Of 10 faces read 7 are kept and the counts cannot say which, so the span 5+7 stays untraced.
	// For the models 5 + 3 would be 8 but the world ends with 6, so some were matched and the
	// spans are given up. An empty input adds no span.
	const merge_case cases[] = {
		{"the child's fake faces removed", {{"faces", 10}}, {{"faces", 7}}, {{"faces", 12}}, "[0: 0+5 from 0][1: 5+7 untraced]"},
		{"models matched with the parent's", {{"models", 3}}, {{"models", 3}}, {{"models", 6}}, " combined"},
		{"an empty child", {{"faces", 0}}, {{"faces", 0}}, {{"faces", 5}}, "[0: 0+5 from 0]"},
	};
	for (const merge_case& c : cases) {
		file_records file{"f", {}, std::nullopt};
		const char* kind = c.read[0].kind;
		note_first_input(file, 0, {{kind, 5}}, {{kind, 5}});
		note_merged_input(file, 1, {{kind, 5}}, c.read, c.kept, c.after);
		EXPECT_EQ(spans_text(*file.find(kind)), c.expected) << c.what;
	}
	// Once combined, a later input's plain append does not make the kind traceable again.
	file_records file{"f", {}, std::nullopt};
	note_first_input(file, 0, {{"models", 5}}, {{"models", 5}});
	note_merged_input(file, 1, {{"models", 5}}, {{"models", 3}}, {{"models", 3}}, {{"models", 6}});
	note_merged_input(file, 2, {{"models", 6}}, {{"models", 2}}, {{"models", 2}}, {{"models", 8}});
	EXPECT_EQ(spans_text(*file.find("models")), " combined");

	// The world's records changed in number between two merges (a merged file read back without
	// some): one input's stay its own, unnumbered; of several, none is known; later inputs append.
	file_records one{"f", {}, std::nullopt};
	// Input 0 left 5 faces but the next merge starts from 4. Those 4 must still be input 0's,
	// though which one is gone is unknown.
	note_first_input(one, 0, {{"faces", 5}}, {{"faces", 5}});
	note_merged_input(one, 1, {{"faces", 4}}, {{"faces", 2}}, {{"faces", 2}}, {{"faces", 6}});
	EXPECT_EQ(spans_text(*one.find("faces")), "[0: 0+4 untraced][1: 4+2 from 0]");
	file_records two{"f", {}, std::nullopt};
	// Here 7 faces from two inputs become 6 before the third merge, and the lost one may be from
	// either. The kind turns combined although 6 + 3 = 9 is a plain append.
	note_first_input(two, 0, {{"faces", 5}}, {{"faces", 5}});
	note_merged_input(two, 1, {{"faces", 5}}, {{"faces", 2}}, {{"faces", 2}}, {{"faces", 7}});
	note_merged_input(two, 2, {{"faces", 6}}, {{"faces", 3}}, {{"faces", 3}}, {{"faces", 9}});
	EXPECT_EQ(spans_text(*two.find("faces")), " combined");
}

TEST(merge_manifest, saved_text_loads_back_to_the_same_manifest)
{
	merge_manifest m;
	m.version = "beta7";
	m.options = "-parent castle -child swamp -x 42 -y 0 -z -0.5 -ai 8";
	// The 30 is the sum of the two file sizes, 10 + 20. Swamp's all-ones hash checks that 64 bits
	// survive the text.
	m.inputs.push_back({"castle", {}, 30, 0, {{"level", 10, 0x1111}, {"level.ai", 20, 0x2222}}});
	m.inputs.push_back({"swamp", {42, 0, -0.5f}, 7, 0, {{"level", 7, 0xffffffffffffffffull}}});
	for (manifest_input& input : m.inputs)
		input.hash = files_hash(input.files);
	m.records.push_back(three_merges(std::pair<std::string_view, record_fold>{"sectors", {1, 1, 0}}));
	file_records copied{"level.game", {}, 0};
	m.records.push_back(copied);
	file_records matched{"level.details", {}, std::nullopt};
	note_first_input(matched, 0, {{"models", 2}}, {{"models", 2}});
	note_merged_input(matched, 1, {{"models", 2}}, {{"models", 2}}, {{"models", 2}}, {{"models", 3}});
	m.records.push_back(matched);
	m.files = {{"level", 17, 0xabc}, {"terrain/grass.dds", 4, 0}, {"meshes/brkbl#0.ogf", 9, 0x5}, {"lmap#1_1.dds", 3, 1}};

	const std::string text = save_manifest(m);
	merge_manifest back;
	std::string error;
	ASSERT_TRUE(load_manifest(text.data(), text.size(), back, error)) << error << "\n" << text;
	// Equal text covers the fields not looked at below. It would miss a field that save_manifest
	// leaves out, hence the direct comparisons with m.
	EXPECT_EQ(save_manifest(back), text);
	EXPECT_EQ(back.options, m.options);
	ASSERT_EQ(back.inputs.size(), 2u);
	EXPECT_EQ(back.inputs[1].shift, m.inputs[1].shift);
	EXPECT_EQ(back.inputs[1].files[0].hash, 0xffffffffffffffffull);
	ASSERT_EQ(back.records.size(), 3u);
	EXPECT_EQ(spans_text(*back.records[0].find("sectors")), spans_text(*m.records[0].find("sectors")));
	EXPECT_EQ(back.records[1].copy_of, std::optional<size_t>(0));
	EXPECT_TRUE(back.records[2].find("models")->combined);
	ASSERT_EQ(back.files.size(), 4u);
}

TEST(merge_manifest, load_names_the_first_entry_that_is_not_as_saved)
{
	merge_manifest m;
	m.version = "beta7";
	m.inputs.push_back({"castle", {}, 10, 0, {{"level", 10, 0x1111}}});
	m.files = {{"level", 17, 0xabc}};
	const std::string good = save_manifest(m);
	struct damage {
		const char* from;
		const char* to;
		const char* named;
	};
	// The from strings must match the saved text to the character, padding and 16 hex digits
	// included. A change in the layout stops the test at the ASSERT_NE below, before a load that
	// would prove nothing.
	const damage damages[] = {
		{"= 17, 0000000000000abc", "= 17, 0abc", "[files] level = 17, 0abc"},
		{"= 10, 0000000000001111", "= ten, 0000000000001111", "[input.0.files] level = ten, 0000000000001111"},
		{"[input.0]", "[input.zero]", "there is no section [input.0]"},
		{"inputs                             = 1", "inputs = 1, 2", "[manifest] inputs = 1, 2"},
		{"         version", "         release", "[manifest] has no version"},
	};
	for (const damage& d : damages) {
		std::string text = good;
		const size_t at = text.find(d.from);
		ASSERT_NE(at, std::string::npos) << d.from << "\n" << text;
		text.replace(at, std::string(d.from).size(), d.to);
		merge_manifest back;
		std::string error;
		EXPECT_FALSE(load_manifest(text.data(), text.size(), back, error)) << d.to;
		EXPECT_NE(error.find(d.named), std::string::npos) << error;
	}
}
