#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entities/xr_entity_world.h"

// Inventory items: everything that lies in the level and can be picked up. Unnamed stored values keep
// neutral names; they are carried as read.

// The inventory part beside the item chain; it reads the record's version and position through its
// owner.
class cse_alife_inventory_item {
public:
	virtual ~cse_alife_inventory_item() = default;
	void inventory_read(xr_packet& p, const cse_abstract& owner);
	void inventory_write(xr_packet& p, const cse_abstract& owner);

	float inventory_f32 = 1.0f;
	std::vector<std::string> upgrades;
	// The owner's position after the last read or write; never stored.
	vec3f position;
};

class cse_alife_item : public cse_alife_dynamic_object_visual, public cse_alife_inventory_item {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

protected:
	void item_read(xr_packet& p);
	void item_write(xr_packet& p);
};

class cse_alife_item_artefact : public cse_alife_item {};
class cse_alife_item_grenade : public cse_alife_item {};
class cse_alife_item_explosive : public cse_alife_item {};
class cse_alife_item_bolt : public cse_alife_item {};
class cse_alife_item_helmet : public cse_alife_item {};
class cse_alife_item_custom_outfit : public cse_alife_item {};

class cse_alife_item_detector : public cse_alife_item {
public:
	void state_read(xr_packet& p, uint16_t size) override;
};

class cse_alife_item_torch : public cse_alife_item {
public:
	void state_read(xr_packet& p, uint16_t size) override;
};

class cse_alife_item_ammo : public cse_alife_item {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint16_t ammo_u16 = 0;
};

class cse_alife_item_pda : public cse_alife_item {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint16_t pda_u16 = 0;
	std::string pda_text[2];
	// What records 90 to 97 store in place of the two strings.
	uint32_t pda_old_u32[2] = {0, 0};
};

class cse_alife_item_document : public cse_alife_item {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	std::string document_text;
	// What records up to 97 store in place of the string.
	uint16_t document_old_u16 = 0;
};

class cse_alife_item_weapon : public cse_alife_item {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint16_t weapon_u16[2] = {30, 30};
	uint8_t weapon_u8[4] = {0, 0, 0, 0};
};

class cse_alife_item_weapon_magazined : public cse_alife_item_weapon {};
class cse_alife_item_weapon_magazined_w_gl : public cse_alife_item_weapon_magazined {};
class cse_alife_item_weapon_shotgun : public cse_alife_item_weapon_magazined {};
