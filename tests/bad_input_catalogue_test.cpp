// Damaged copies of every sample level file, each made the same way for every loader: cut at each
// chunk boundary and inside each chunk header, every prefix of the files that are not chunked, chunk
// sizes beyond the data, a huge value in any field, deep nesting. A bad input must end in the fatal
// report, never in a crash, a hang or undefined behaviour. The report is caught through the fatal
// handler, so thousands of cases run in one process (and, under the sanitizers, the unwinding is
// checked for leaks). Unknown versions and wrong magic values are format-specific: each format's
// own tests hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/xr_log.h"
#include "tests/format_table.h"
#include "tests/test_support.h"
#include "tools/sample_level.h"

namespace {

using bytes = std::vector<uint8_t>;

// How a load ended: no fatal report, or the report's text and unit.
struct outcome {
	bool fatal = false;
	std::string text;
	std::string unit;
	unsigned line = 0;
};

struct fatal_stop {
	outcome what;
};

[[noreturn]] void throw_fatal(const char* text, std::string_view unit, unsigned line)
{
	throw fatal_stop{{true, text, std::string(unit), line}};
}

uint32_t get_u32(const bytes& file, size_t at)
{
	return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24;
}

void put_u32(bytes& file, size_t at, uint32_t v)
{
	for (unsigned k = 0; k < 4; ++k)
		file[at + k] = uint8_t(v >> (8 * k));
}

// The offsets of the top-level chunk headers when the file is a sequence of whole chunks; none for
// a file of other records.
std::vector<size_t> chunk_offsets(const bytes& file)
{
	std::vector<size_t> offsets;
	size_t at = 0;
	while (at + 8 <= file.size()) {
		offsets.push_back(at);
		at += 8 + size_t(get_u32(file, at + 4));
	}
	return at == file.size() ? offsets : std::vector<size_t>{};
}

bytes prefix(const bytes& file, size_t n)
{
	return bytes(file.begin(), file.begin() + ptrdiff_t(n));
}

// The leading chunks of a list file that fit in the limit (at least one): still a valid list,
// short enough to damage at every field.
bytes whole_chunks_within(const bytes& file, size_t limit)
{
	size_t end = 0;
	for (size_t at : chunk_offsets(file)) {
		if (at > limit)
			break;
		end = at;
	}
	return end ? prefix(file, end) : file;
}

// The units a file's own checks report from (a unit matches every unit its name begins); list files
// load a cut at a chunk boundary as a shorter list.
struct file_expectation {
	const char* name;
	std::vector<const char*> own_units;
	bool boundary_cut_loads;
};

const file_expectation k_files[] = {
	{"level", {"xr_level", "xr_ogf", "xr_geom_buf"}, false},
	{"level.geom", {"xr_level_geom", "xr_geom_buf"}, false},
	{"level.geomx", {"xr_level_geom", "xr_geom_buf"}, false},
	{"level.cform", {"xr_cform", "xr_level_cform"}, false},
	{"level.ai", {"xr_level_ai", "xr_ai_node"}, false},
	{"level.graph", {"xr_level_graph", "xr_ai_graph"}, false},
	{"level.gct", {"xr_level_gct"}, false},
	{"level.details", {"xr_level_details", "xr_level_dm", "xr_geom_buf"}, false},
	{"level.game", {"xr_ai_way"}, true},
	{"level.spawn", {"xr_level_spawn", "xr_packet", "xr_entity"}, true},
	{"level.snd_static", {"xr_level_snd_static", "xr_record_list"}, true},
	{"level.ps_static", {"xr_level_ps_static", "xr_record_list"}, true},
	{"level.snd_env", {"xr_level_snd_env", "xr_cform"}, false},
	{"level.env_mod", {"xr_level_env_mod", "xr_record_list"}, true},
	{"level.fog_vol", {"xr_level_fog_vol", "xr_record_list"}, false},
	{"level.hom", {"xr_level_hom", "xr_record_list"}, false},
	{"level.som", {"xr_level_som", "xr_record_list"}, false},
	{"build.lights", {"xr_build_lights"}, true},
	{"level.wallmarks", {"xr_level_wallmarks", "xr_record_list"}, true}};

const file_expectation& expectation(const std::string& name)
{
	for (const file_expectation& e : k_files)
		if (name == e.name)
			return e;
	ADD_FAILURE() << "no expectation for " << name;
	return k_files[0];
}

bool is_short_read(const outcome& o)
{
	return o.fatal && o.text == k_assertion_failed && o.unit == "xr_reader";
}

// A fatal report with one of the three texts, from the chunk reader (with its decoder) or the file's
// own units.
bool is_clean_stop(const outcome& o, const file_expectation& e)
{
	const bool known_text =
		o.text == k_assertion_failed || o.text == k_unexpected_code_path || o.text == k_unimplemented_code_path;
	const auto own = [&](const char* unit) { return o.unit.starts_with(unit); };
	return o.fatal && known_text && (o.unit == "xr_reader" || o.unit == "xr_lzhuf" || std::any_of(e.own_units.begin(), e.own_units.end(), own));
}

std::string describe(const outcome& o)
{
	return o.fatal ? o.text + " at " + o.unit + ":" + std::to_string(o.line) : std::string("loaded");
}

class bad_input_catalogue : public ::testing::Test {
protected:
	void SetUp() override
	{
		previous_ = set_fatal_handler(throw_fatal);
		// level.spawn creates its objects from the sample game's class configuration.
		for (const sample_file& file : make_sample_game_files(1))
			if (file.name == "config\\system.ltx")
				write_text_file(game_.path() / "config" / "system.ltx", std::string(file.bytes.begin(), file.bytes.end()));
		xr_file_system::instance().define_alias("$game_config$", (game_.path() / "config").string(), "");
	}
	void TearDown() override { set_fatal_handler(previous_); }

	// The loaded files of a sample level.
	static std::vector<sample_file> sample_files(uint32_t size)
	{
		sample_level_options options;
		options.size = size;
		std::vector<sample_file> files;
		for (sample_file& file : make_sample_level(options))
			if (k_formats.count(file.name))
				files.push_back(std::move(file));
		EXPECT_EQ(files.size(), std::size(k_files));
		return files;
	}

	static outcome load(const std::string& name, const bytes& file)
	{
		try {
			k_formats.at(name).load(file);
		} catch (const fatal_stop& stop) {
			return stop.what;
		}
		return {};
	}

	temp_folder game_;
	fatal_handler previous_ = nullptr;
};

} // namespace

TEST_F(bad_input_catalogue, cut_inside_a_chunk_header_is_a_short_read)
{
	for (const sample_file& file : sample_files(2)) {
		for (size_t at : chunk_offsets(file.bytes)) {
			for (size_t cut : {at + 4, at + 7}) {
				const outcome o = load(file.name, prefix(file.bytes, cut));
				EXPECT_TRUE(is_short_read(o)) << file.name << " cut at " << cut << ": " << describe(o);
			}
		}
	}
}

TEST_F(bad_input_catalogue, cut_at_a_chunk_boundary_loads_a_shorter_list_or_stops_with_the_files_message)
{
	size_t chunked_files = 0;
	for (const sample_file& file : sample_files(2)) {
		const file_expectation& e = expectation(file.name);
		const std::vector<size_t> offsets = chunk_offsets(file.bytes);
		chunked_files += !offsets.empty();
		for (size_t cut : offsets) {
			const outcome o = load(file.name, prefix(file.bytes, cut));
			if (e.boundary_cut_loads)
				EXPECT_FALSE(o.fatal) << file.name << " cut at " << cut << ": " << describe(o);
			else
				EXPECT_TRUE(is_clean_stop(o, e) && o.unit != "xr_reader") << file.name << " cut at " << cut << ": " << describe(o);
		}
	}
	// Every file but the flat ones (collision form, AI map, graph, fog volumes) is a chunk sequence.
	EXPECT_EQ(chunked_files, std::size(k_files) - 4);
}

TEST_F(bad_input_catalogue, every_proper_prefix_of_a_flat_file_stops)
{
	for (const sample_file& file : sample_files(1)) {
		if (!chunk_offsets(file.bytes).empty())
			continue;
		const file_expectation& e = expectation(file.name);
		for (size_t n = 0; n < file.bytes.size(); ++n) {
			const outcome o = load(file.name, prefix(file.bytes, n));
			ASSERT_TRUE(is_clean_stop(o, e)) << file.name << " cut at " << n << ": " << describe(o);
		}
	}
}

TEST_F(bad_input_catalogue, chunk_size_beyond_the_data_stops)
{
	for (const sample_file& file : sample_files(2)) {
		const file_expectation& e = expectation(file.name);
		for (size_t at : chunk_offsets(file.bytes)) {
			for (uint32_t beyond : {1u, 0x7fffffffu, 0xffffffffu}) {
				bytes damaged = file.bytes;
				put_u32(damaged, at + 4, uint32_t(std::min<uint64_t>(uint64_t(file.bytes.size() - at - 8) + beyond, UINT32_MAX)));
				const outcome o = load(file.name, damaged);
				EXPECT_TRUE(is_clean_stop(o, e) && o.text == k_assertion_failed)
					<< file.name << " chunk at " << at << " size +" << beyond << ": " << describe(o);
			}
		}
	}
}

// Counts, sizes, versions and ids alike: whatever field a huge value lands in, the load ends
// cleanly (in particular nothing is allocated for a count the data cannot hold).
TEST_F(bad_input_catalogue, a_huge_value_in_any_field_loads_or_stops)
{
	for (const sample_file& file : sample_files(1)) {
		const file_expectation& e = expectation(file.name);
		const bytes sample = e.boundary_cut_loads ? whole_chunks_within(file.bytes, 8192) : file.bytes;
		for (size_t at = 0; at + 4 <= sample.size(); at += 4) {
			for (uint32_t huge : {0x7fffffffu, 0xffffffffu}) {
				bytes damaged = sample;
				put_u32(damaged, at, huge);
				const outcome o = load(file.name, damaged);
				if (o.fatal) {
					ASSERT_TRUE(is_clean_stop(o, e)) << file.name << " " << huge << " at " << at << ": " << describe(o);
				}
			}
		}
	}
}

// The first chunk of each file wrapped in itself thousands of times: no loader recurses without
// a bound.
TEST_F(bad_input_catalogue, deeply_nested_chunks_load_or_stop)
{
	for (const sample_file& file : sample_files(1)) {
		const std::vector<size_t> offsets = chunk_offsets(file.bytes);
		if (offsets.empty())
			continue;
		const file_expectation& e = expectation(file.name);
		const uint32_t id = get_u32(file.bytes, 0);
		bytes nested = file.bytes;
		for (unsigned depth = 0; depth < 10000; ++depth) {
			bytes outer(8);
			put_u32(outer, 0, id);
			put_u32(outer, 4, uint32_t(nested.size()));
			outer.insert(outer.end(), nested.begin(), nested.end());
			nested.swap(outer);
		}
		const outcome o = load(file.name, nested);
		if (o.fatal) {
			EXPECT_TRUE(is_clean_stop(o, e)) << file.name << ": " << describe(o);
		}
	}
}
