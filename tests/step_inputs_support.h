#pragma once

#include "core/xr_file_system.h"
#include "merge/merge_step.h"
#include "merge/step_inputs.h"

// What a test hands a step: the run's settings and the values the level step would have handed on.
// A test that reads a step's own output sets these itself.
struct test_hand_offs {
	run_settings settings;
	geometry_counts counts;
	level_renumbering renumbering;
	// The geometry steps take the sets of their own file.
	bool geomx = false;

	step_inputs inputs() const
	{
		const unsigned vertices = geomx ? input_geomx_vertices : input_geom_vertices;
		return {input_settings | input_geometry_counts | vertices | input_sector_fold | input_left_out_shown, &settings,
			&counts, &renumbering, &xr_file_system::instance()};
	}
};

// Reset by each test that changes it.
inline test_hand_offs the_hand_offs;

// Empty hand-offs, whatever the test before left in them.
inline test_hand_offs& fresh_hand_offs()
{
	the_hand_offs = test_hand_offs{};
	return the_hand_offs;
}

// A step whose file either level may lack, run with the hand-offs above.
template <class T> step_report run_optional_step(const char* file_name)
{
	return run_step(file_name, make_step_object<T>, false, false, the_hand_offs.inputs());
}
