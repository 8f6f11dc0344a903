/*
 * Traces one record of a merged level file back to the input it came from, and prints the answer
 * as a sentence or as JSON. The command reads the merge's manifest from the level's folder, checks
 * that the file on disk still matches it, then loads the file to count and name its records. The
 * origin comes from the manifest alone and the name from the loaded object. Requests that cannot
 * be answered are thrown as inspect_stop before anything is printed.
 */
#include "inspect/manifest_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/xr_content_hash.h"
#include "core/xr_file_system.h"
#include "entities/xr_ai_way.h"
#include "entities/xr_entity.h"
#include "entities/xr_level_spawn.h"
#include "inspect/command_words.h"
#include "inspect/folder_manifest.h"
#include "inspect/inspect_text.h"
#include "inspect/level_location.h"
#include "merge/manifest_files.h"
// The steps of the formats whose loaded objects are looked into: step_object_of<T> is the same
// class wherever it is made.
#include "merge/merge_level_game.h"
#include "merge/merge_level_spawn.h"
#include "merge/merge_lists.h"
#include "merge/merge_steps.h"
#include "world/xr_level_ps_static.h"
#include "world/xr_level_snd_static.h"

namespace {

struct where_options {
	std::string level;
	std::string file;
	uint64_t index = 0;
	std::optional<std::string> kind;
	bool json = false;
};

// Options may stand anywhere among the three plain words, which are told apart by their order
// alone: level, file, index. A repeated --kind keeps the last value.
where_options parse(int argc, const char* const* argv)
{
	where_options o;
	level_words words_given("where", 3, "the merged level, a level file and a record index");
	command_words words(argc, argv, 2);
	while (words.next()) {
		if (words.word() == "--json")
			o.json = true;
		else if (auto kind = words.value("--kind"))
			o.kind = std::move(*kind);
		else
			words_given.take(words.word());
	}
	const std::vector<std::string>& given = words_given.given();
	o.level = given[0];
	o.file = given[1];
	char* end = nullptr;
	const std::string& index = given[2];
	o.index = std::strtoull(index.c_str(), &end, 10);
	// strtoull skips leading blanks and accepts a sign, so the first character must be a digit;
	// the end check turns away trailing text such as "12a". A number too large for 64 bits becomes
	// the largest value, which the range check in run_where then refuses.
	if (index.empty() || index[0] < '0' || index[0] > '9' || *end != 0)
		throw inspect_stop{"where: the record index \"" + index + "\" is no number", true};
	return o;
}

// The cast is unchecked: T must be the class that the file's own merge step creates, which is why
// record_name tests the file name before each call.
template <class T> const T& object_of(const step_object& loaded) { return static_cast<const step_object_of<T>&>(loaded).object; }

// The record's own name, read from the merged file, where its format gives records one.
std::optional<std::string> record_name(const std::string& file, const std::string& kind, uint64_t index,
	const step_object& loaded)
{
	// The index is used unchecked here and below, so the caller must have compared it with the
	// record count first.
	if (file == "level.spawn" && kind == "objects")
		return object_of<xr_level_spawn>(loaded).entities[index]->name;
	if (file == "level.game" && kind == "ways")
		return object_of<xr_level_game>(loaded).ways[index]->name;
	if (file == "level.snd_static")
		return object_of<xr_level_snd_static>(loaded).records[index].name;
	if (file == "level.ps_static")
		return object_of<xr_level_ps_static>(loaded).records[index].name;
	return std::nullopt;
}

// What the manifest says of one merged record.
struct traced_record {
	// None when the merge combined the records of its kind.
	std::optional<size_t> input;
	// Can be empty while input is set: the manifest then knows the input but not the record's
	// number there.
	std::optional<uint64_t> input_index;
	// Records of other inputs folded into this one.
	std::vector<record_fold> folded;
};

// kind may be null only when the whole file is a copy of one input; that case returns first, with
// the index unchanged.
traced_record trace(const file_records& records, const record_kind* kind, uint64_t index)
{
	traced_record t;
	if (records.copy_of) {
		t.input = records.copy_of;
		t.input_index = index;
		return t;
	}
	if (kind->combined)
		return t;
	for (const record_span& span : kind->spans) {
		// Testing the lower bound first keeps the unsigned subtraction from wrapping, and
		// subtracting avoids overflow in first + count. With first 100, count 50 and input_first
		// 10, index 120 lies 20 into the span and gives input record 30.
		if (index >= span.first && index - span.first < span.count) {
			t.input = span.input;
			if (span.input_first)
				t.input_index = *span.input_first + (index - span.first);
		}
	}
	for (const record_fold& fold : kind->folds)
		if (fold.merged_index == index)
			t.folded.push_back(fold);
	return t;
}

const merge_step_entry* step_of(const std::string& file)
{
	for (const merge_step_entry& step : merge_steps())
		if (file == step.file_name)
			return &step;
	return nullptr;
}

} // namespace

int run_where(int argc, const char* const* argv)
{
	const where_options o = parse(argc, argv);
	open_game_folders();
	const std::string folder = locate_level(o.level, k_level_alias);
	const merge_manifest manifest = read_folder_manifest(k_level_alias, folder);
	const file_records* records = manifest.find_records(o.file);
	const merge_step_entry* step = step_of(o.file);
	if (!records || !step)
		throw inspect_stop{"where: the manifest of " + folder + " lists no level file " + o.file};

	// The ranges hold for the file the merge wrote, not for one changed since: looked at before it loads.
	manifest_file present{o.file};
	std::string error;
	const auto written = std::find_if(manifest.files.begin(), manifest.files.end(), [&](const manifest_file& f) { return f.path == o.file; });
	// Size and hash must both match. If the manifest has no entry for the file, or describe_file
	// returns false, nothing is compared and the load below decides.
	if (written != manifest.files.end() && describe_file(xr_file_system::instance().path_in(k_level_alias, o.file), present, error) &&
		(present.size != written->size || present.hash != written->hash))
		throw inspect_stop{"where: " + o.file + " in " + folder + " is not the file the merge wrote (the manifest lists " +
			std::to_string(written->size) + " bytes, hash " + hash_text(written->hash) +
			"), so the manifest does not tell where its records came from"};
	std::unique_ptr<step_object> loaded = load_level_file(xr_file_system::instance(), step->create, k_level_alias, step->file_name);
	if (!loaded)
		throw inspect_stop{"where: there is no " + o.file + " in " + folder};
	const std::vector<record_count> counts = loaded->count_records();
	if (counts.empty())
		throw inspect_stop{"where: " + o.file + " holds no numbered records"};
	// Without --kind, the first kind the loaded file counts is taken.
	const std::string kind = o.kind ? *o.kind : counts[0].kind;
	const record_count* count = nullptr;
	std::string kinds;
	for (const record_count& c : counts) {
		kinds += (kinds.empty() ? "" : ", ") + std::string(c.kind);
		if (kind == c.kind)
			count = &c;
	}
	if (!count)
		throw inspect_stop{"where: " + o.file + " holds no " + kind + " (its records: " + kinds + ")", true};
	const std::string noun(record_noun(kind));
	// Indexes start at 0, so with 25 records the last valid one is 24. record_name relies on this
	// check.
	if (o.index >= count->count)
		throw inspect_stop{"where: " + o.file + " in " + folder + " holds " + std::to_string(count->count) + " " + kind +
			": there is no " + noun + " " + std::to_string(o.index)};
	const record_kind* listed = records->find(kind);
	// A copied file needs no entry for the kind, but trace reads the spans and folds of any other.
	if (!records->copy_of && !listed)
		throw inspect_stop{"where: the manifest of " + folder + " lists no " + kind + " of " + o.file};

	const traced_record t = trace(*records, listed, o.index);
	const std::optional<std::string> name = record_name(o.file, kind, o.index, *loaded);
	// An input number beyond the manifest's list is still printed, as a plain number.
	auto input_name = [&](size_t input) {
		return input < manifest.inputs.size() ? manifest.inputs[input].name : "input " + std::to_string(input);
	};
	std::string out;
	if (o.json) {
		auto optional_number = [](const std::optional<uint64_t>& n) { return n ? std::to_string(*n) : std::string("null"); };
		out = "{\n  \"level\": " + json_string(folder) + ",\n  \"file\": " + json_string(o.file) + ",\n  \"kind\": " +
			json_string(kind) + ",\n  \"index\": " + std::to_string(o.index) + ",\n  \"input\": " +
			(t.input ? json_string(input_name(*t.input)) : "null") + ",\n  \"input_number\": " +
			optional_number(t.input ? std::optional<uint64_t>(*t.input) : std::nullopt) + ",\n  \"input_index\": " +
			optional_number(t.input_index) + ",\n  \"name\": " + (name ? json_string(*name) : "null") + ",\n  \"folded\": [";
		for (size_t i = 0; i < t.folded.size(); ++i)
			out += std::string(i ? ", " : "") + "{\"input\": " + json_string(input_name(t.folded[i].input)) +
				", \"input_index\": " + std::to_string(t.folded[i].input_index) + "}";
		out += "]\n}\n";
	} else {
		out = o.file + " " + std::to_string(o.index) + ": ";
		// Three outcomes: no single input, a known input without the record's number, or both
		// known.
		if (!t.input)
			out += "the merge combined the " + kind + " of its inputs, so no " + noun + " can be traced to one input";
		else if (!t.input_index)
			out += "one of " + input_name(*t.input) + "'s " + kind + " (the merge left some of them out, so which one is not kept)";
		else
			out += input_name(*t.input) + "'s " + noun + " " + std::to_string(*t.input_index);
		if (name)
			out += " \"" + *name + "\"";
		for (const record_fold& fold : t.folded)
			out += ", with " + input_name(fold.input) + "'s " + noun + " " + std::to_string(fold.input_index) + " folded into it";
		out += "\n";
	}
	std::fwrite(out.data(), 1, out.size(), stdout);
	// A combined record still prints its answer, but exits as failed so that scripts can tell it
	// from a traced one.
	return t.input ? k_exit_passed : k_exit_failed;
}
