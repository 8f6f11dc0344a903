/*
 * Carries the map texture name from the parent level's config into the merged level's, with a new
 * map rectangle. The caller holds the texture between the read and the save; a failure at either
 * end stops the run.
 */
#include "merge/merge_level_ltx.h"

#include "core/xr_file_system.h"
#include "core/xr_ini_writer.h"
#include "core/xr_level_ltx.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"

namespace {
constexpr const char* k_file_name = "level.ltx";
constexpr const char* k_map_section = "level_map";
} // namespace

std::string read_parent_map_texture(const xr_file_system& fs)
{
	auto r = fs.open_reader("$parent_level$", k_file_name);
	if (!r)
		stop_run("can't load %s for parent location", k_file_name);
	xr_level_ltx ltx;
	ltx.load_text(*r);
	return ltx.ini().get_value(k_map_section, "texture");
}

void write_level_config(xr_ini_writer& w, const std::string& texture, const bbox3f& box)
{
	w.open_section("%s", k_map_section);
	// The rectangle is x and z only, height left out: corners (-10, 0, -20) and (30, 5, 40) give
	// -10, -20, 30, 40.
	w.write_item("bound_rect", box.min.x, box.min.z, box.max.x, box.max.z);
	w.write_item("texture", texture);
	w.write_format("\n");
	w.close_section();
}

void save_level_config(const xr_file_system& fs, const std::string& texture, const bbox3f& box)
{
	xr_ini_writer w;
	// The text is complete in memory before the destination file is opened.
	write_level_config(w, texture, box);
	// Going on would report as done a merged level that lacks its level config.
	if (!xr_file_writer::save_whole(fs.open_writer("$dest_level$", k_file_name), w))
		stop_run("can't save %s!", k_file_name);
}
