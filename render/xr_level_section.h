#pragma once

#include <cstdint>
#include <optional>

class xr_reader;

// Levels of this version and later store every section in the layout that is written.
inline constexpr uint32_t k_level_version_current = 12;

// Like open_chunk, but a present chunk of size 0 gives a reader over zero bytes: sections that must
// exist may still be empty (a level without glows saves an empty glow chunk).
std::optional<xr_reader> open_section(const xr_reader& whole_file, uint32_t id);
