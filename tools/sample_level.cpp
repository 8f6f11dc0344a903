#include "tools/sample_level.h"

#include "core/xr_writer.h"
#include "tools/sample_geom.h"
#include "tools/sample_rng.h"

namespace {

sample_file file_of(const char* name, const xr_memory_writer& w) { return {name, w.buffer()}; }

} // namespace

std::vector<sample_file> make_sample_level(const sample_level_options& options)
{
	sample_rng rng(options.seed);
	const uint32_t size = options.size ? options.size : 1;
	std::vector<sample_file> files;

	sample_geom_shape geom;
	geom.vbufs = 4 * size;
	geom.ibufs = 2 * size;
	geom.swibufs = size;
	xr_memory_writer geom_file;
	write_sample_geom(geom_file, rng, geom);
	files.push_back(file_of("level.geom", geom_file));

	sample_geom_shape geomx = geom;
	geomx.vbufs = 2 * size;
	geomx.ibufs = size;
	geomx.swibufs = 0;
	xr_memory_writer geomx_file;
	write_sample_geom(geomx_file, rng, geomx);
	files.push_back(file_of("level.geomx", geomx_file));
	return files;
}
