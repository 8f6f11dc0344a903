#pragma once

#include <cstdint>
#include <optional>

class xr_reader;

// Levels of this version and later store every section in the layout that is written.
inline constexpr uint32_t k_level_version_current = 12;

// Where a section lies in each layout of the level main file: its chunk id from version 12 on, in
// levels of versions 10 and 11 (0: the section is not stored), up to version 9, and in version 5.
struct section_chunk_ids {
	uint32_t current;
	uint32_t versions_10_11;
	uint32_t up_to_version_9;
	uint32_t version_5;

	uint32_t in(uint32_t version) const
	{
		if (version == 5)
			return version_5;
		if (version <= 9)
			return up_to_version_9;
		return version <= 11 ? versions_10_11 : current;
	}
};

// The sections whose chunk ids changed between layouts, in one table.
//                                               current  10, 11  up to 9  version 5
inline constexpr section_chunk_ids k_portals_section = {4, 0, 6, 7};
inline constexpr section_chunk_ids k_glows_section = {7, 7, 9, 10};
inline constexpr section_chunk_ids k_sectors_section = {8, 8, 10, 11};

// Like open_chunk, but a present chunk of size 0 gives a reader over zero bytes: sections that must
// exist may still be empty (a level without glows saves an empty glow chunk).
std::optional<xr_reader> open_section(const xr_reader& whole_file, uint32_t id);
