#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entities/xr_entity_world.h"

// Living objects: monsters, humans, traders, the player, crows and phantoms. Unnamed stored values keep
// neutral names; they are carried as read.

class cse_alife_creature_abstract : public cse_alife_dynamic_object_visual {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint8_t creature_u8[3] = {0, 0, 0};
	// A fraction in memory whatever the version; records before 115 store it as a percentage.
	float creature_f32 = 1.0f;
	std::vector<uint16_t> creature_ids[2];
	uint16_t creature_u16 = 0xffff;
	uint64_t creature_u64 = 0;

protected:
	void creature_read(xr_packet& p);
	void creature_write(xr_packet& p);
	// The three bytes and the percentage of the oldest players, which have no object part.
	void creature_fields_read(xr_packet& p);

private:
	// The percentage as stored, written back as long as the fraction read from it is unchanged:
	// multiplying the fraction by 100 does not always give the stored float back.
	float stored_percentage_ = 100.0f;
};

class cse_alife_monster_abstract : public cse_alife_creature_abstract {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	std::string monster_text[2];
	uint16_t monster_u16 = 0xffff;
	bool monster_flag = false;

protected:
	void monster_read(xr_packet& p);
	void monster_write(xr_packet& p);
};

class cse_alife_monster_base : public cse_alife_monster_abstract, public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint16_t base_u16 = 0xffff;
};

class cse_alife_psy_dog_phantom : public cse_alife_monster_base {};

class cse_alife_creature_crow : public cse_alife_creature_abstract {
public:
	void state_read(xr_packet& p, uint16_t size) override;
};

class cse_alife_creature_phantom : public cse_alife_creature_abstract {};

// The trader part beside the main chain; it reads the record's version through its owner. Whole
// ranges of old versions are refused here.
class cse_alife_trader_abstract {
public:
	virtual ~cse_alife_trader_abstract() = default;
	void trader_read(xr_packet& p, const cse_abstract& owner);
	void trader_write(xr_packet& p, const cse_abstract& owner);

	uint32_t trader_u32[2] = {0, 0};
	std::string trader_text[3];
	int32_t trader_s32[3] = {0, 0, 0};
	uint8_t trader_u8[2] = {0, 0};
};

class cse_alife_trader : public cse_alife_dynamic_object_visual, public cse_alife_trader_abstract {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
};

// The trader part comes first, in the object and in the state.
class cse_alife_human_abstract : public cse_alife_trader_abstract, public cse_alife_monster_abstract {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	std::vector<uint8_t> human_bytes[2];

protected:
	void human_read(xr_packet& p);
	void human_write(xr_packet& p);
};

class cse_alife_human_stalker : public cse_alife_human_abstract, public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
};

class cse_alife_creature_actor : public cse_alife_creature_abstract,
				 public cse_alife_trader_abstract,
				 public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint16_t actor_u16 = 0xffff;
};
