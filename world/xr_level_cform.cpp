#include "world/xr_level_cform.h"

#include <utility>

#include "core/xr_log.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_appended_twice = {"xr_level_cform", 12};

} // namespace

xr_level_cform::~xr_level_cform() = default;

void xr_level_cform::append_when_saved(xr_level_cform& child)
{
	// One merge makes one form of two.
	check_at(!appended_ && !child.appended_, k_appended_twice);
	bbox.merge(child.bbox);
	appended_ = std::make_unique<xr_cform>();
	appended_->bbox = child.bbox;
	log_progress("......merge vertices");
	appended_->vertices = std::exchange(child.vertices, {});
	log_progress("......merge faces");
	appended_->faces = std::exchange(child.faces, {});
}

void xr_level_cform::save(xr_writer& w) const
{
	if (appended_)
		save_joined(w, bbox, {this, appended_.get()});
	else
		xr_cform::save(w);
}
