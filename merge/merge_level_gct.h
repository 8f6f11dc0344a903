#pragma once

class step_inputs;
class xr_level_gct;

// The level.gct step. The table has nothing to move, so process leaves the child as it is.
void process(xr_level_gct* parent, xr_level_gct& child, const step_inputs& inputs);
// The child's entries follow the parent's, in node order, each naming its vertex + the parent's graph
// vertex count, where the AI map and graph merges put the child's nodes and vertices. The parent's
// version and identifiers stay; the child's entries are left empty. A merged graph vertex count that
// 16-bit vertex numbers cannot reach is fatal.
void merge(xr_level_gct& parent, xr_level_gct& child);
