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

	uint32_t link(unsigned slot) const { return window(slot) >> k_slot_shift[slot] & k_ai_no_link; }
	void set_link(unsigned slot, uint32_t target);
	bool has_free_link() const;
	// Moves every set link by offset; empty ones stay empty.
	void shift_links(uint32_t offset);
	// Stores target in the first empty slot; false, and nothing changes, when all four are taken.
	bool add_link(uint32_t target);
	// Links the node with no neighbour, keeping the carried bits.
	void clear_links();

private:
	// Slot i starts at bit 23 * i: a 32-bit little-endian window from its first byte holds all of it.
	static constexpr unsigned k_slot_byte[k_ai_link_slots] = {0, 2, 5, 8};
	static constexpr unsigned k_slot_shift[k_ai_link_slots] = {0, 7, 6, 5};

	uint32_t window(unsigned slot) const
	{
		const uint8_t* p = link_data.data() + k_slot_byte[slot];
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}
};
