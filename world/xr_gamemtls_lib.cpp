/*
 * Reads the game's material library from numbered chunks into a list of materials and a list of
 * pairs, and finds a material by id. Loading discards what the object held, checks the version
 * before it reads anything else, then has a helper fill one newly appended element per sub-chunk.
 * A chunk that must exist is opened through a helper that ends in a fatal report naming its own
 * site, while an optional one is tested where it is read and leaves the field's default when
 * absent.
 */
#include "world/xr_gamemtls_lib.h"

#include <memory>

#include "core/xr_log.h"
#include "core/xr_reader.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_material_name = {"xr_gamemtls_lib", 17};
constexpr fatal_site k_no_material_flags = {"xr_gamemtls_lib", 28};
constexpr fatal_site k_no_material_five_floats = {"xr_gamemtls_lib", 33};
constexpr fatal_site k_no_material_four_floats = {"xr_gamemtls_lib", 42};
constexpr fatal_site k_no_pair_numbers = {"xr_gamemtls_lib", 61};
constexpr fatal_site k_no_pair_first_string = {"xr_gamemtls_lib", 70};
constexpr fatal_site k_no_pair_second_string = {"xr_gamemtls_lib", 75};
constexpr fatal_site k_no_pair_three_strings = {"xr_gamemtls_lib", 80};
constexpr fatal_site k_no_version = {"xr_gamemtls_lib", 91};
constexpr fatal_site k_bad_version = {"xr_gamemtls_lib", 92};
constexpr fatal_site k_no_counters = {"xr_gamemtls_lib", 95};

// Callers dereference the result without testing it; that holds because the fatal report does not
// return.
std::optional<xr_reader> required_chunk(xr_reader& r, uint32_t id, const fatal_site& missing)
{
	auto chunk = r.open_chunk(id);
	if (!chunk)
		report_fatal_at(k_unexpected_code_path, missing);
	return chunk;
}

void load_material(xr_reader& r, xr_game_material& m)
{
	auto s = required_chunk(r, k_material_chunk_name, k_no_material_name);
	m.id = s->read_u32();
	s->read_string(m.name);
	if ((s = r.open_chunk(k_material_chunk_description)))
		s->read_string(m.description);
	s = required_chunk(r, k_material_chunk_flags, k_no_material_flags);
	m.flags = s->read_u32();
	s = required_chunk(r, k_material_chunk_five_floats, k_no_material_five_floats);
	for (float& f : m.five_floats)
		f = s->read_f32();
	s = required_chunk(r, k_material_chunk_four_floats, k_no_material_four_floats);
	for (float& f : m.four_floats)
		f = s->read_f32();
	// Without this chunk one_float keeps its default of 1.0, and without the next one value keeps
	// 0.
	if ((s = r.open_chunk(k_material_chunk_one_float)))
		m.one_float = s->read_f32();
	if ((s = r.open_chunk(k_material_chunk_value)))
		m.value = s->read_u32();
}

void load_pair(xr_reader& r, xr_game_material_pair& p)
{
	auto s = required_chunk(r, k_pair_chunk_numbers, k_no_pair_numbers);
	for (uint32_t& n : p.numbers)
		n = s->read_u32();
	s = required_chunk(r, k_pair_chunk_first_string, k_no_pair_first_string);
	s->read_string(p.strings[0]);
	s = required_chunk(r, k_pair_chunk_second_string, k_no_pair_second_string);
	s->read_string(p.strings[1]);
	s = required_chunk(r, k_pair_chunk_three_strings, k_no_pair_three_strings);
	// The last three strings lie back to back in one chunk, so the order of these reads decides
	// which is which.
	s->read_string(p.strings[2]);
	s->read_string(p.strings[3]);
	s->read_string(p.strings[4]);
}

} // namespace

void xr_gamemtls_lib::load(xr_reader& r)
{
	materials.clear();
	pairs.clear();

	auto s = r.open_chunk(k_gamemtl_chunk_version);
	if (!s)
		report_fatal_at(k_unexpected_code_path, k_no_version);
	if (s->read_u16() != k_gamemtl_version)
		report_fatal_at(k_assertion_failed, k_bad_version);

	s = r.open_chunk(k_gamemtl_chunk_counters);
	if (!s)
		report_fatal_at(k_unexpected_code_path, k_no_counters);
	first_counter = s->read_u32();
	second_counter = s->read_u32();

	// Sub-chunks are numbered from 0; the first number missing ends the list.
	if (auto list = r.open_chunk(k_gamemtl_chunk_materials)) {
		// Chunks 0, 1 and 3 would load two materials; 3 is not reached.
		for (uint32_t i = 0; auto m = list->open_chunk(i); ++i)
			load_material(*m, materials.emplace_back());
	}
	if (auto list = r.open_chunk(k_gamemtl_chunk_pairs)) {
		for (uint32_t i = 0; auto p = list->open_chunk(i); ++i)
			load_pair(*p, pairs.emplace_back());
	}
}

// The pointer leads into materials, so a later load or any growth of that list invalidates it.
const xr_game_material* xr_gamemtls_lib::find_material(uint32_t id) const
{
	// By hand rather than std::lower_bound: the list need not be sorted, and the result must still
	// be the one this search defines.
	size_t first = 0;
	size_t count = materials.size();
	while (count > 0) {
		const size_t half = count / 2;
		// With ids 2, 5, 9 and a search for 5, half is 1 and 5 is not less, so count becomes 1;
		// then 2 is less, first becomes 1 and count 0, and materials[1] matches. Of equal ids in a
		// sorted list the first is found.
		if (materials[first + half].id < id) {
			first += half + 1;
			count -= half + 1;
		} else {
			count = half;
		}
	}
	return first < materials.size() && materials[first].id == id ? &materials[first] : nullptr;
}
