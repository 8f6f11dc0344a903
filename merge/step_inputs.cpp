/*
 * Narrows what a merge step can read to the values its bit mask names. The constructor keeps a
 * pointer for each named value and leaves the others null, and each accessor goes through given,
 * which stops the run on a null pointer. Nothing is copied, so the sources must outlive the
 * object.
 */
#include "merge/step_inputs.h"

#include "core/xr_log.h"

namespace {

template <class T> const T& given(const T* value, const char* what, int line)
{
	if (!value) {
		log_msg("a merge step read %s, which its line of the step table does not give it", what);
		report_fatal(k_assertion_failed, "terrastitch", line);
	}
	return *value;
}

} // namespace

step_inputs::step_inputs(unsigned names, const run_settings* settings, const geometry_counts* counts,
	const level_renumbering* renumbering, xr_file_system* files) : files_(files)
{
	if (names & input_settings)
		settings_ = settings;
	if (names & input_geometry_counts)
		counts_ = counts;
	// Without a renumbering the masks below have no effect, and reading one of its values is
	// fatal. If both vertex bits are set, the geomx sets win.
	if (renumbering) {
		if (names & input_geom_vertices)
			unshifted_ = &renumbering->vb_unshifted;
		if (names & input_geomx_vertices)
			unshifted_ = &renumbering->vbx_unshifted;
		if (names & input_sector_fold)
			sectors_ = &renumbering->sectors;
		if (names & input_left_out_shown)
			left_out_shown_ = &renumbering->left_out_shown;
	}
}

const run_settings& step_inputs::settings() const { return given(settings_, "the run's settings", __LINE__); }

const geometry_counts& step_inputs::counts() const { return given(counts_, "the geometry counts", __LINE__); }

const std::vector<vertex_set>& step_inputs::unshifted() const
{
	return given(unshifted_, "the unshifted vertex sets", __LINE__);
}

const sector_fold& step_inputs::sectors() const { return given(sectors_, "the sector fold", __LINE__); }

unsigned step_inputs::left_out_shown() const
{
	return given(left_out_shown_, "the level step's lines of files left out", __LINE__);
}

xr_file_system& step_inputs::files() const
{
	// Called for its null check alone; its result is const, and callers need a mutable file
	// system.
	given(files_, "the file system", __LINE__);
	return *files_;
}
