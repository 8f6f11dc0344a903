// The merge's own reading of level.geom: vertex bytes kept as a view of the input, positions moved
// (a vertex kept in place among them) and patched as saving copies them out; every buffer is decoded
// too, as a reader of the merged file would.
#include "fuzz/fuzz_harness.h"

#include <unordered_set>

#include "render/xr_level_geom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz_guarded([&] {
		xr_temp_reader r = fuzz_reader(data, size);
		xr_level_geom geom;
		geom.keep_stored_vertices = true;
		geom.load(r);
		const std::unordered_set<uint32_t> keep = {0};
		for (auto& vb : geom.vbufs)
			vb->shift_points({21.0f, -0.5f, 3.0f}, &keep);
		xr_memory_writer w;
		geom.save(w);
		for (auto& vb : geom.vbufs)
			vb->decoded();
	});
	return 0;
}
