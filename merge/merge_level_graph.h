#pragma once

class step_inputs;
class xr_level_graph;

// The level.graph step. Both positions of every child vertex move by the merge shift; edges, levels
// and point records stay as they are.
void process(xr_level_graph* parent, xr_level_graph& child, const step_inputs& inputs);
// The child's vertices, edges and points follow the parent's: child vertex i becomes parent vertex
// count + i, and its edge and point runs and edge targets move by the parent's counts. The parent's
// version, identifier and levels stay; the node reference, level byte and type bytes of the child's
// vertices are carried unchanged. The child's lists are left empty. A merged vertex count beyond what
// the parent's layout can number is fatal.
void merge(xr_level_graph& parent, xr_level_graph& child);
