#pragma once

#include "terrastitch/step_inputs.h"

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
		return {input_settings | input_geometry_counts | vertices | input_sector_fold, &settings, &counts, &renumbering};
	}
};

// Reset by each test that changes it.
inline test_hand_offs the_hand_offs;
