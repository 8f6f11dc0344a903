/*
 * Writes a material library as nested chunks, with most field values drawn from the caller's
 * generator. write_sample_gamemtl lays down version, counters, materials and pairs in that order
 * and leaves the body of each numbered sub-chunk to write_material or write_pair. They share one
 * sample_rng, so adding, dropping or moving a draw anywhere shifts the values drawn after it.
 */
#include "tools/sample_gamemtl.h"

#include <string>

#include "core/xr_writer.h"
#include "world/xr_gamemtls_lib.h"

namespace {

bool coin(sample_rng& rng) { return rng.below(2) == 1; }

std::string word(sample_rng& rng)
{
	std::string s;
	// The length is drawn once, in the loop's initialiser, and gives 1 to 8 letters, so the string
	// is never empty.
	for (uint32_t n = 1 + rng.below(8); n; --n)
		s += char('a' + rng.below(26));
	return s;
}

void write_material(xr_writer& w, sample_rng& rng, const sample_material& m)
{
	w.open_chunk(k_material_chunk_name);
	w.write_u32(m.id);
	w.write_cstr(m.name);
	w.close_chunk();
	// The coin is drawn whether or not the chunk follows; when it is left out, the draws for its
	// content are not made either.
	if (coin(rng)) {
		w.open_chunk(k_material_chunk_description);
		w.write_cstr(word(rng));
		w.close_chunk();
	}
	w.open_chunk(k_material_chunk_flags);
	w.write_u32(rng.next());
	w.close_chunk();
	w.open_chunk(k_material_chunk_five_floats);
	for (int i = 0; i < 5; ++i)
		w.write_f32(rng.uniform(0, 10));
	w.close_chunk();
	w.open_chunk(k_material_chunk_four_floats);
	for (int i = 0; i < 4; ++i)
		w.write_f32(rng.uniform(0, 1));
	w.close_chunk();
	if (coin(rng)) {
		w.open_chunk(k_material_chunk_one_float);
		w.write_f32(rng.uniform(0, 2));
		w.close_chunk();
	}
	if (coin(rng)) {
		w.open_chunk(k_material_chunk_value);
		w.write_u32(rng.next());
		w.close_chunk();
	}
}

void write_pair(xr_writer& w, sample_rng& rng, const std::vector<sample_material>& materials)
{
	w.open_chunk(k_pair_chunk_numbers);
	// The first two numbers are ids from the list, so a pair refers to existing materials,
	// possibly the same one twice. An empty list falls back to free draws, which keeps a size of 0
	// away from below().
	for (int i = 0; i < 5; ++i)
		w.write_u32(i < 2 && !materials.empty() ? materials[rng.below(uint32_t(materials.size()))].id : rng.next());
	w.close_chunk();
	w.open_chunk(k_pair_chunk_first_string);
	w.write_cstr(word(rng));
	w.close_chunk();
	w.open_chunk(k_pair_chunk_second_string);
	w.write_cstr(word(rng));
	w.close_chunk();
	w.open_chunk(k_pair_chunk_three_strings);
	for (int i = 0; i < 3; ++i)
		w.write_cstr(word(rng));
	w.close_chunk();
}

} // namespace

std::vector<sample_material> sample_materials()
{
	return {
		{0, "materials\\default"},
		{1, "materials\\earth"},
		{2, "materials\\fake"},
		{3, "materials\\concrete"},
		{4, "materials\\death"},
		{5, "materials\\fake_box"},
		{6, "materials\\water"},
		{7, "materials\\Fake"},
	};
}

std::vector<uint16_t> sample_fake_material_ids(const std::vector<sample_material>& materials)
{
	std::vector<uint16_t> ids;
	for (const sample_material& m : materials) {
		// Whole names are compared with case, which yields {2, 4} for the sample list, in list
		// order.
		if (m.name == "materials\\fake" || m.name == "materials\\death")
			ids.push_back(uint16_t(m.id));
	}
	return ids;
}

void write_sample_gamemtl(xr_writer& w, sample_rng& rng, const std::vector<sample_material>& materials, uint32_t pairs)
{
	w.open_chunk(k_gamemtl_chunk_version);
	w.write_u16(k_gamemtl_version);
	w.close_chunk();
	w.open_chunk(k_gamemtl_chunk_counters);
	w.write_u32(uint32_t(materials.size()));
	w.write_u32(pairs);
	w.close_chunk();
	w.open_chunk(k_gamemtl_chunk_materials);
	for (uint32_t i = 0; i < materials.size(); ++i) {
		// The sub-chunk number is the position in the list; the material's own id is stored
		// inside, so the two may differ for another list.
		w.open_chunk(i);
		write_material(w, rng, materials[i]);
		w.close_chunk();
	}
	w.close_chunk();
	w.open_chunk(k_gamemtl_chunk_pairs);
	for (uint32_t i = 0; i < pairs; ++i) {
		w.open_chunk(i);
		write_pair(w, rng, materials);
		w.close_chunk();
	}
	w.close_chunk();
}
