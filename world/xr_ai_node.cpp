#include "world/xr_ai_node.h"

namespace {

// Slot i starts at bit 23 * i: a 32-bit little-endian window from its first byte holds all of it.
constexpr unsigned k_slot_byte[k_ai_link_slots] = {0, 2, 5, 8};
constexpr unsigned k_slot_shift[k_ai_link_slots] = {0, 7, 6, 5};

uint32_t window(const std::array<uint8_t, k_ai_link_bytes>& data, unsigned byte)
{
	return uint32_t(data[byte]) | uint32_t(data[byte + 1]) << 8 | uint32_t(data[byte + 2]) << 16
		| uint32_t(data[byte + 3]) << 24;
}

void set_window(std::array<uint8_t, k_ai_link_bytes>& data, unsigned byte, uint32_t value)
{
	for (unsigned i = 0; i < 4; ++i)
		data[byte + i] = uint8_t(value >> (8 * i));
}

} // namespace

uint32_t xr_ai_node::link(unsigned slot) const
{
	return window(link_data, k_slot_byte[slot]) >> k_slot_shift[slot] & k_ai_no_link;
}

void xr_ai_node::set_link(unsigned slot, uint32_t target)
{
	const unsigned byte = k_slot_byte[slot];
	const unsigned shift = k_slot_shift[slot];
	const uint32_t kept = window(link_data, byte) & ~(k_ai_no_link << shift);
	set_window(link_data, byte, kept | (target & k_ai_no_link) << shift);
}

bool xr_ai_node::has_free_link() const
{
	for (unsigned slot = 0; slot < k_ai_link_slots; ++slot) {
		if (link(slot) == k_ai_no_link)
			return true;
	}
	return false;
}

void xr_ai_node::shift_links(uint32_t offset)
{
	for (unsigned slot = 0; slot < k_ai_link_slots; ++slot) {
		const uint32_t target = link(slot);
		if (target != k_ai_no_link)
			set_link(slot, target + offset);
	}
}

bool xr_ai_node::add_link(uint32_t target)
{
	for (unsigned slot = 0; slot < k_ai_link_slots; ++slot) {
		if (link(slot) == k_ai_no_link) {
			set_link(slot, target);
			return true;
		}
	}
	return false;
}

void xr_ai_node::clear_links()
{
	for (unsigned slot = 0; slot < k_ai_link_slots; ++slot)
		set_link(slot, k_ai_no_link);
}
