#include "render/xr_level_vbuf.h"

#include "core/xr_log.h"

namespace {

template <class... Forms> struct per_form : Forms... {
	using Forms::operator()...;
};
template <class... Forms> per_form(Forms...) -> per_form<Forms...>;

} // namespace

uint64_t xr_level_vbuf::size() const
{
	return visit([](const auto& form) { return form.size(); });
}

const vertex_declaration& xr_level_vbuf::declaration() const
{
	return visit(per_form{
		[](const xr_vbuf& vb) -> const vertex_declaration& { return vb.declaration; },
		[](const xr_stored_vertices& stored) -> const vertex_declaration& { return stored.declaration(); },
	});
}

void xr_level_vbuf::shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep)
{
	visit([&shift, keep](auto& form) { form.shift_points(shift, keep); });
}

void xr_level_vbuf::save(xr_writer& w) const
{
	visit([&w](const auto& form) { form.save(w); });
}

xr_vbuf& xr_level_vbuf::decoded()
{
	if (xr_stored_vertices* stored = std::get_if<xr_stored_vertices>(&form_))
		form_ = stored->decode();
	return std::get<xr_vbuf>(form_);
}

const xr_vbuf& xr_level_vbuf::decoded() const
{
	const xr_vbuf* vb = std::get_if<xr_vbuf>(&form_);
	xr_check(vb);
	return *vb;
}
