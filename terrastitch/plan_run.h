#pragma once

#include "terrastitch/command_line.h"

// Whether the command line asks for a world from a plan (-plan FILE): that run is plan_run's.
bool asks_for_plan(const cmd_options& options);

// The tool with -plan FILE: the plan read and checked before any level file is read (refusals exit
// 1, nothing written), every rule resolved by the inspector's placement, then the world merged; with
// -dry the resolved world is printed and nothing is written. Linked into the program with the
// inspector's library.
int run_plan_option(const cmd_options& options);
