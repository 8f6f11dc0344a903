#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entities/xr_entity_creatures.h"
#include "entities/xr_entity_items.h"
#include "entities/xr_entity_world.h"
#include "entities/xr_entity_zones.h"

// Script-level objects: an engine class followed by a script part whose layout depends on the
// record's version and script version. Only the layouts of known game releases are read; where a
// release's script data must hold fixed values, they are checked on read and written back. A record
// that reads but could not be written back is refused at load, so a run never stops half-way
// through writing a spawn file. Unnamed stored values keep neutral names; they are carried as read.

class se_actor : public cse_alife_creature_actor {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
};

// The script part that monsters and stalkers share; the stalker's flag is stored only for stalkers.
struct se_creature_script {
	uint8_t kind = 0;
	bool flag[2] = {false, false};
	std::string text[3];
	bool stalker_flag = false;
	// Read after the kind when it is above 2.
	std::string kind_text;
};

class se_monster : public cse_alife_monster_base {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	se_creature_script script;
};

class se_stalker : public cse_alife_human_stalker {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	se_creature_script script;
};

class se_smart_terrain : public cse_alife_smart_zone {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint8_t terrain_u8[6] = {0, 0, 0, 0, 0, 0};
};

class se_sim_faction : public cse_alife_smart_zone {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
};

class se_respawn : public cse_alife_smart_zone {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	std::vector<uint16_t> respawn_ids;
};

class se_level_changer : public cse_alife_level_changer {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	bool script_flag = true;
	std::string script_text = "level_changer_invitation";
};

class se_smart_cover : public cse_smart_cover {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	std::string script_text;
	std::vector<std::pair<std::string, bool>> script_entries;
};

class se_invbox : public cse_inventory_box {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	std::string script_text;
};

class se_zone_anom : public cse_alife_anomalous_zone {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
};

class se_zone_visual : public cse_alife_zone_visual {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
};

class se_zone_torrid : public cse_alife_torrid_zone {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint8_t script_u8 = 0;
};

class se_turret_mgun : public cse_alife_helicopter {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	float script_f32 = 0;
};

class se_anomaly_field : public cse_alife_space_restrictor {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	bool script_flag = false;
};

// Exactly the state of their engine class.
class se_artefact : public cse_alife_item_artefact {};
class se_car : public cse_alife_car {};
class se_heli : public cse_alife_helicopter {};
class se_item : public cse_alife_item {};
class se_item_torch : public cse_alife_item_torch {};
class se_outfit : public cse_alife_item_custom_outfit {};
class se_physic : public cse_alife_object_physic {};
class se_restrictor : public cse_alife_space_restrictor {};
class se_trader : public cse_alife_trader {};
class se_weapon : public cse_alife_item_weapon {};
class se_weapon_magazined : public cse_alife_item_weapon_magazined {};
class se_weapon_magazined_w_gl : public cse_alife_item_weapon_magazined_w_gl {};
class se_weapon_shotgun : public cse_alife_item_weapon_shotgun {};
