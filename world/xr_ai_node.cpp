/*
 * Edits a node's packed links by rewriting the 32-bit window around a slot; the other methods go
 * through link and set_link.
 */
#include "world/xr_ai_node.h"

void xr_ai_node::set_link(unsigned slot, uint32_t target)
{
	const unsigned shift = k_slot_shift[slot];
	// Only the slot's 23 bits are replaced. In slot 1 they are window bits 7 to 29; the rest
	// belong to slots 0 and 2.
	const uint32_t value = (window(slot) & ~(k_ai_no_link << shift)) | (target & k_ai_no_link) << shift;
	uint8_t* p = link_data.data() + k_slot_byte[slot];
	for (unsigned i = 0; i < 4; ++i)
		p[i] = uint8_t(value >> (8 * i));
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
		// The sum must stay below k_ai_no_link, as set_link keeps only 23 bits.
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
