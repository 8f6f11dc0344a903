#include "world/xr_level_fog_vol.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_name_without_end = {"xr_level_fog_vol", 18};
constexpr fatal_site k_bad_version = {"xr_level_fog_vol", 30};
constexpr fatal_site k_too_many_sub_transforms = {"xr_level_fog_vol", 44};

constexpr size_t k_transform_bytes = 64;

// Skipping the whole run of CR and LF after a name would also swallow a transform whose first
// byte is one of them, so exactly one line end is consumed.
void read_name_line(xr_reader& r, std::string& name)
{
	const char* text = reinterpret_cast<const char*>(r.pointer());
	const size_t left = r.remaining();
	size_t length = 0;
	while (length < left && text[length] != '\r' && text[length] != '\n')
		++length;
	// A name must end before the volume's data.
	check_at(length < left, k_name_without_end);
	size_t line = length + 1;
	if (text[length] == '\r' && line < left && text[line] == '\n')
		++line;
	name.assign(text, length);
	r.skip(line);
}

} // namespace

void fog_volume::load(xr_reader& r)
{
	read_name_line(r, name);
	transform = r.read_fmatrix();
	const uint32_t count = r.read_u32();
	r.check_count(count, k_transform_bytes);
	sub_transforms.resize(count);
	for (fmatrix& m : sub_transforms)
		m = r.read_fmatrix();
}

void fog_volume::save(xr_writer& w) const
{
	w.write_raw(name.data(), name.size());
	w.write_raw("\r\n", 2);
	w.write_fmatrix(transform);
	check_at(sub_transforms.size() <= UINT32_MAX, k_too_many_sub_transforms);
	w.write_u32(uint32_t(sub_transforms.size()));
	for (const fmatrix& m : sub_transforms)
		w.write_fmatrix(m);
}

void fog_volume::shift(const vec3f& by)
{
	translate(transform, by);
	for (fmatrix& m : sub_transforms)
		translate(m, by);
}

void xr_level_fog_vol::load(xr_reader& r)
{
	version = r.read_u16();
	check_at(version == 2 || version == k_fog_vol_version, k_bad_version);
	load_counted(r);
}

void xr_level_fog_vol::save(xr_writer& w) const
{
	w.write_u16(version);
	save_counted(w);
}
