/*
 * Writes the environment names in chunk 0 and a collision form in chunk 1 whose materials index
 * those names.
 */
#include "tools/sample_level_snd_env.h"

#include <string>

#include "core/xr_writer.h"

void write_sample_level_snd_env(xr_writer& w, sample_rng& rng, const sample_level_snd_env_shape& shape)
{
	w.open_chunk(0);
	for (uint32_t k = 0; k < shape.names; ++k)
		w.write_cstr("env_" + std::to_string(k));
	w.close_chunk();
	sample_cform_shape form = shape.form;
	// Replaces the caller's ids in a copy of the form: 3 names give 0, 1, 2.
	form.material_ids.clear();
	for (uint32_t k = 0; k < shape.names; ++k)
		form.material_ids.push_back(uint16_t(k));
	w.open_chunk(1);
	write_sample_cform(w, rng, form);
	w.close_chunk();
}
