/*
 * Keeps, saves and reads back the account of which merged records came from which input. For each
 * level file, note_first_input sets up the record kinds and note_merged_input extends them with
 * each later input, so the calls must follow the order of the merges. Where counts no longer add
 * up, the spans are given up rather than guessed. save_manifest writes the account as sections and
 * numbered keys, and load_manifest walks the same layout through manifest_reader, which keeps the
 * first problem it meets.
 */
#include "merge/merge_manifest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/xr_content_hash.h"
#include "core/xr_ini_file.h"
#include "core/xr_ini_writer.h"

namespace {

// A kind that isn't listed counts as 0, the same as a kind without records.
uint64_t count_of(const std::vector<record_count>& counts, std::string_view kind)
{
	for (const record_count& c : counts)
		if (kind == c.kind)
			return c.count;
	return 0;
}

// One body for the const and the plain find. The pointer leads into the vector and is good only
// until a kind is added.
template <class Kinds> auto* find_kind(Kinds& kinds, std::string_view kind)
{
	auto it = std::find_if(kinds.begin(), kinds.end(), [&](const record_kind& k) { return k.kind == kind; });
	return it == kinds.end() ? nullptr : &*it;
}

// Adds the kind on first use. The reference holds until the next kind is added, so callers fetch
// it anew for each kind.
record_kind& kind_of(file_records& file, const char* kind)
{
	if (record_kind* found = file.find(kind))
		return *found;
	file.kinds.push_back(record_kind{kind, 0, false, {}, {}});
	return file.kinds.back();
}

// "0, 12, 5": the numbers of a value, or none when one is not a number.
std::optional<std::vector<uint64_t>> numbers_of(const std::string& value)
{
	std::vector<uint64_t> numbers;
	const char* p = value.c_str();
	for (;;) {
		while (*p == ' ' || *p == '\t')
			++p;
		// A digit is required here because strtoull would also take a sign. It also refuses an
		// empty value and a trailing comma: "3," fails on its second round.
		if (*p < '0' || *p > '9')
			return std::nullopt;
		char* end = nullptr;
		numbers.push_back(std::strtoull(p, &end, 10));
		p = end;
		while (*p == ' ' || *p == '\t')
			++p;
		if (*p == 0)
			return numbers;
		if (*p != ',')
			return std::nullopt;
		++p;
	}
}

std::string joined(const std::vector<uint64_t>& numbers)
{
	std::string text;
	for (uint64_t n : numbers)
		text += (text.empty() ? "" : ", ") + std::to_string(n);
	return text;
}

// Splits at commas and trims blanks; empty words are dropped, so "a, , b" gives two words and an
// empty value none.
std::vector<std::string> words_of(const std::string& value)
{
	std::vector<std::string> words;
	size_t start = 0;
	while (start <= value.size()) {
		size_t end = value.find(',', start);
		if (end == std::string::npos)
			end = value.size();
		std::string word = value.substr(start, end - start);
		// For a word of blanks alone the search gives npos and everything is erased; in the next
		// line npos + 1 wraps to 0, which is harmless on the empty word.
		word.erase(0, word.find_first_not_of(" \t"));
		word.erase(word.find_last_not_of(" \t") + 1);
		if (!word.empty())
			words.push_back(std::move(word));
		// After the last word this is size + 1, which ends the loop.
		start = end + 1;
	}
	return words;
}

// Files are listed by path, byte by byte: the order does not hang on how a folder was read.
std::vector<manifest_file> by_path(std::vector<manifest_file> files)
{
	std::sort(files.begin(), files.end(), [](const manifest_file& a, const manifest_file& b) { return a.path < b.path; });
	return files;
}

void save_files(xr_ini_writer& w, const char* section, const std::vector<manifest_file>& files)
{
	w.open_section("%s", section);
	for (const manifest_file& f : by_path(files))
		w.write_item(f.path, std::to_string(f.size) + ", " + hash_text(f.hash));
	w.close_section();
	w.write_raw("\n", 1);
}

// Reads what a saved manifest holds, naming the first section or key that is not as saved.
class manifest_reader {
public:
	manifest_reader(const xr_ini_file& ini, std::string& error) : ini_(ini), error_(error) {}

	// The pointer leads into the parsed ini and lives as long as it does. Null means the section
	// or key is missing, and an error is then set.
	const std::string* value(const std::string& section, const std::string& key)
	{
		const xr_ini_section* s = section_of(section);
		const std::string* v = s ? s->find_value(key) : nullptr;
		if (!v && error_.empty())
			error_ = "[" + section + "] has no " + key;
		return v;
	}
	std::optional<std::vector<uint64_t>> numbers(const std::string& section, const std::string& key, size_t least,
		size_t most)
	{
		const std::string* v = value(section, key);
		if (!v)
			return std::nullopt;
		auto numbers = numbers_of(*v);
		// The count is checked here, so callers may index up to the least number they asked for.
		if (!numbers || numbers->size() < least || numbers->size() > most) {
			fail(section, key, *v);
			return std::nullopt;
		}
		return numbers;
	}
	bool hash(const std::string& section, const std::string& key, uint64_t& hash)
	{
		const std::string* v = value(section, key);
		if (v && !parse_hash_text(*v, hash))
			fail(section, key, *v);
		// Also false when an earlier read failed, even if this hash is well formed.
		return v && error_.empty();
	}
	bool files(const std::string& section, std::vector<manifest_file>& files)
	{
		const xr_ini_section* s = section_of(section);
		if (!s)
			return false;
		for (const xr_ini_item& item : s->items()) {
			const std::vector<std::string> words = words_of(item.value);
			manifest_file f;
			f.path = item.key;
			// Stays empty unless there are exactly two words, so the test below never reaches for
			// a second word that isn't there.
			auto size = words.size() == 2 ? numbers_of(words[0]) : std::nullopt;
			if (!size || size->size() != 1 || !parse_hash_text(words[1], f.hash))
				return fail(section, item.key, item.value);
			f.size = (*size)[0];
			files.push_back(std::move(f));
		}
		files = by_path(std::move(files));
		return true;
	}
	bool fail(const std::string& section, const std::string& key, const std::string& value)
	{
		// Only the first problem is kept; later ones are often just its consequences. The false
		// result lets callers return the call directly.
		if (error_.empty())
			error_ = "[" + section + "] " + key + " = " + value + " is not as a merge writes it";
		return false;
	}
	bool ok() const { return error_.empty(); }

private:
	const xr_ini_section* section_of(const std::string& name)
	{
		// Asked first, so that a missing section becomes an error text for the caller.
		if (ini_.has_section(name))
			return &ini_.find_section(name);
		if (error_.empty())
			error_ = "there is no section [" + name + "]";
		return nullptr;
	}

	const xr_ini_file& ini_;
	// The error text is the reader's whole state: empty means all is well, so it must be empty
	// when reading starts.
	std::string& error_;
};

// Reads the total under the kind's own name, then the numbered spans and folds. Numbering starts
// at 0 and the first missing number ends the list, so a key behind a gap is not read.
bool load_kind(manifest_reader& in, const std::string& section, const xr_ini_section& items, record_kind& kind)
{
	auto total = in.numbers(section, kind.kind, 1, 1);
	if (!total)
		return false;
	kind.total = (*total)[0];
	kind.combined = items.find_value(kind.kind + ".combined") != nullptr;
	for (size_t n = 0; items.find_value(kind.kind + "." + std::to_string(n)); ++n) {
		auto v = in.numbers(section, kind.kind + "." + std::to_string(n), 3, 4);
		if (!v)
			return false;
		// "1, 200, 50, 0" says that merged records 200 to 249 are input 1's records from 0 on;
		// without the fourth number the input's own numbering is unknown.
		record_span span{size_t((*v)[0]), (*v)[1], (*v)[2], std::nullopt};
		if (v->size() == 4)
			span.input_first = (*v)[3];
		kind.spans.push_back(span);
	}
	for (size_t n = 0; items.find_value(kind.kind + ".fold." + std::to_string(n)); ++n) {
		auto v = in.numbers(section, kind.kind + ".fold." + std::to_string(n), 3, 3);
		if (!v)
			return false;
		kind.folds.push_back({size_t((*v)[0]), (*v)[1], (*v)[2]});
	}
	return true;
}

// The file's records of a kind changed in number between merges (a merged file read back drops
// what its save left out): one input's records stay that input's, unnumbered; of more, none is known.
void note_changed_total(record_kind& kind, uint64_t now)
{
	// Without spans there is no input to credit, so that case counts as not traceable too.
	const bool one_input = !kind.spans.empty() &&
		std::all_of(kind.spans.begin(), kind.spans.end(), [&](const record_span& s) { return s.input == kind.spans[0].input; });
	const size_t input = one_input ? kind.spans[0].input : 0;
	// Once set, combined stays set.
	kind.combined = kind.combined || !one_input;
	kind.spans.clear();
	kind.folds.clear();
	// If input 0 had 40 records and 38 are left, one span 0 to 37 remains, without input_first,
	// since which two went is unknown.
	if (one_input && now > 0)
		kind.spans.push_back({input, 0, now, std::nullopt});
}

} // namespace

record_kind* file_records::find(std::string_view kind) { return find_kind(kinds, kind); }
const record_kind* file_records::find(std::string_view kind) const { return find_kind(kinds, kind); }

// Adds an empty entry for a file not yet listed. Adding another file may move the entries, so the
// reference shouldn't be kept across calls.
file_records& merge_manifest::records_of(std::string_view file)
{
	for (file_records& r : records)
		if (r.file == file)
			return r;
	records.push_back({std::string(file), {}, std::nullopt});
	return records.back();
}

const file_records* merge_manifest::find_records(std::string_view file) const
{
	for (const file_records& r : records)
		if (r.file == file)
			return &r;
	return nullptr;
}

std::string manifest_number(float v)
{
	char text[32];
	// Nine significant digits identify any float: 0.1f is written as 0.100000001 and reads back as
	// the same value.
	std::snprintf(text, sizeof(text), "%.9g", double(v));
	return text;
}

uint64_t files_hash(const std::vector<manifest_file>& files)
{
	xr_content_hash hash;
	// Sorts a copy, so the result doesn't depend on the caller's order and the caller's list stays
	// as it was.
	for (const manifest_file& f : by_path(files)) {
		const std::string line = f.path + " " + std::to_string(f.size) + " " + hash_text(f.hash) + "\n";
		hash.update(line.data(), line.size());
	}
	return hash.digest();
}

void note_first_input(file_records& file, size_t input, const std::vector<record_count>& read,
	const std::vector<record_count>& kept)
{
	for (const record_count& c : kept) {
		record_kind& kind = kind_of(file, c.kind);
		kind.total = c.count;
		// A kind without records is still listed with its total of 0, but gets no span.
		if (c.count == 0)
			continue;
		record_span span{input, 0, c.count, std::nullopt};
		// Equal counts are taken to mean that nothing was left out, so the merged numbers are the
		// input's own.
		if (count_of(read, c.kind) == c.count)
			span.input_first = 0;
		kind.spans.push_back(span);
	}
}

// Decides per kind from the counts alone. With 100 records before, 50 read and kept, and 150
// after, the input gets the span 100 to 149, starting at its record 0. If the sum doesn't fit, the
// kind becomes combined.
void note_merged_input(file_records& file, size_t input, const std::vector<record_count>& before,
	const std::vector<record_count>& read, const std::vector<record_count>& kept, const std::vector<record_count>& after,
	const std::optional<std::pair<std::string_view, record_fold>>& fold)
{
	for (const record_count& c : after) {
		record_kind& kind = kind_of(file, c.kind);
		const uint64_t first = count_of(before, c.kind);
		// The total noted by the last merge no longer matches, so the old spans must be put right
		// before new ones go behind them.
		if (kind.total != first)
			note_changed_total(kind, first);
		kind.total = c.count;
		const uint64_t count = count_of(kept, c.kind);
		const uint64_t read_count = count_of(read, c.kind);
		// The fold concerns one kind only, and its index must lie within what was read.
		const bool folds_one = fold && fold->first == c.kind && fold->second.input_index < read_count;
		if (folds_one && first + read_count - 1 == c.count) {
			// The folded record leaves a gap in the input's numbering: one span before it, one after.
			const uint64_t folded = fold->second.input_index;
			// With 10 records before, 5 read and record 2 folded, 14 remain: merged 10 and 11 are
			// the input's 0 and 1, merged 12 and 13 its 3 and 4. Folding the first or last record
			// leaves just one span.
			if (folded > 0)
				kind.spans.push_back({input, first, folded, 0});
			if (read_count - 1 > folded)
				kind.spans.push_back({input, first + folded, read_count - 1 - folded, folded + 1});
			// Keeps the folded record traceable, as no span covers it.
			kind.folds.push_back({input, folded, fold->second.merged_index});
		} else if (first + count == c.count && !kind.combined) {
			// An input that adds nothing gets no span. When fewer records were kept than read, the
			// span goes without input_first.
			if (count > 0)
				kind.spans.push_back({input, first, count, read_count == count ? std::optional<uint64_t>(0) : std::nullopt});
		} else {
			// Records were matched, dropped or moved: what lies where is not known for any input.
			kind.combined = true;
			// Earlier inputs lose their spans as well, and a later plain append can't add one,
			// since it requires a kind that isn't combined.
			kind.spans.clear();
			kind.folds.clear();
		}
	}
}

// Each list is announced before its sections: the number of inputs, the level files and the kinds
// tell load_manifest which sections and keys to look for.
std::string save_manifest(const merge_manifest& manifest)
{
	xr_ini_writer w;
	const std::string heading = "; what this level was merged from; terrastitch-inspect verify checks the folder against it\n";
	w.write_raw(heading.data(), heading.size());
	w.open_section("manifest");
	w.write_item("version", manifest.version);
	w.write_item("plan", manifest.plan);
	w.write_item("options", manifest.options);
	w.write_item("inputs", std::to_string(manifest.inputs.size()));
	std::string files;
	for (const file_records& r : manifest.records)
		files += (files.empty() ? "" : ", ") + r.file;
	w.write_item("level_files", files);
	w.close_section();
	w.write_raw("\n", 1);

	for (size_t i = 0; i < manifest.inputs.size(); ++i) {
		const manifest_input& input = manifest.inputs[i];
		w.open_section("input.%zu", i);
		w.write_item("name", input.name);
		w.write_item("shift", manifest_number(input.shift.x) + ", " + manifest_number(input.shift.y) + ", " + manifest_number(input.shift.z));
		w.write_item("size", std::to_string(input.size));
		w.write_item("hash", hash_text(input.hash));
		w.close_section();
		w.write_raw("\n", 1);
		save_files(w, ("input." + std::to_string(i) + ".files").c_str(), input.files);
	}

	for (const file_records& r : manifest.records) {
		w.open_section("records.%s", r.file.c_str());
		std::string kinds;
		for (const record_kind& k : r.kinds)
			kinds += (kinds.empty() ? "" : ", ") + k.kind;
		w.write_item("kinds", kinds);
		// Written only when set; on loading, the key's presence is what sets it.
		if (r.copy_of)
			w.write_item("copy_of", std::to_string(*r.copy_of));
		for (const record_kind& k : r.kinds) {
			w.write_item(k.kind, std::to_string(k.total));
			if (k.combined)
				w.write_item(k.kind + ".combined", "yes");
			// Numbered from 0 without gaps, as load_kind stops at the first missing number.
			for (size_t n = 0; n < k.spans.size(); ++n) {
				const record_span& s = k.spans[n];
				std::vector<uint64_t> v = {s.input, s.first, s.count};
				// Only a span with known numbering gets a fourth value; on loading, the count of
				// values tells the two forms apart.
				if (s.input_first)
					v.push_back(*s.input_first);
				w.write_item(k.kind + "." + std::to_string(n), joined(v));
			}
			for (size_t n = 0; n < k.folds.size(); ++n) {
				const record_fold& f = k.folds[n];
				w.write_item(k.kind + ".fold." + std::to_string(n), joined({f.input, f.input_index, f.merged_index}));
			}
		}
		w.close_section();
		w.write_raw("\n", 1);
	}
	save_files(w, "files", manifest.files);
	return std::string(reinterpret_cast<const char*>(w.data()), w.size());
}

// Fills the manifest as it reads, so after a false result it may hold part of the data and
// shouldn't be used.
bool load_manifest(const char* text, size_t size, merge_manifest& manifest, std::string& error)
{
	// The reader takes a non-empty text for a failure, so one left from an earlier call would
	// spoil this load.
	error.clear();
	xr_ini_file ini;
	if (!ini.parse(text, text + size, k_manifest_file)) {
		error = "it is not an LTX text";
		return false;
	}
	manifest_reader in(ini, error);
	const std::string* version = in.value("manifest", "version");
	const std::string* plan = in.value("manifest", "plan");
	const std::string* options = in.value("manifest", "options");
	auto inputs = in.numbers("manifest", "inputs", 1, 1);
	const std::string* level_files = in.value("manifest", "level_files");
	// One check covers all five reads, as each failed one leaves an error; past it the pointers
	// and numbers may be used.
	if (!in.ok())
		return false;
	manifest.version = *version;
	manifest.plan = *plan;
	manifest.options = *options;
	// A count larger than the sections present ends with an error at the first missing input
	// section.
	for (uint64_t i = 0; i < (*inputs)[0]; ++i) {
		const std::string section = "input." + std::to_string(i);
		manifest_input input;
		const std::string* name = in.value(section, "name");
		const std::string* shift = in.value(section, "shift");
		auto input_size = in.numbers(section, "size", 1, 1);
		// The earlier reads are checked first, so name, shift and size are known to be there when
		// used below.
		if (!in.ok() || !in.hash(section, "hash", input.hash) || !in.files(section + ".files", input.files))
			return false;
		const std::vector<std::string> axes = words_of(*shift);
		float* xyz[3] = {&input.shift.x, &input.shift.y, &input.shift.z};
		for (size_t a = 0; a < 3; ++a) {
			char* end = nullptr;
			// The word count is tested before a word is touched. The comma then stores the value
			// and refuses leftover text, so "1.5m" fails.
			if (axes.size() != 3 || (*xyz[a] = std::strtof(axes[a].c_str(), &end), *end != 0))
				return in.fail(section, "shift", *shift);
		}
		input.name = *name;
		input.size = (*input_size)[0];
		manifest.inputs.push_back(std::move(input));
	}
	for (const std::string& file : words_of(*level_files)) {
		const std::string section = "records." + file;
		const std::string* kinds = in.value(section, "kinds");
		if (!kinds)
			return false;
		file_records records{file, {}, std::nullopt};
		// The section exists at this point, because its kinds key was just read.
		const xr_ini_section& items = ini.find_section(section);
		// Looked up directly because the key is optional: asking through the reader would record
		// its absence as an error.
		if (items.find_value("copy_of")) {
			auto input = in.numbers(section, "copy_of", 1, 1);
			if (!input)
				return false;
			records.copy_of = size_t((*input)[0]);
		}
		for (const std::string& kind : words_of(*kinds)) {
			// Added first and filled in place; load_kind needs the name already set, as it builds
			// its keys from it.
			records.kinds.push_back(record_kind{kind, 0, false, {}, {}});
			if (!load_kind(in, section, items, records.kinds.back()))
				return false;
		}
		manifest.records.push_back(std::move(records));
	}
	// The section is required even when it lists no files; this last read decides the result.
	return in.files("files", manifest.files);
}
