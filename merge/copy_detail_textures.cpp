/*
 * Stages the copies of the detail textures a level brings itself and renames them in the models in
 * the same pass, so that the merged details and the files on disk agree. The parent's models are
 * handled before the child's, each level through its own copier, and the two counts are added up.
 */
#include "merge/copy_detail_textures.h"

#include "core/xr_file_system.h"
#include "merge/left_out_files.h"
#include "merge/texture_copier.h"
#include "world/xr_level_details.h"

namespace {

uint64_t copy_detail_textures_of(xr_level_details& details, const char* src_alias, const char* level,
	const std::string& level_name, left_out_files& left_out)
{
	texture_copier copier(src_alias, level, "level.details", left_out);
	for (auto& model : details.models) {
		std::string& texture = model->texture;
		if (texture.find("build_details") == std::string::npos)
			continue;
		if (texture.size() > k_generic_texture_name_limit) {
			copier.copy(texture + ".dds", "$dest_level$", texture + ".dds");
			continue;
		}
		const std::string name = texture + "_" + level_name;
		copier.copy(texture + ".dds", "$dest_level$", name + ".dds");
		// Renamed only after the copy, which still needs the old name to find the source file.
		texture = name;
	}
	return copier.copied();
}

} // namespace

uint64_t copy_detail_textures(xr_level_details* parent, xr_level_details& child, const std::string& parent_name,
	const std::string& child_name, left_out_files& left_out)
{
	const uint64_t copied =
		parent ? copy_detail_textures_of(*parent, "$parent_level$", "parent", parent_name, left_out) : 0;
	const uint64_t child_copied = copy_detail_textures_of(child, "$child_level$", "child", child_name, left_out);
	return copied + child_copied;
}
