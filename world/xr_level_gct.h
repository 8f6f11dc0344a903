#pragma once

#include <array>
#include <cstdint>
#include <vector>

class xr_reader;
class xr_writer;

inline constexpr uint32_t k_gct_version = 8;
inline constexpr uint32_t k_gct_chunk_header = 0;
inline constexpr uint32_t k_gct_chunk_entries = 1;

struct xr_gct_entry {
	uint16_t graph_vertex = 0;
	float value = 0;
};

// level.gct: for every node of the AI map, in node order, the graph vertex it belongs to. The node
// count of the file is the number of entries.
class xr_level_gct {
public:
	xr_level_gct() = default;
	xr_level_gct(xr_level_gct&&) = default;
	xr_level_gct& operator=(xr_level_gct&&) = default;

	// The entries must fill their chunk exactly and name vertices below the graph vertex count.
	// Header bytes after the known fields are not kept: save writes the 44 bytes of the fields.
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	uint32_t version = k_gct_version;
	uint32_t graph_vertex_count = 0;
	std::array<uint8_t, 16> first_identifier{};
	std::array<uint8_t, 16> second_identifier{};
	std::vector<xr_gct_entry> entries;
};
