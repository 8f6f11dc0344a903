/*
 * Loads and saves three lists of light records that come in a narrow and a wide form, the wide one
 * with an extra word at the end. load first deduces the form from the sizes of all three chunks,
 * then reads the records.
 */
#include "world/xr_build_lights.h"

namespace {

constexpr fatal_site k_bad_sizes = {"xr_build_lights", 31};
constexpr uint32_t k_list_count = 3;

} // namespace

void build_light::load(xr_reader& r, bool wide)
{
	head[0] = r.read_u16();
	head[1] = r.read_u16();
	for (uint32_t& v : leading)
		v = r.read_u32();
	position = r.read_vec3f();
	for (uint32_t& v : trailing)
		v = r.read_u32();
	wide_value = wide ? r.read_u32() : 0;
}

void build_light::save(xr_writer& w, bool wide) const
{
	w.write_u16(head[0]);
	w.write_u16(head[1]);
	for (uint32_t v : leading)
		w.write_u32(v);
	w.write_vec3f(position);
	for (uint32_t v : trailing)
		w.write_u32(v);
	if (wide)
		w.write_u32(wide_value);
}

void xr_build_lights::load(xr_reader& r)
{
	record_size = 0;
	for (auto& list : lists)
		list.records.clear();
	uint32_t sizes[k_list_count];
	bool all_wide = true, all_narrow = true, some_not_wide = false, some_not_narrow = false;
	for (uint32_t k = 0; k < k_list_count; ++k) {
		// Absent and empty chunks both give 0, which fits either size.
		sizes[k] = r.find_chunk(k);
		const bool fits_wide = sizes[k] % k_wide_light_bytes == 0;
		const bool fits_narrow = sizes[k] % k_narrow_light_bytes == 0;
		all_wide = all_wide && fits_wide;
		all_narrow = all_narrow && fits_narrow;
		some_not_wide = some_not_wide || !fits_wide;
		some_not_narrow = some_not_narrow || !fits_narrow;
	}
	// A form is chosen only if every size fits it and at least one size rules out the other.
	if (all_wide && some_not_narrow) {
		record_size = k_wide_light_bytes;
	} else if (all_narrow && some_not_wide) {
		record_size = k_narrow_light_bytes;
	} else {
		// Chunks fitting neither size, or each only a different one.
		check_at(all_wide && all_narrow, k_bad_sizes);
		// When every size fits both forms, as when all three chunks are empty, nothing is loaded:
		// the lists stay empty and record_size stays 0.
		log_msg("can't autodetect build.lights version");
		return;
	}
	for (uint32_t k = 0; k < k_list_count; ++k) {
		if (sizes[k] == 0)
			continue;
		// The sizing loop went through all the chunks, so the reader has to be placed at this one
		// again.
		r.find_chunk(k);
		xr_reader chunk(r.read_span(sizes[k]), sizes[k]);
		lists[k].load_records(chunk, sizes[k] / record_size, wide());
	}
}

void xr_build_lights::save(xr_writer& w) const
{
	for (uint32_t k = 0; k < k_list_count; ++k) {
		// An empty list still gets its chunk.
		w.open_chunk(k);
		lists[k].save_records(w, wide());
		w.close_chunk();
	}
}
