#pragma once

#include <memory>

#include "world/xr_cform.h"

// level.cform: the level's collision mesh.
class xr_level_cform : public xr_cform {
public:
	xr_level_cform() = default;
	xr_level_cform(xr_level_cform&&) = default;
	xr_level_cform& operator=(xr_level_cform&&) = default;
	~xr_level_cform() override;

	// As append, in what save writes: the child's records are taken as they are and follow this
	// form's only in the file, so the merged mesh of millions of faces is never copied in memory.
	// This form's own lists stay its own; the child is left empty. Once per form.
	void append_when_saved(xr_level_cform& child);
	void save(xr_writer& w) const;
	// The child form append_when_saved took, or null.
	const xr_cform* appended() const { return appended_.get(); }

private:
	std::unique_ptr<xr_cform> appended_;
};
