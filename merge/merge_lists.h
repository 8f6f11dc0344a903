#pragma once

#include "merge/step_inputs.h"
#include "world/xr_record_list.h"

// The steps of the list files (level.snd_static, level.ps_static, level.env_mod, level.fog_vol,
// level.hom, level.som, level.wallmarks): the child's records move by the merge shift, then follow
// the parent's in order. Nothing is renumbered; the merged file keeps the parent's version.
template <class Record>
void process(xr_record_list<Record>*, xr_record_list<Record>& child, const step_inputs& inputs)
{
	child.shift(inputs.settings().shift);
}

template <class Record> void merge(xr_record_list<Record>& parent, xr_record_list<Record>& child)
{
	parent.append(child);
}
