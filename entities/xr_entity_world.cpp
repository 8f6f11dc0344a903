/*
 * Registers the world object classes under their class ids and moves each one's state between a
 * packet and its fields. The data carries no field tags, so a reader and its writer agree only
 * through the order of their calls, and the record's version decides which fields are present.
 * Many classes run the visual object's part first and append their own values after it. A value
 * that no field keeps is still read, because the packet position has to move past it.
 */
#include "entities/xr_entity_world.h"

#include "core/xr_packet.h"
#include "entities/xr_entity_factory.h"

void register_world_entities(entity_registry& registry)
{
	registry.add<cse_alife_graph_point>("cse_alife_graph_point", {"AI_GRAPH"});
	registry.add<cse_alife_online_offline_group>("cse_alife_online_offline_group", {"ON_OFF_G"});
	registry.add<cse_alife_car>("cse_alife_car", {"C_NIVA"});
	registry.add<cse_alife_helicopter>("cse_alife_helicopter", {"C_HLCPTR"});
	registry.add<cse_alife_object_projector>("cse_alife_object_projector", {"O_SEARCH"});
	registry.add<cse_alife_mounted_weapon>("cse_alife_mounted_weapon", {"W_MOUNTD"});
	registry.add<cse_alife_stationary_mgun>("cse_alife_stationary_mgun", {"W_STMGUN"});
	// Several ids can share one class, and so one layout: both lamp ids lead to the same
	// state_read.
	registry.add<cse_alife_object_hanging_lamp>("cse_alife_object_hanging_lamp", {"O_HLAMP", "SO_HLAMP"});
	registry.add<cse_alife_object_physic>("cse_alife_object_physic", {"O_PHYSIC", "P_DSTRBL", "O_DSTR_S"});
	registry.add<cse_alife_dynamic_object_visual>("cse_alife_dynamic_object_visual", {"SCRPTOBJ"});
	registry.add<cse_alife_object_breakable>("cse_alife_object_breakable", {"O_BRKBL"});
	registry.add<cse_alife_object_climable>("cse_alife_object_climable", {"O_CLMBL"});
	registry.add<cse_alife_ph_skeleton_object>("cse_alife_ph_skeleton_object", {"P_SKELET"});
	registry.add<cse_inventory_box>("cse_inventory_box", {"O_INVBOX"});
}

void cse_alife_graph_point::state_read(xr_packet& p, uint16_t)
{
	p.r_sz(link_point);
	// Up to version 32 a u32 takes the place of the level name; it is dropped and link_level keeps
	// its value.
	if (version <= 32)
		p.r_u32();
	else
		p.r_sz(link_level);
	// Taken before the loop, because reading the four bytes moves the position past them.
	stored_locations_at = p.r_tell();
	for (uint8_t& location : locations)
		location = p.r_u8();
}

void cse_alife_graph_point::state_write(xr_packet& p)
{
	p.w_sz(link_point);
	p.w_sz(link_level);
	for (uint8_t location : locations)
		p.w_u8(location);
}

void cse_alife_dynamic_object_visual::state_read(xr_packet& p, uint16_t)
{
	object_read(p);
	visual_read(p, version);
}

void cse_alife_dynamic_object_visual::state_write(xr_packet& p)
{
	object_write(p);
	visual_write(p, version);
}

void cse_alife_object_climable::state_read(xr_packet& p, uint16_t)
{
	if (version >= 100)
		object_read(p);
	shape_read(p);
	// Below 128 nothing is stored here, so the default material from the class stays.
	if (version >= 128)
		p.r_sz(material);
}

void cse_alife_object_climable::state_write(xr_packet& p)
{
	// Ladders before 100 have no object part; writing one would shift everything behind it.
	if (version >= 100)
		object_write(p);
	shape_write(p);
	if (version >= 128)
		p.w_sz(material);
}

void cse_smart_cover::state_read(xr_packet& p, uint16_t)
{
	object_read(p);
	shape_read(p);
	p.r_sz(cover_text);
	cover_f32 = p.r_float();
	// The tail grows by version: 120 and 121 add only the pair, 122 to 127 also the flag, and 128
	// onwards also the byte. Absent values keep their defaults.
	if (version >= 120) {
		cover_pair[0] = p.r_float();
		cover_pair[1] = p.r_float();
	}
	if (version > 121)
		cover_flag = p.r_bool();
	if (version >= 128)
		cover_u8 = p.r_u8();
}

void cse_smart_cover::state_write(xr_packet& p)
{
	object_write(p);
	shape_write(p);
	p.w_sz(cover_text);
	p.w_float(cover_f32);
	if (version >= 120) {
		p.w_float(cover_pair[0]);
		p.w_float(cover_pair[1]);
	}
	if (version > 121)
		p.w_bool(cover_flag);
	if (version >= 128)
		p.w_u8(cover_u8);
}

void cse_alife_object_breakable::state_read(xr_packet& p, uint16_t size)
{
	// The qualified call runs exactly the visual object's part, which precedes this class's float.
	cse_alife_dynamic_object_visual::state_read(p, size);
	breakable_f32 = p.r_float();
}

void cse_alife_object_breakable::state_write(xr_packet& p)
{
	cse_alife_dynamic_object_visual::state_write(p);
	p.w_float(breakable_f32);
}

void cse_alife_object_physic::state_read(xr_packet& p, uint16_t)
{
	const uint16_t v = version;
	if (v > 13)
		object_read(p);
	if (v > 15)
		visual_read(p, v);
	// Versions 14 and 15 have no visual part, so this bare string is their only visual name. For
	// 16 to 31 it comes after the visual part and replaces the name set there.
	if (v > 13 && v < 32)
		p.r_sz(visual_name);
	if (v >= 64)
		skeleton_read(p);
	physic_u32 = p.r_u32();
	physic_f32 = p.r_float();
	if (v > 9)
		p.r_sz(physic_text);
	// Version 64 is included here but not in the next two ranges: it has already read its skeleton
	// through skeleton_read, yet still stores this string.
	if (v > 28 && v <= 64)
		p.r_sz(visual_aux);
	// Before 64 the skeleton values trail the physics values one by one: flags from 40, source
	// from 57.
	if (v >= 40 && v < 64)
		skeleton_flags = p.r_u8();
	if (v > 56 && v < 64)
		skeleton_source = p.r_u16();
	// Flag value 4 marks extra skeleton data that this reader cannot parse: flags of 5 are
	// refused, flags of 3 pass.
	if (v > 60 && v < 64 && (skeleton_flags & 4))
		refuse_layout("skeleton data of this layout is not supported");
}

void cse_alife_object_physic::state_write(xr_packet& p)
{
	object_write(p);
	visual_write(p, version);
	skeleton_write(p);
	p.w_u32(physic_u32);
	p.w_float(physic_f32);
	p.w_sz(physic_text);
}

void cse_alife_object_hanging_lamp::state_read(xr_packet& p, uint16_t)
{
	const uint16_t v = version;
	// Receives strings of old layouts that no field keeps; their length varies, so they must be
	// read to be skipped.
	std::string scratch;
	if (v > 20) {
		object_read(p);
		visual_read(p, v);
	}
	if (v > 68)
		skeleton_read(p);
	if (v < 32)
		p.r_sz(visual_name);
	// The split at 48 also changes the order: newer lamps store l2 right after l1, older ones only
	// after l4 and a dropped byte. Version 30, for example, reads l1, l3, two dropped strings, l4,
	// a dropped byte, l2, l5, a dropped u32 and visual_aux, leaving l6 and l7 at their defaults.
	if (v > 48) {
		l1 = p.r_u32();
		l2 = p.r_float();
		p.r_sz(l3);
		l4 = p.r_float();
		l5 = p.r_u16();
		p.r_sz(visual_aux);
		p.r_sz(l6);
		l7 = p.r_float();
	} else {
		l1 = p.r_u32();
		p.r_sz(l3);
		p.r_sz(scratch);
		p.r_sz(scratch);
		l4 = p.r_float();
		p.r_u8();
		if (v > 10)
			l2 = p.r_float();
		if (v > 11)
			l5 = p.r_u16();
		if (v > 12)
			p.r_u32();
		if (v > 17)
			p.r_sz(visual_aux);
		if (v > 42) {
			p.r_sz(scratch);
			p.r_u32();
		}
		if (v > 43)
			p.r_sz(l6);
		if (v > 44)
			l7 = p.r_float();
	}
	if (v > 55) {
		l8 = p.r_float();
		l9 = p.r_float();
		l10 = p.r_float();
		p.r_sz(l11);
		p.r_sz(l12);
		p.r_sz(l13);
		l14 = p.r_float();
		p.r_sz(l15);
		l16 = p.r_float();
	}
	if (v > 96)
		p.r_sz(l17);
	if (v >= 119) {
		l18 = p.r_float();
		l19 = p.r_float();
		l20 = p.r_float();
	}
}

void cse_alife_object_hanging_lamp::state_write(xr_packet& p)
{
	object_write(p);
	visual_write(p, version);
	skeleton_write(p);
	// From here the order is that of the reader's branch for versions above 48, with visual_aux
	// between l5 and l6.
	p.w_u32(l1);
	p.w_float(l2);
	p.w_sz(l3);
	p.w_float(l4);
	p.w_u16(l5);
	p.w_sz(visual_aux);
	p.w_sz(l6);
	p.w_float(l7);
	p.w_float(l8);
	p.w_float(l9);
	p.w_float(l10);
	p.w_sz(l11);
	p.w_sz(l12);
	p.w_sz(l13);
	p.w_float(l14);
	p.w_sz(l15);
	p.w_float(l16);
	// Lamps up to 96 end before this string; writing it would leave bytes their version never reads.
	if (version > 96)
		p.w_sz(l17);
	// Same bound as in state_read, so these three floats appear only where they will be read back.
	if (version >= 119) {
		p.w_float(l18);
		p.w_float(l19);
		p.w_float(l20);
	}
}

void cse_alife_ph_skeleton_object::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_dynamic_object_visual::state_read(p, size);
	if (version >= 64)
		skeleton_read(p);
}

void cse_alife_ph_skeleton_object::state_write(xr_packet& p)
{
	cse_alife_dynamic_object_visual::state_write(p);
	skeleton_write(p);
}

void cse_alife_car::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_dynamic_object_visual::state_read(p, size);
	if (version > 65)
		skeleton_read(p);
	// Only versions 53 and 54 hold this value, which is dropped.
	if (version > 52 && version < 55)
		p.r_u32();
	if (version > 92)
		car_f32 = p.r_float();
	// Exactly 1 counts as a full fraction: 75 becomes 0.75, while 1 and 0.5 stay. The default of 1
	// that older versions keep also passes unchanged.
	if (car_f32 > 1.0f)
		car_f32 *= 0.01f;
}

void cse_alife_car::state_write(xr_packet& p)
{
	cse_alife_dynamic_object_visual::state_write(p);
	skeleton_write(p);
	p.w_float(car_f32);
}

void cse_alife_helicopter::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_dynamic_object_visual::state_read(p, size);
	// The motion part lies between the visual and skeleton parts, and state_write keeps that
	// order.
	motion_read(p);
	if (version > 68)
		skeleton_read(p);
	p.r_sz(visual_aux);
	p.r_sz(helicopter_text);
}

void cse_alife_helicopter::state_write(xr_packet& p)
{
	cse_alife_dynamic_object_visual::state_write(p);
	motion_write(p);
	skeleton_write(p);
	p.w_sz(visual_aux);
	p.w_sz(helicopter_text);
}

void cse_alife_online_offline_group::state_read(xr_packet& p, uint16_t)
{
	object_read(p);
	// The count comes first and sets how many 16-bit ids follow: three members take 4 + 6 bytes,
	// and an empty group stores just the zero count.
	const uint32_t count = p.r_u32();
	p.r_u16_vector(members, count);
}

void cse_alife_online_offline_group::state_write(xr_packet& p)
{
	object_write(p);
	p.w_size_u32(members.size());
	p.w_u16_vector(members);
}
