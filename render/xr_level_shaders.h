#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/xr_level_section.h"

class xr_reader;
class xr_writer;

// The shader and texture list of the level main file: four parallel lists with one entry per shader
// slot. Entry 0 is the empty entry.
class xr_level_shaders {
public:
	void load(xr_reader& whole_file, uint32_t version);
	void save(xr_writer& w) const;

	// Appends the child's entries that this (parent) list does not share; remap receives, for each
	// child entry in order, its slot in the merged list. Runs after the lightmap copy set lmap_offset.
	void merge_shaders(const xr_level_shaders& child);
	// After the merge: the merged slot of a child record's slot. A slot beyond the child's list is a
	// fatal data error naming the record ("glow", 3).
	uint16_t remap_slot(uint32_t child_slot, const char* record_kind, size_t record) const;

	// Lists read from layouts before version 12 lack shader names and lightmap pairs; they are
	// refused instead of being merged or written half empty.
	void check_current_layout(const char* action) const;

	// Appends an entry as if it had been loaded.
	void add(std::string shader, std::string texture, std::string lightmap1 = {}, std::string lightmap2 = {});
	size_t size() const { return shaders.size(); }

	std::vector<std::string> shaders;
	std::vector<std::string> textures;
	std::vector<std::string> lightmaps1;
	std::vector<std::string> lightmaps2;
	uint64_t count = 0;
	uint64_t lmap_offset = 0;
	// Added to a shared LOD texture's number. Nothing sets it before the merge, so it is 0: the number
	// in the name is kept.
	int32_t lod_offset = 0;
	std::vector<uint16_t> remap;
	uint32_t layout_version = k_level_version_current;

private:
	void push(std::string shader, std::string texture, std::string lightmap1, std::string lightmap2);
	void load_current(xr_reader chunk);
	void rename_lod_texture(std::string& texture, size_t entry) const;
	std::string renumber_lightmap(const std::string& lightmap, const char* suffix, size_t entry) const;
};
