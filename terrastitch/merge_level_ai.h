#pragma once

#include "terrastitch/step_facts.h"

class xr_level_ai;

// The level.ai step. Both maps take the union of their boxes (the child's moved by the merge
// shift) and the output version; every node is re-encoded into the new grid at the world position
// it had. The border nodes of both are collected for the merge. Without a parent the child is moved
// alone. Fatal on an unwritable output version, a link beyond its map's nodes, maps of different
// cell sizes, or a node the new grid cannot encode.
step_facts process(xr_level_ai* parent, xr_level_ai& child);
// The child's node i becomes node parent count + i, its links moved along; border nodes of the two
// maps at most 1 apart are linked both ways, as far as free slots allow. The child is left empty.
step_facts merge(xr_level_ai& parent, xr_level_ai& child);
