#pragma once

#include <string>

#include "core/xr_step_context.h"

// Copies of textures and meshes staged by a step: flushed together, then put in place in its turn.

// Puts pending on the disk (one flush for all, unless flush is off because their folder goes on the
// disk as a whole later) and hands them over, leaving pending empty; a failure stops the program
// with the first copy's source and destination.
staged_copies flush_copies(staged_copies& pending, bool flush = true);
// Renames each copy into place; a failure stops the program, and the stop deletes the temporaries
// not yet in place.
void place_copies(const staged_copies& copies);
// A copy the system refuses is no data error: the run stops with the reason (stop_for_system).
[[noreturn]] void stop_copy(const std::string& source, const std::string& destination, const std::string& reason);
