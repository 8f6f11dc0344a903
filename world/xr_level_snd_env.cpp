/*
 * Reads and writes a name list and a collision form as two sibling chunks. Loading looks each one
 * up by id from the start of the range, so their stored order does not matter.
 */
#include "world/xr_level_snd_env.h"

#include "world/xr_record_list.h"

namespace {

constexpr fatal_site k_no_names = {"xr_level_snd_env", 13};
constexpr fatal_site k_no_form = {"xr_level_snd_env", 20};

} // namespace

xr_level_snd_env::~xr_level_snd_env() = default;

void xr_level_snd_env::load(xr_reader& r)
{
	const chunk_location name_chunk = locate_chunk(r, 0);
	check_at(name_chunk.found, k_no_names);
	names.clear();
	read_chunk(name_chunk, [&](xr_reader& chunk) {
		// No count is stored: the end of the chunk ends the list.
		while (!chunk.at_end())
			names.push_back(chunk.read_string());
	});
	const chunk_location form_chunk = locate_chunk(r, 1);
	check_at(form_chunk.found, k_no_form);
	read_chunk(form_chunk, [&](xr_reader& chunk) { xr_cform::load(chunk); });
	build_face_lists("level.snd_env");
}

void xr_level_snd_env::save(xr_writer& w) const
{
	w.open_chunk(0);
	for (const std::string& name : names)
		w.write_cstr(name);
	w.close_chunk();
	w.open_chunk(1);
	xr_cform::save(w);
	w.close_chunk();
}
