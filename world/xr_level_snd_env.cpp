/*
 * Reads the sound environment names first, then hands chunk 1 to the base collision form and
 * builds its face lists once the faces are loaded. Saving writes the two chunks in the same order.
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
	const auto name_chunk = r.locate_chunk(0);
	check_at(name_chunk.has_value(), k_no_names);
	names.clear();
	xr_reader name_list = r.open(*name_chunk);
	// No count is stored, so the end of the chunk ends the list.
	while (!name_list.at_end())
		names.push_back(name_list.read_string());
	const auto form_chunk = r.locate_chunk(1);
	check_at(form_chunk.has_value(), k_no_form);
	xr_reader form = r.open(*form_chunk);
	xr_cform::load(form);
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
