/*
 * Loads the level's shader list from several layouts, merges a child level's list into it and
 * writes it in the current layout. Loading splits text entries into shader, texture and lightmap
 * names held at one index in parallel lists. A merge needs both lists in the current layout and
 * lmap_offset already set; it fills remap, which remap_slot then uses to translate the child's
 * slots. Entries below count are the ones a merge searches, while those it appends lie behind
 * them.
 */
#include "render/xr_level_shaders.h"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_missing_chunk = {"xr_level_shaders", 57};
constexpr fatal_site k_slot_beyond_limit = {"xr_level_shaders", 74};
constexpr fatal_site k_shader_without_slash = {"xr_level_shaders", 133};
constexpr fatal_site k_too_many_shaders = {"xr_level_shaders", 150};
constexpr fatal_site k_old_shader_layout = {"xr_level_shaders", 175};
constexpr fatal_site k_child_slot_beyond_entries = {"xr_level_shaders", 247};
constexpr fatal_site k_texture_too_short_for_lod = {"xr_level_shaders", 262};
constexpr fatal_site k_lod_number_out_of_range = {"xr_level_shaders", 270};
constexpr fatal_site k_lightmap_too_short = {"xr_level_shaders", 280};

constexpr uint32_t k_chunk_shaders = 2;
constexpr uint32_t k_chunk_old_shader_names = 3;
constexpr uint64_t k_max_slots = 0x10000;
// "level_lods_" and "lmap#" are followed by a number of at most two digits.
constexpr size_t k_lod_number_pos = 11;
constexpr size_t k_lightmap_number_pos = 5;
constexpr size_t k_lightmap_max_digits = 9;

using shader_key = std::pair<std::string, std::string>;

// Plain XOR would give ("a", "b") and ("b", "a") the same hash; mixing shifted copies of the first
// hash into the second makes the order count.
struct shader_key_hash {
	size_t operator()(const shader_key& key) const
	{
		const size_t h = std::hash<std::string>{}(key.first);
		return h ^ (std::hash<std::string>{}(key.second) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
	}
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The decimal number of up to max_digits digits at pos; a non-digit ends it.
uint64_t decimal_at(std::string_view text, size_t pos, size_t max_digits)
{
	// "level_lods_07" read at 11 with two digits gives 7. With no digit at pos, or pos past the
	// end, the result is 0.
	uint64_t value = 0;
	for (size_t i = pos; i < pos + max_digits && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
		value = value * 10 + uint64_t(text[i] - '0');
	return value;
}

// Splits at the first comma; without one, first is the whole text.
void split_comma(std::string_view text, std::string_view& first, std::string_view& rest, bool& has_rest)
{
	// "a,b,c" gives "a" and "b,c", so a second call can split the rest. "a," gives an empty rest
	// with has_rest true.
	size_t comma = text.find(',');
	has_rest = comma != std::string_view::npos;
	first = text.substr(0, comma);
	rest = has_rest ? text.substr(comma + 1) : std::string_view();
}

xr_reader open_required(xr_reader& whole_file, uint32_t id)
{
	auto chunk = whole_file.open_chunk(id);
	check_at(chunk.has_value(), k_missing_chunk);
	return std::move(*chunk);
}

uint32_t read_entry_count(xr_reader& chunk)
{
	uint32_t n = chunk.read_u32();
	// Each entry holds at least its NUL.
	chunk.check_count(n, 1);
	return n;
}

uint16_t merged_slot(uint64_t index)
{
	// Refused before the cast, which would turn 65536 into slot 0; 65535 is the highest slot.
	if (index >= k_max_slots) {
		log_msg("level: merged shader slot %llu is beyond the %llu slots a visual can address",
			(unsigned long long)index, (unsigned long long)k_max_slots);
		report_fatal_at(k_assertion_failed, k_slot_beyond_limit);
	}
	return uint16_t(index);
}

} // namespace

void xr_level_shaders::push(std::string shader, std::string texture, std::string lightmap1, std::string lightmap2)
{
	// Leaves count alone: during a merge it has to go on marking the end of the parent's own
	// entries.
	shaders.push_back(std::move(shader));
	textures.push_back(std::move(texture));
	lightmaps1.push_back(std::move(lightmap1));
	lightmaps2.push_back(std::move(lightmap2));
}

void xr_level_shaders::add(std::string shader, std::string texture, std::string lightmap1, std::string lightmap2)
{
	push(std::move(shader), std::move(texture), std::move(lightmap1), std::move(lightmap2));
	// Unlike push, this raises count, so a later merge searches the new entry too.
	count = size();
}

void xr_level_shaders::load(xr_reader& whole_file, uint32_t version)
{
	layout_version = version;
	if (version >= k_level_version_current) {
		load_current(open_required(whole_file, k_chunk_shaders));
	} else if (version == 5) {
		auto names = open_required(whole_file, k_chunk_old_shader_names);
		for (uint32_t n = read_entry_count(names); n; --n)
			shaders.emplace_back(names.read_cstr());
		auto chunk = open_required(whole_file, k_chunk_shaders);
		for (uint32_t n = read_entry_count(chunk); n; --n) {
			std::string_view first, rest;
			bool two_parts;
			// Version 5 puts the lightmap first: "a,b" gives texture "b" and lightmap "a", while a
			// lone "a" is the texture. Shader names come from their own chunk, matched by
			// position.
			split_comma(chunk.read_cstr(), first, rest, two_parts);
			textures.emplace_back(two_parts ? rest : first);
			lightmaps1.emplace_back(two_parts ? first : std::string_view());
		}
	} else if (version >= 8) {
		auto chunk = open_required(whole_file, k_chunk_shaders);
		for (uint32_t n = read_entry_count(chunk); n; --n) {
			std::string_view entry = chunk.read_cstr(), first, rest;
			bool two_parts;
			// From version 8 to 11 the texture comes first: "a,b" gives texture "a" and lightmap
			// "b". The whole entry is kept in place of a shader name.
			split_comma(entry, first, rest, two_parts);
			shaders.emplace_back(entry);
			textures.emplace_back(two_parts ? first : entry);
			lightmaps1.emplace_back(two_parts ? rest : std::string_view());
		}
	}
}

// Entries are "shader/texture[,lightmap1[,lightmap2]]"; entry 0 is empty.
void xr_level_shaders::load_current(xr_reader chunk)
{
	uint32_t n = read_entry_count(chunk);
	for (uint32_t i = 0; i < n; ++i) {
		std::string_view entry = chunk.read_cstr();
		size_t slash = entry.find('/');
		if (slash == std::string_view::npos) {
			check_at(entry.empty(), k_shader_without_slash);
			// An empty entry still takes a place in all four lists, so that positions go on
			// matching the file's slots.
			push({}, {}, {}, {});
			continue;
		}
		std::string_view texture, lightmaps, lightmap1, lightmap2;
		bool has_lightmap1, has_lightmap2;
		// "s/t,a,b" gives shader "s", texture "t" and lightmaps "a" and "b". Only the first slash
		// separates, so a further one stays in the text after it.
		split_comma(entry.substr(slash + 1), texture, lightmaps, has_lightmap1);
		split_comma(lightmaps, lightmap1, lightmap2, has_lightmap2);
		push(std::string(entry.substr(0, slash)), std::string(texture), std::string(lightmap1), std::string(lightmap2));
	}
	count = n;
}

void xr_level_shaders::save(xr_writer& w) const
{
	check_current_layout("written");
	assert(textures.size() == size() && lightmaps1.size() == size() && lightmaps2.size() == size());
	check_at(size() <= UINT32_MAX, k_too_many_shaders);
	w.open_chunk(k_chunk_shaders);
	w.write_u32(uint32_t(size()));
	for (size_t i = 0; i < size(); ++i) {
		if (i == 0) {
			w.write_cstr("");
			continue;
		}
		std::string entry = shaders[i] + "/" + textures[i];
		// The parts are told apart by position alone, so a second lightmap is written only behind
		// a first one.
		if (!lightmaps1[i].empty()) {
			entry += "," + lightmaps1[i];
			if (!lightmaps2[i].empty())
				entry += "," + lightmaps2[i];
		}
		w.write_cstr(entry);
	}
	w.close_chunk();
}

void xr_level_shaders::check_current_layout(const char* action) const
{
	if (layout_version >= k_level_version_current)
		return;
	log_msg("level: the shader list of version %u cannot be %s; only levels of version %u and later are supported",
		layout_version, action, k_level_version_current);
	report_fatal_at(k_unimplemented_code_path, k_old_shader_layout);
}

// Each child entry adds exactly one element to remap, either the slot of a parent entry it shares
// or that of a new one. New slots are numbered from count, so they match list positions only when
// count equals size() on entry.
void xr_level_shaders::merge_shaders(const xr_level_shaders& child)
{
	check_current_layout("merged");
	child.check_current_layout("merged");
	assert(count <= size() && textures.size() == size() && lightmaps1.size() == size());
	assert(child.textures.size() == child.size() && child.lightmaps1.size() == child.size());
	// Entries appended below are not searched. The parent's own entries are indexed by texture and
	// shader, each list in entry order, so a child entry visits its equals instead of every entry.
	uint64_t next = count;
	// Both lists are filled in rising order of index, which the binary searches below rely on.
	struct equal_entries {
		std::vector<uint64_t> all;
		// Those of them without a first lightmap.
		std::vector<uint64_t> unlit;
	};
	std::unordered_map<shader_key, equal_entries, shader_key_hash> own;
	own.reserve(size_t(count));
	for (uint64_t j = 0; j < count; ++j) {
		equal_entries& equal = own[{textures[j], shaders[j]}];
		equal.all.push_back(j);
		if (lightmaps1[j].empty())
			equal.unlit.push_back(j);
	}
	for (size_t k = 0; k < child.size(); ++k) {
		std::string shader = child.shaders[k];
		std::string texture = child.textures[k];
		std::string lightmap1 = child.lightmaps1[k];
		std::string lightmap2 = child.lightmaps2[k];
		bool found = false;
		// The first equal entry from here on; renaming a LOD texture changes what is equal.
		uint64_t from = 0;
		// The lookup is repeated on each pass because a rename changes the key. The value of from
		// moves past each visited entry, so the loop ends.
		for (auto same = own.find({texture, shader}); same != own.end(); same = own.find({texture, shader})) {
			const std::vector<uint64_t>& entries = same->second.all;
			const auto at = std::lower_bound(entries.begin(), entries.end(), from);
			if (at == entries.end())
				break;
			const uint64_t j = *at;
			from = j + 1;
			// LOD textures never count as shared: each equal entry met renames the child's texture
			// and found stays false, so the entry is appended.
			if (contains(texture, "level_lods")) {
				rename_lod_texture(texture, k);
				continue;
			}
			// The texture stays as it is from here on, so walking on through these entries can only end
			// at the first one from j on without a lightmap, and only for a child entry without one.
			if (lightmap1.empty()) {
				// If the parent's equal entries are 4, 7 and 9 and only entry 4 has a lightmap, a
				// child entry without one gets slot 7. A child entry with a first lightmap is
				// always appended.
				const std::vector<uint64_t>& unlit = same->second.unlit;
				const auto first_unlit = std::lower_bound(unlit.begin(), unlit.end(), j);
				if (first_unlit != unlit.end()) {
					remap.push_back(merged_slot(*first_unlit));
					found = true;
				}
			}
			break;
		}
		// Only a full pair is renumbered; a single lightmap keeps its name.
		if (!lightmap1.empty() && !lightmap2.empty()) {
			lightmap1 = renumber_lightmap(lightmap1, "_1", k);
			lightmap2 = renumber_lightmap(lightmap2, "_2", k);
		}
		if (!found) {
			remap.push_back(merged_slot(next++));
			push(std::move(shader), std::move(texture), std::move(lightmap1), std::move(lightmap2));
		}
	}
}

uint16_t xr_level_shaders::remap_slot(uint32_t child_slot, const char* record_kind, size_t record) const
{
	if (child_slot >= remap.size()) {
		log_msg("level: child %s %zu uses shader slot %u beyond the %zu child shader entries", record_kind, record,
			child_slot, remap.size());
		report_fatal_at(k_assertion_failed, k_child_slot_beyond_entries);
	}
	return remap[child_slot];
}

void xr_level_shaders::rename_lod_texture(std::string& texture, size_t entry) const
{
	bool normal_map = contains(texture, "nm");
	// Names up to these lengths carry no number.
	size_t numbered_above = normal_map ? 13 : 10;
	// Stays 0 for the unnumbered names "level_lods" (10 characters) and "level_lods_nm" (13).
	int number = 0;
	if (texture.size() > numbered_above) {
		if (texture.size() < k_lod_number_pos + 2) {
			log_msg("level: child shader %zu texture \"%s\" has %zu characters, too few for the level_lods number at "
				"characters %zu and %zu", entry, texture.c_str(), texture.size(), k_lod_number_pos, k_lod_number_pos + 1);
			report_fatal_at(k_assertion_failed, k_texture_too_short_for_lod);
		}
		number = int(decimal_at(texture, k_lod_number_pos, 2));
	}
	// Summed in 64 bits, so no offset can overflow before the range check.
	int64_t renamed = int64_t(number) + lod_offset;
	if (renamed < 0 || renamed > 99) {
		log_msg("level: child shader %zu texture \"%s\" would get level_lods number %lld, outside 0 to 99", entry,
			texture.c_str(), (long long)renamed);
		report_fatal_at(k_assertion_failed, k_lod_number_out_of_range);
	}
	// With a lod_offset of 30, "level_lods_12_nm" becomes "level_lods_42_nm". The name is rebuilt
	// from the number, so other text in it is lost.
	texture = "level_lods_" + std::to_string(renamed) + (normal_map ? "_nm" : "");
}

std::string xr_level_shaders::renumber_lightmap(const std::string& lightmap, const char* suffix, size_t entry) const
{
	if (lightmap.size() < k_lightmap_number_pos + 2) {
		log_msg("level: child shader %zu lightmap \"%s\" has %zu characters, too few for a number after \"lmap#\"",
			entry, lightmap.c_str(), lightmap.size());
		report_fatal_at(k_assertion_failed, k_lightmap_too_short);
	}
	// The whole number, as the lightmap files are numbered: a level may have 100 pairs or more.
	uint64_t number = decimal_at(lightmap, k_lightmap_number_pos, k_lightmap_max_digits) + lmap_offset;
	// With an lmap_offset of 12, "lmap#7_1" becomes "lmap#19_1". The old suffix is dropped, and
	// the caller's suffix tells the two of a pair apart.
	return "lmap#" + std::to_string(number) + suffix;
}
