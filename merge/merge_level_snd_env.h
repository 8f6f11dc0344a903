#pragma once

class step_inputs;
class xr_level_snd_env;

// The level.snd_env step. Process moves the child's form by the merge shift and points its faces
// behind the parent's vertices (behind none without a parent); the faces' packed words, which
// name environments, are carried unchanged.
void process(xr_level_snd_env* parent, xr_level_snd_env& child, const step_inputs& inputs);
// The child's names follow the parent's; the forms merge as collision forms do: the boxes united,
// the child's vertices and faces appended. The child is left empty.
void merge(xr_level_snd_env& parent, xr_level_snd_env& child);
