#include "merge/copy_textures.h"

#include <string>
#include <unordered_map>

#include "core/xr_file_system.h"
#include "render/xr_level_shaders.h"
#include "merge/left_out_files.h"
#include "merge/texture_copier.h"

namespace {

// Texture names in the list carry a folder prefix such as "terrain\".
constexpr size_t k_folder_prefix = 8;

std::string without_folder(const std::string& name)
{
	return name.size() > k_folder_prefix ? name.substr(k_folder_prefix) : std::string();
}

uint64_t copy_terrain_of(const xr_level_shaders& shaders, const char* src_alias, const char* level,
	left_out_files& left_out)
{
	texture_copier copier(src_alias, level, "level", left_out);
	bool has_folder = false;
	for (size_t i = 0; i < shaders.size(); ++i) {
		if (shaders.textures[i].find("terrain") == std::string::npos)
			continue;
		std::string texture = without_folder(shaders.textures[i]);
		std::string lightmap = without_folder(shaders.lightmaps1[i]);
		// Created for the child's textures too, so they are not lost when the parent has none.
		if (!has_folder) {
			left_out.files().create_folder("$dest_level$", "terrain");
			has_folder = true;
		}
		// An empty name (an entry without a lightmap) names no file to copy.
		for (const std::string* name : {&texture, &lightmap}) {
			for (const char* extension : {".dds", ".thm"}) {
				if (!name->empty())
					copier.copy(*name + extension, "$dest_text_level$", *name + extension);
			}
		}
	}
	return copier.copied();
}

std::string lightmap_name(uint64_t number, const char* suffix)
{
	return "lmap#" + std::to_string(number) + suffix;
}

// Copies lightmap pairs 1, 2, ... while their first halves exist, the n-th stored as number
// first + n; returns the number of pairs and adds the files copied to copied.
uint64_t copy_lightmaps_of(const char* src_alias, const char* level, uint64_t first, uint64_t& copied,
	left_out_files& left_out)
{
	const xr_file_system& fs = left_out.files();
	uint64_t n = 1;
	for (; fs.regular_file_present(src_alias, lightmap_name(n, "_1.dds")); ++n) {
		fs.stage_resource_copy(src_alias, lightmap_name(n, "_1.dds"), "$dest_level$", lightmap_name(first + n, "_1.dds"));
		++copied;
		// The second half is the first's companion: the pair counts without it.
		const std::string second = lightmap_name(n, "_2.dds");
		if (fs.stage_copy_if_present(src_alias, second, "$dest_level$", lightmap_name(first + n, "_2.dds")))
			++copied;
		else
			left_out.missing(level, "level", src_alias, second);
	}
	left_out.numbered_gap(level, {"lightmap", src_alias, "lmap#", {"_1.dds", "_2.dds"}, ""}, n);
	return n - 1;
}

uint64_t copy_lod_of(xr_level_shaders& shaders, const char* src_alias, const char* level, const std::string& level_name,
	left_out_files& left_out)
{
	texture_copier copier(src_alias, level, "level", left_out);
	const xr_file_system& fs = left_out.files();
	// The list names one texture many times; its companion is looked for once.
	std::unordered_map<std::string, bool> has_companion;
	for (std::string& texture : shaders.textures) {
		if (texture.find("level_lods") == std::string::npos)
			continue;
		const std::string name = texture.size() <= k_generic_texture_name_limit ? texture + "_" + level_name : texture;
		copier.copy(texture + ".dds", "$dest_level$", name + ".dds");
		// A LOD texture that is itself the normal map ("level_lods_nm") has no companion of its own.
		const auto [known, first] = has_companion.try_emplace(texture);
		if (first)
			known->second = fs.regular_file_present(src_alias, texture + "_nm.dds");
		if (known->second)
			copier.copy(texture + "_nm.dds", "$dest_level$", name + "_nm.dds");
		texture = name;
	}
	return copier.copied();
}

} // namespace

uint64_t copy_terrain_textures(const xr_level_shaders& parent, const xr_level_shaders& child, left_out_files& left_out)
{
	const uint64_t copied = copy_terrain_of(parent, "$parent_text_level$", "parent", left_out);
	const uint64_t child_copied = copy_terrain_of(child, "$child_text_level$", "child", left_out);
	return copied + child_copied;
}

uint64_t copy_lightmaps(xr_level_shaders& parent, xr_level_shaders& child, left_out_files& left_out)
{
	uint64_t copied = 0;
	parent.lmap_offset = copy_lightmaps_of("$parent_level$", "parent", 0, copied, left_out);
	child.lmap_offset = copy_lightmaps_of("$child_level$", "child", parent.lmap_offset, copied, left_out);
	return copied;
}

uint64_t copy_lod_textures(xr_level_shaders& parent, xr_level_shaders& child, const std::string& parent_name,
	const std::string& child_name, left_out_files& left_out)
{
	const uint64_t copied = copy_lod_of(parent, "$parent_level$", "parent", parent_name, left_out);
	const uint64_t child_copied = copy_lod_of(child, "$child_level$", "child", child_name, left_out);
	return copied + child_copied;
}
