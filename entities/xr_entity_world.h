/*
 * Declares the world object classes, each built by combining engine parts such as object, visual,
 * shape, motion and skeleton through multiple inheritance. Each class with its own layout
 * overrides state_read and state_write as a pair, and the two must change together. Accessors such
 * as visual() and shape() give callers holding a base pointer the matching part. Initial values
 * matter, since a field that a record's version lacks keeps them after a read.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entities/xr_entity.h"

// Placed world objects: graph points, ladders, covers, physics objects, lamps, breakables, guns,
// boxes, vehicles and groups. Unnamed stored values keep neutral names; they are carried as read.

class cse_alife_graph_point : public cse_abstract {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	std::string link_point;
	std::string link_level;
	uint8_t locations[4] = {0, 0, 0, 0};
	// Where the locations were read in the record (0: not read), for a record kept as stored.
	size_t stored_locations_at = 0;
};

// Common base for objects with a visual: the object part followed by the visual part, which
// derived classes reuse by calling its methods first.
class cse_alife_dynamic_object_visual : public cse_alife_dynamic_object, public cse_visual {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
	// The conversion to cse_visual* adjusts the pointer to that base part, so callers need no
	// cast.
	cse_visual* visual() override { return this; }
};

// These four add no fields and inherit both methods, so their state is exactly that of the visual
// object; separate types let each be registered under its own id.
class cse_alife_object_projector : public cse_alife_dynamic_object_visual {};
class cse_alife_mounted_weapon : public cse_alife_dynamic_object_visual {};
class cse_alife_stationary_mgun : public cse_alife_dynamic_object_visual {};
class cse_inventory_box : public cse_alife_dynamic_object_visual {};

// Has a shape but no visual part, so it derives from the dynamic object directly.
class cse_alife_object_climable : public cse_shape, public cse_alife_dynamic_object {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
	cse_shape* shape() override { return this; }

	std::string material = "materials\\fake_ladders";
};

class cse_smart_cover : public cse_shape, public cse_alife_dynamic_object {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
	cse_shape* shape() override { return this; }

	std::string cover_text;
	float cover_f32 = 0;
	// Both values stay 0 in records below version 120.
	float cover_pair[2] = {0, 0};
	bool cover_flag = false;
	uint8_t cover_u8 = 0;
};

class cse_alife_object_breakable : public cse_alife_dynamic_object_visual {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	float breakable_f32 = 0;
};

// Reads older layouts field by field into the inherited visual and skeleton members, so those are
// filled even where the parts' own readers are not called.
class cse_alife_object_physic : public cse_alife_dynamic_object_visual, public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint32_t physic_u32 = 0;
	float physic_f32 = 10.0f;
	std::string physic_text;
};

// The numbered fields follow the stored order of layouts above version 48; visual_aux, which is
// inherited, sits between l5 and l6.
class cse_alife_object_hanging_lamp : public cse_alife_dynamic_object_visual, public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	uint32_t l1 = 0;
	float l2 = 0;
	std::string l3;
	float l4 = 0;
	uint16_t l5 = 0;
	std::string l6;
	float l7 = 0, l8 = 0, l9 = 0, l10 = 0;
	std::string l11, l12, l13;
	float l14 = 0;
	std::string l15;
	float l16 = 0;
	std::string l17;
	// Stored from version 119 on; older lamps keep 1.
	float l18 = 1.0f, l19 = 1.0f, l20 = 1.0f;
};

class cse_alife_ph_skeleton_object : public cse_alife_dynamic_object_visual, public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
};

class cse_alife_car : public cse_alife_dynamic_object_visual, public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	// A stored value above 1 is a percentage and is read as a fraction.
	float car_f32 = 1.0f;
};

// Combines three parts besides the object itself: visual, motion and skeleton, stored in that
// order.
class cse_alife_helicopter : public cse_alife_dynamic_object_visual, public cse_motion, public cse_ph_skeleton {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;
	cse_motion* motion() override { return this; }

	std::string helicopter_text;
};

class cse_alife_online_offline_group : public cse_alife_dynamic_object {
public:
	void state_read(xr_packet& p, uint16_t size) override;
	void state_write(xr_packet& p) override;

	// Stored with its size in front, so the count is never kept separately and the order of ids is
	// preserved.
	std::vector<uint16_t> members;
};
