/*
 * Forwards each operation to the form the buffer holds, decoded arrays or stored vertices, by
 * looking at the variant's alternative. The non-const decoded() turns stored vertices into arrays
 * for good, while the const one cannot convert and needs them decoded already.
 */
#include "render/xr_level_vbuf.h"

#include "core/xr_log.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_not_decoded = {"xr_level_vbuf", 37};

} // namespace

uint64_t xr_level_vbuf::size() const
{
	return std::visit([](const auto& form) -> uint64_t { return form.size(); }, form_);
}

const vertex_declaration& xr_level_vbuf::declaration() const
{
	if (const xr_stored_vertices* stored = std::get_if<xr_stored_vertices>(&form_))
		return stored->declaration();
	return std::get<xr_vbuf>(form_).declaration;
}

void xr_level_vbuf::shift_points(const vec3f& shift, const std::unordered_set<uint32_t>* keep)
{
	std::visit([&shift, keep](auto& form) { form.shift_points(shift, keep); }, form_);
}

void xr_level_vbuf::save(xr_writer& w) const
{
	std::visit([&w](const auto& form) { form.save(w); }, form_);
}

xr_vbuf& xr_level_vbuf::decoded()
{
	// Assigning the arrays destroys the stored alternative, so references into it end here.
	if (xr_stored_vertices* stored = std::get_if<xr_stored_vertices>(&form_))
		form_ = stored->decode();
	return std::get<xr_vbuf>(form_);
}

const xr_vbuf& xr_level_vbuf::decoded() const
{
	const xr_vbuf* vb = std::get_if<xr_vbuf>(&form_);
	check_at(vb != nullptr, k_not_decoded);
	return *vb;
}
