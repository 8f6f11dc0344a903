/*
 * Declares the zone classes as a hierarchy rooted in the restrictor, which joins a dynamic object
 * with a shape. Protected, non-virtual helpers read and write the part belonging to one level, and
 * the virtual state_read and state_write of derived classes start from them. Visual and moving
 * zones mix in a further part and expose it through an accessor.
 */
#pragma once

#include <cstdint>
#include <string>

#include "entities/xr_entity_world.h"

// Regions of space: restrictors, team bases, level changers, custom, anomalous, visual and moving
// zones. Their shapes are relative to the object's position. Unnamed stored values keep neutral names;
// they are carried as read.

class cse_alife_space_restrictor : public cse_alife_dynamic_object, public cse_shape {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
	cse_shape* shape() override { return this; }

	uint8_t restrictor_u8 = 0;

protected:
	// Shared prefix for the derived zones. A derived state_read or state_write calls it before
	// touching its own values, since the object and shape come first in the packet.
	void restrictor_read(xr_packet& p);
	void restrictor_write(xr_packet& p);
};

// Adds no state, so its record is exactly a restrictor's.
class cse_alife_smart_zone : public cse_alife_space_restrictor {};

class cse_alife_team_base_zone : public cse_alife_space_restrictor {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint8_t team_u8 = 0;
};

class cse_alife_level_changer : public cse_alife_space_restrictor {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint16_t changer_u16 = 0xffff;
	uint32_t changer_u32 = 0xffffffff;
	// Records of versions 34 to 53 fill only the middle component of the second vector.
	vec3f changer_vec[2];
	std::string changer_text[2];
	bool changer_flag = false;
};

class cse_alife_custom_zone : public cse_alife_space_restrictor {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	float zone_f32 = 0;
	// Filled in steps: the first from version 103, the next two from 106 and the last from 107.
	// Earlier records leave zeros.
	uint32_t zone_u32[4] = {0, 0, 0, 0};

protected:
	void custom_zone_read(xr_packet& p);
	void custom_zone_write(xr_packet& p);
};

class cse_alife_anomalous_zone : public cse_alife_custom_zone {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	float anomaly_f32 = 0;
	// This and the number below are stored from version 26, the float above from 22.
	uint16_t anomaly_u16 = 0;
	uint32_t anomaly_u32 = 0;

protected:
	void anomalous_zone_read(xr_packet& p);
	void anomalous_zone_write(xr_packet& p);
};

class cse_alife_zone_visual : public cse_alife_anomalous_zone, public cse_visual {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
	cse_visual* visual() override { return this; }

	std::string zone_visual_text;
};

// Builds on the custom zone, not the anomalous one, so its record has no anomaly values before the
// motion part.
class cse_alife_torrid_zone : public cse_alife_custom_zone, public cse_motion {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
	cse_motion* motion() override { return this; }
};
