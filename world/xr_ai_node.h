#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A link names a node by its 23-bit index; this value leaves the slot empty.
inline constexpr uint32_t k_ai_no_link = 0x7fffff;
inline constexpr unsigned k_ai_link_slots = 4;
inline constexpr size_t k_ai_link_bytes = 12;

// One cell of the navigation grid. The four links are packed 23 bits each into link_data (bit n is
// bit n mod 8 of byte n / 8); the four bits above them are carried unchanged.
struct xr_ai_node {
	std::array<uint8_t, k_ai_link_bytes> link_data = {};
	uint16_t attribute1 = 0;
	uint16_t attribute2 = 0;
	uint16_t attribute3 = 0;
	// x cell * row length + z cell; 24 bits are stored.
	uint32_t packed_position = 0;
	uint16_t height = 0;

	uint32_t link(unsigned slot) const;
	void set_link(unsigned slot, uint32_t target);
	bool has_free_link() const;
	// Moves every set link by offset; empty ones stay empty.
	void shift_links(uint32_t offset);
	// Stores target in the first empty slot; false, and nothing changes, when all four are taken.
	bool add_link(uint32_t target);
	// Links the node with no neighbour, keeping the carried bits.
	void clear_links();
};
