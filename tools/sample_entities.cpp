/*
 * Generates entity states for a table of classes at a chosen layout version, plus the spawn
 * records and config sections that go with them. A table entry names a class and an encoder
 * function, which calls the part methods of a state_encoder in layout order; larger parts are
 * built from smaller ones. Drawn values come from seeded generators, so the order of calls fixes
 * both the layout and the values, and an added draw changes what follows it in the same state.
 * Finished records can be framed as packets and read into live entities.
 */
#include "tools/sample_entities.h"

#include <memory>

#include "core/xr_packet.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_level_spawn.h"
#include "tools/sample_rng.h"

namespace {

// Writes one class state for a version, part by part, in the layout the writers produce.
class state_encoder {
public:
	// Text serials start at 0 in each encoder, so a state depends only on its class, version and
	// seed.
	state_encoder(uint16_t version, uint32_t seed) : v(version), s(sample_script_version(version)), rng_(seed) {}

	const uint16_t v;
	const uint16_t s;
	xr_memory_writer w;

	// Drawn values.
	void u8() { w.write_u8(uint8_t(rng_.next())); }
	void u16() { w.write_u16(uint16_t(rng_.next())); }
	void u32() { w.write_u32(rng_.next()); }
	void u64() { w.write_u64(uint64_t(rng_.next()) << 32 | rng_.next()); }
	void f32() { w.write_f32(rng_.uniform(-50.0f, 50.0f)); }
	void flag() { w.write_u8(uint8_t(rng_.below(2))); }
	// The serial makes each generated text distinct within a state, so two text fields that change
	// places yield different bytes. The first call with "skeleton" gives skeleton_0 if no text
	// came before it.
	void text(const char* stem) { w.write_cstr(std::string(stem) + "_" + std::to_string(serial_++)); }
	void vec3()
	{
		f32();
		f32();
		f32();
	}
	void u16_list(uint32_t most)
	{
		// The bound is exclusive, so adding 1 lets the list reach its maximum. With most = 3 the
		// count is 0 to 3, and a count of 2 takes 4 + 2 * 2 = 8 bytes.
		const uint32_t n = rng_.below(most + 1);
		w.write_u32(n);
		for (uint32_t i = 0; i < n; ++i)
			u16();
	}

	// Size markers, bracketing script data from version 123.
	void open()
	{
		// Up to 122 no position is stored. The test must agree with the one in close(), which
		// would otherwise take a marker from an empty stack.
		if (v > 122)
			markers_.push_back(w.tell());
	}
	void close()
	{
		if (v <= 122)
			return;
		// The marker trails its block and holds the distance from open() to here, without its own
		// two bytes. A block with a single zero byte becomes 00 01 00. Markers of nested blocks do
		// count towards the enclosing size. A block must stay below 65536 bytes to fit the 16-bit
		// field.
		w.write_u16(uint16_t(w.tell() - markers_.back()));
		markers_.pop_back();
	}

	// Parts.
	void object()
	{
		u16();
		f32();
		w.write_u32(rng_.below(2));
		u32();
		u32();
		// The serial advances only when the ini text is written, so this draw also decides the
		// numbers of the texts that follow.
		w.write_cstr(rng_.below(2) ? "" : "[sample]\r\nkey = value_" + std::to_string(serial_++) + "\r\n");
		u32();
		if (v >= 112)
			u32();
	}
	void visual()
	{
		text("models\\body");
		if (v > 103)
			u8();
	}
	void shape()
	{
		// There is always at least one shape. A box is a type byte and four vectors, 49 bytes; the
		// other kind is a type byte, one vector and a positive float, 17 bytes. One of each, with
		// the count byte, takes 67.
		const uint32_t n = 1 + rng_.below(3);
		w.write_u8(uint8_t(n));
		for (uint32_t i = 0; i < n; ++i) {
			const bool box = rng_.below(2) != 0;
			w.write_u8(box ? 1 : 0);
			for (int k = 0; k < (box ? 4 : 1); ++k)
				vec3();
			if (!box)
				w.write_f32(rng_.uniform(0.5f, 5.0f));
		}
	}
	void skeleton()
	{
		text("skeleton");
		u8();
		u16();
	}
	void motion() { text("motion"); }
	void object_visual()
	{
		object();
		visual();
	}

	void inventory()
	{
		f32();
		if (v > 123) {
			// The count is 0 to 2 and is written even when the list is empty.
			const uint32_t n = rng_.below(3);
			w.write_u32(n);
			for (uint32_t i = 0; i < n; ++i)
				text("upgrade");
		}
	}
	void item()
	{
		object_visual();
		inventory();
	}
	void weapon()
	{
		item();
		u16();
		u16();
		u8();
		u8();
		u8();
		if (v > 122)
			u8();
	}

	void creature()
	{
		object_visual();
		u8();
		u8();
		u8();
		// Records before 115 store a percentage.
		w.write_f32(v < 115 ? rng_.uniform(0.0f, 100.0f) : rng_.uniform(0.0f, 1.0f));
		u16_list(3);
		u16_list(3);
		u16();
		if (v >= 116)
			u64();
	}
	void monster()
	{
		creature();
		text("monster_text");
		text("monster_text");
		if (v >= 112)
			u16();
		if (v >= 114)
			flag();
	}
	void monster_base()
	{
		monster();
		skeleton();
		if (v >= 109)
			u16();
	}
	void trader()
	{
		// This word exists only before 108. Like several other fields found only in old layouts it
		// is a constant, so it uses up no draw.
		if (v < 108)
			w.write_u32(0);
		u32();
		text("trader_text");
		u32();
		text("trader_text");
		u32();
		u32();
		u32();
		if (v > 104)
			text("trader_text");
		if (v >= 128) {
			u8();
			u8();
		}
	}
	void human()
	{
		// The trader part comes first here, ahead of the object data, because monster() is what
		// writes the object through creature(). In actor() the trader part follows creature()
		// instead, so the two orders can't be unified.
		trader();
		monster();
		if (v < 110) {
			w.write_u32(0);
			w.write_u32(0);
			w.write_cstr("");
		}
		if (v < 118)
			w.write_u32(0);
		// The lengths are fixed at 5 and 4 but still stored as 32-bit counts, so the two lists
		// take 9 + 8 = 17 bytes.
		for (uint32_t n : {5u, 4u}) {
			w.write_u32(n);
			for (uint32_t i = 0; i < n; ++i)
				u8();
		}
		// Only 110 and 111 have this value at the end of the human part; from 112 on monster()
		// writes a 16-bit value of its own.
		if (v >= 110 && v <= 111)
			u16();
	}
	void stalker()
	{
		human();
		skeleton();
		if (v <= 110)
			w.write_u8(0);
	}
	void actor()
	{
		creature();
		trader();
		skeleton();
		u16();
	}

	void restrictor()
	{
		object();
		shape();
		u8();
	}
	void level_changer()
	{
		restrictor();
		u16();
		u32();
		vec3();
		vec3();
		text("changer_text");
		text("changer_text");
		if (v > 116)
			flag();
	}
	void custom_zone()
	{
		restrictor();
		f32();
		// The version limits below are independent of each other. The fields after restrictor()
		// add up to 20 bytes both at 104 (4 + 8 + 4 + 4) and at 128 (4 + 4 + 8 + 4), with
		// different contents, so an equal size does not prove an equal layout.
		if (v <= 112) {
			w.write_f32(0.0f);
			w.write_u32(1000);
		}
		if (v < 118)
			w.write_u32(0);
		if (v > 102)
			u32();
		if (v > 105) {
			u32();
			u32();
		}
		if (v > 106)
			u32();
	}
	void anomalous_zone()
	{
		custom_zone();
		f32();
		// Layouts before 113 have constants in two places, on both sides of the drawn pair, so the
		// tests can't be merged. Past custom_zone() a 102 state has 4 + 6 + 6 + 16 + 4 = 36 bytes,
		// a 113 state only 10.
		if (v < 113) {
			w.write_f32(0.0f);
			w.write_u16(0);
		}
		u16();
		u32();
		if (v < 113) {
			for (int i = 0; i < 4; ++i)
				w.write_f32(0.0f);
		}
		// An equality test on purpose of layout: 103 and later do not have this word.
		if (v == 102)
			w.write_u32(0);
	}
	void zone_visual()
	{
		anomalous_zone();
		text("models\\zone");
		if (v > 103)
			u8();
		text("zone_text");
		text("zone_text");
	}

	void smart_cover()
	{
		object();
		shape();
		text("cover_text");
		f32();
		if (v >= 120) {
			f32();
			f32();
		}
		if (v > 121)
			flag();
		if (v >= 128)
			u8();
	}
	void physic()
	{
		object_visual();
		skeleton();
		u32();
		f32();
		text("physic_text");
	}
	void car()
	{
		object_visual();
		skeleton();
		w.write_f32(rng_.uniform(0.0f, 1.0f));
	}
	void helicopter()
	{
		object_visual();
		motion();
		skeleton();
		text("helicopter_aux");
		text("helicopter_text");
	}
	void hanging_lamp()
	{
		object_visual();
		skeleton();
		u32();
		f32();
		text("lamp_text");
		f32();
		u16();
		text("lamp_aux");
		text("lamp_text");
		for (int i = 0; i < 4; ++i)
			f32();
		text("lamp_text");
		text("lamp_text");
		text("lamp_text");
		f32();
		text("lamp_text");
		f32();
		if (v > 96)
			text("lamp_text");
		if (v >= 119) {
			f32();
			f32();
			f32();
		}
	}

	// Script parts.
	void actor_script()
	{
		// At 122 open() and close() do nothing, so the same fields appear without sizes. At 123
		// and 124 the first inner block holds 8 bytes of zero words and its marker reads 8; the
		// block around it then reads 2 + 8 + 2 + 1 + 2 = 15. Versions 125 to 127 and those below
		// 122 write nothing.
		if (v >= 122 && v <= 124) {
			open();
			open();
			w.write_u16(0);
			open();
			zero_words();
			close();
			w.write_u8(0);
			w.write_u16(0);
			close();
			open();
			zero_words();
			close();
			open();
			// This count must match the number of entries below, each of which is three texts
			// followed by a bracketed block.
			w.write_u16(2);
			for (const char* t : {"test_crowkiller", "CMGCrowKiller", "valiable"})
				w.write_cstr(t);
			open();
			w.write_u8(0);
			w.write_u16(60);
			w.write_u8(0);
			w.write_u8(4);
			w.write_u32(0);
			w.write_u16(10);
			w.write_u16(100);
			w.write_u8(0);
			w.write_cstr("");
			w.write_u8(0);
			w.write_u16(0);
			w.write_u16(10);
			w.write_u8(0);
			w.write_u8(0);
			close();
			for (const char* t : {"test_shooting", "CMGShooting", "valiable"})
				w.write_cstr(t);
			open();
			for (const char* t : {"", "", "nil", "nil", "nil", "nil", "nil"})
				w.write_cstr(t);
			w.write_u8(1);
			w.write_u16(0);
			for (int i = 0; i < 5; ++i)
				w.write_u8(0);
			w.write_u32(0);
			w.write_cstr("nil");
			close();
			close();
			close();
		} else if (v >= 128) {
			open();
			w.write_u8(0);
			close();
		}
	}
	void creature_script(bool stalker)
	{
		// The final branch takes every version not named before it, so 128 lands there, but so
		// would 117 or 120. Stalkers differ from monsters by one extra flag, except at 101 where
		// both have the same layout.
		if (v == 101) {
			flag();
		} else if (v == 118) {
			// A kind above 2 is followed by a text; the samples keep to 0 to 2 for the later releases.
			w.write_u8(uint8_t(rng_.below(3)));
			flag();
			if (stalker)
				flag();
		} else if (v >= 122 && v <= 124) {
			w.write_u8(uint8_t(rng_.below(3)));
			if (stalker)
				flag();
			text("script_text");
			flag();
		} else {
			text("script_text");
			text("script_text");
			if (stalker)
				flag();
		}
	}
	void terrain_script()
	{
		if (v == 101) {
			for (int i = 0; i < 4; ++i)
				w.write_u8(0);
		} else if (v == 118) {
			for (int i = 0; i < 3; ++i)
				w.write_u8(0);
		} else if (v >= 122 && v <= 124) {
			// From 123 on the three markers read 2, 19 and 23. The innermost block has two bytes;
			// the middle one has 15 bytes before it and includes its marker, 15 + 2 + 2; the outer
			// one adds the middle marker and two more bytes.
			open();
			open();
			w.write_u8(0);
			w.write_cstr("nil");
			w.write_u16(0xffff);
			w.write_cstr("nil");
			w.write_u8(0);
			w.write_u8(0);
			w.write_u8(0);
			w.write_u8(0);
			open();
			w.write_u8(0);
			w.write_u8(0);
			close();
			close();
			w.write_u8(0);
			w.write_u8(0);
			close();
		} else {
			open();
			// Each byte is 0 or 2, never 1. With markers in use the size that follows is 6.
			for (int i = 0; i < 6; ++i)
				w.write_u8(uint8_t(2 * rng_.below(2)));
			close();
		}
	}
	void faction_script()
	{
		// Seven bytes and a 16-bit word make the marker read 9 at 123 and 124. Other versions get
		// no script data here.
		if (v >= 122 && v <= 124) {
			open();
			for (uint8_t b : {0, 0, 0, 0xff, 0, 0, 0})
				w.write_u8(b);
			w.write_u16(0);
			close();
		}
	}
	void respawn_script()
	{
		if (v > 117) {
			// The count of 0 to 3 is a single byte, unlike the 32-bit count of u16_list(), so that
			// helper can't be used.
			const uint32_t n = rng_.below(4);
			w.write_u8(uint8_t(n));
			for (uint32_t i = 0; i < n; ++i)
				u16();
		}
	}
	void level_changer_script()
	{
		// This limit is the one at which open() starts to store positions, so the block always
		// gets its size.
		if (v >= 123) {
			open();
			flag();
			text("level_changer_invitation");
			close();
		}
	}
	void smart_cover_script()
	{
		if (v >= 128) {
			text("script_text");
			const uint32_t n = rng_.below(3);
			w.write_u8(uint8_t(n));
			for (uint32_t i = 0; i < n; ++i) {
				text("entry_text");
				flag();
			}
		}
	}
	void invbox_script()
	{
		if (v >= 128) {
			w.write_u8(1);
			w.write_u8(0);
			text("box_text");
		}
	}

private:
	void zero_words()
	{
		for (int i = 0; i < 4; ++i)
			w.write_u16(0);
	}

	sample_rng rng_;
	uint32_t serial_ = 0;
	// Start offsets of the blocks still open, innermost last. Each open() needs its close() in the
	// same state, or an enclosing block would be measured from the wrong start.
	std::vector<uint64_t> markers_;
};

using encode_fn = void (*)(state_encoder&);

// One row of the class table. The encoder is a plain function pointer, so the lambdas in the table
// can't capture and take everything from the state_encoder they receive. Rows with world set are
// left out of records and config unless the options ask for world objects.
struct sample_class {
	const char* class_name;
	const char* class_id;
	bool world;
	encode_fn encode;
};

// clang-format off
const sample_class k_classes[] = {
	{"cse_alife_graph_point", "AI_GRAPH", true, [](state_encoder& e) {
		e.text("point_text"); e.text("point_text"); e.u8(); e.u8(); e.u8(); e.u8(); }},
	{"cse_alife_online_offline_group", "ON_OFF_G", true, [](state_encoder& e) {
		e.object(); e.u16_list(4); }},
	{"cse_alife_car", "C_NIVA", true, [](state_encoder& e) { e.car(); }},
	{"cse_alife_helicopter", "C_HLCPTR", true, [](state_encoder& e) { e.helicopter(); }},
	{"cse_alife_object_projector", "O_SEARCH", true, [](state_encoder& e) { e.object_visual(); }},
	{"cse_alife_mounted_weapon", "W_MOUNTD", true, [](state_encoder& e) { e.object_visual(); }},
	{"cse_alife_stationary_mgun", "W_STMGUN", true, [](state_encoder& e) { e.object_visual(); }},
	{"cse_alife_object_hanging_lamp", "O_HLAMP", true, [](state_encoder& e) { e.hanging_lamp(); }},
	{"cse_alife_object_physic", "O_PHYSIC", true, [](state_encoder& e) { e.physic(); }},
	{"cse_alife_dynamic_object_visual", "SCRPTOBJ", true, [](state_encoder& e) { e.object_visual(); }},
	{"cse_alife_object_breakable", "O_BRKBL", true, [](state_encoder& e) { e.object_visual(); e.f32(); }},
	{"cse_alife_object_climable", "O_CLMBL", true, [](state_encoder& e) {
		e.object(); e.shape(); if (e.v >= 128) e.text("materials\\sample"); }},
	{"cse_alife_ph_skeleton_object", "P_SKELET", true, [](state_encoder& e) {
		e.object_visual(); e.skeleton(); }},
	{"cse_inventory_box", "O_INVBOX", true, [](state_encoder& e) { e.object_visual(); }},

	{"cse_alife_item", "II_MEDKI", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_artefact", "AF_MBALL", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_grenade", "G_F1", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_explosive", "II_EXPLO", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_bolt", "II_BOLT", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_helmet", "E_HLMET", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_custom_outfit", "EQU_STLK", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_detector", "D_SIMDET", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_torch", "D_TORCH", false, [](state_encoder& e) { e.item(); }},
	{"cse_alife_item_ammo", "AMMO", false, [](state_encoder& e) { e.item(); e.u16(); }},
	{"cse_alife_item_pda", "D_PDA", false, [](state_encoder& e) {
		e.item(); e.u16(); e.text("pda_text"); e.text("pda_text"); }},
	{"cse_alife_item_document", "II_DOC", false, [](state_encoder& e) { e.item(); e.text("document_text"); }},
	{"cse_alife_item_weapon", "W_KNIFE", false, [](state_encoder& e) { e.weapon(); }},
	{"cse_alife_item_weapon_magazined", "W_SVD", false, [](state_encoder& e) { e.weapon(); }},
	{"cse_alife_item_weapon_magazined_w_gl", "W_AK74", false, [](state_encoder& e) { e.weapon(); }},
	{"cse_alife_item_weapon_shotgun", "W_BM16", false, [](state_encoder& e) { e.weapon(); }},

	{"cse_alife_monster_base", "AI_FLESH", false, [](state_encoder& e) { e.monster_base(); }},
	{"cse_alife_psy_dog_phantom", "AI_DOG_F", false, [](state_encoder& e) { e.monster_base(); }},
	{"cse_alife_creature_crow", "AI_CROW", false, [](state_encoder& e) { e.creature(); }},
	{"cse_alife_creature_phantom", "AI_PHANT", false, [](state_encoder& e) { e.creature(); }},
	{"cse_alife_trader", "AI_TRADE", false, [](state_encoder& e) {
		e.object_visual(); e.trader();
		// These three words stay out of trader() because actor() and human() call it too and do
		// not have them.
		if (e.v <= 117) { e.w.write_u32(0xffffffffu); e.w.write_u32(0); e.w.write_u32(0); } }},
	{"cse_alife_human_stalker", "AI_STL", false, [](state_encoder& e) { e.stalker(); }},

	{"cse_alife_space_restrictor", "SPACE_RS", false, [](state_encoder& e) { e.restrictor(); }},
	{"cse_alife_smart_zone", "SMRTZONE", false, [](state_encoder& e) { e.restrictor(); }},
	{"cse_alife_team_base_zone", "Z_TEAMBS", false, [](state_encoder& e) { e.restrictor(); e.u8(); }},
	{"cse_alife_custom_zone", "Z_ZONE", false, [](state_encoder& e) { e.custom_zone(); }},
	{"cse_alife_anomalous_zone", "Z_MBALD", false, [](state_encoder& e) { e.anomalous_zone(); }},
	{"cse_alife_zone_visual", "Z_BFUZZ", false, [](state_encoder& e) { e.zone_visual(); }},
	{"cse_alife_torrid_zone", "Z_TORRID", false, [](state_encoder& e) { e.custom_zone(); e.motion(); }},

	{"se_actor", "S_ACTOR", false, [](state_encoder& e) { e.actor(); e.actor_script(); }},
	{"se_monster", "SM_BLOOD", false, [](state_encoder& e) { e.monster_base(); e.creature_script(false); }},
	{"se_stalker", "AI_STL_S", false, [](state_encoder& e) { e.stalker(); e.creature_script(true); }},
	{"se_trader", "AI_TRD_S", false, [](state_encoder& e) {
		e.object_visual(); e.trader();
		if (e.v <= 117) { e.w.write_u32(0xffffffffu); e.w.write_u32(0); e.w.write_u32(0); } }},
	{"se_smart_terrain", "SMRTTRRN", false, [](state_encoder& e) { e.restrictor(); e.terrain_script(); }},
	{"se_sim_faction", "SFACTION", false, [](state_encoder& e) { e.restrictor(); e.faction_script(); }},
	{"se_respawn", "RE_SPAWN", false, [](state_encoder& e) { e.restrictor(); e.respawn_script(); }},
	{"se_restrictor", "SPC_RS_S", false, [](state_encoder& e) { e.restrictor(); }},
	{"se_anomaly_field", "ANOMFLD1", false, [](state_encoder& e) { e.restrictor(); e.w.write_u8(0); }},
	{"se_level_changer", "LVL_CHNG", false, [](state_encoder& e) {
		e.level_changer(); e.level_changer_script(); }},
	{"se_zone_anom", "ZS_MBALD", false, [](state_encoder& e) {
		e.anomalous_zone(); e.w.write_u8(0); }},
	{"se_zone_visual", "ZS_BFUZZ", false, [](state_encoder& e) {
		e.zone_visual(); e.w.write_u8(0); }},
	{"se_zone_torrid", "ZS_TORRD", false, [](state_encoder& e) {
		// This byte starts at 128, while the other two anomaly zone classes above write a zero
		// byte at every version.
		e.custom_zone(); e.motion(); if (e.v >= 128) e.u8(); }},
	{"se_smart_cover", "SMRT_C_S", false, [](state_encoder& e) { e.smart_cover(); e.smart_cover_script(); }},
	{"se_invbox", "S_INVBOX", false, [](state_encoder& e) { e.object_visual(); e.invbox_script(); }},
	{"se_car", "SCRPTCAR", false, [](state_encoder& e) { e.car(); }},
	{"se_heli", "C_HLCP_S", false, [](state_encoder& e) { e.helicopter(); }},
	{"se_turret_mgun", "TURRETMG", false, [](state_encoder& e) { e.helicopter(); e.f32(); }},
	{"se_physic", "O_PHYS_S", false, [](state_encoder& e) { e.physic(); }},
	{"se_artefact", "SCRPTART", false, [](state_encoder& e) { e.item(); }},
	{"se_item", "WP_SCOPE", false, [](state_encoder& e) { e.item(); }},
	{"se_item_torch", "TORCH_S", false, [](state_encoder& e) { e.item(); }},
	{"se_outfit", "E_STLK", false, [](state_encoder& e) { e.item(); }},
	{"se_weapon", "WP_KNIFE", false, [](state_encoder& e) { e.weapon(); }},
	{"se_weapon_magazined", "WP_PM", false, [](state_encoder& e) { e.weapon(); }},
	{"se_weapon_magazined_w_gl", "WP_GROZA", false, [](state_encoder& e) { e.weapon(); }},
	{"se_weapon_shotgun", "WP_SHOTG", false, [](state_encoder& e) { e.weapon(); }},
};
// clang-format on

const sample_class* find_class(std::string_view class_name)
{
	// Names must match exactly; an unknown one gives null, which the public functions turn into an
	// empty result.
	for (const sample_class& c : k_classes) {
		if (class_name == c.class_name)
			return &c;
	}
	return nullptr;
}

// Records and config both take the section name from here, which is what ties a record to its
// class entry. The row for se_car gives sample_se_car.
std::string section_of(const sample_class& c) { return std::string("sample_") + c.class_name; }

std::vector<uint8_t> encode(const sample_class& c, uint16_t version, uint32_t seed)
{
	state_encoder e(version, seed);
	c.encode(e);
	return e.w.buffer();
}

} // namespace

uint16_t sample_script_version(uint16_t version)
{
	// The steps are inclusive upper bounds: 101 gives 2, 118 gives 6, 124 gives 8 and anything
	// later 12.
	if (version <= 101)
		return 2;
	if (version <= 118)
		return 6;
	return version <= 124 ? 8 : 12;
}

std::vector<uint8_t> make_sample_entity_state(std::string_view class_name, uint16_t version, uint32_t seed)
{
	const sample_class* c = find_class(class_name);
	// An empty vector means the class is unknown, as every row of the table writes at least some
	// bytes.
	return c ? encode(*c, version, seed) : std::vector<uint8_t>{};
}

std::vector<uint16_t> sample_entity_versions(std::string_view class_name)
{
	std::vector<uint16_t> versions;
	if (!find_class(class_name))
		return versions;
	// The order of the release list is kept. make_sample_entity_records() takes the last element
	// as the newest layout, so that list has to be ascending.
	for (uint16_t v : k_sample_release_versions) {
		// Factions of the newest release can't be written.
		if (class_name == "se_sim_faction" && v > 124)
			continue;
		versions.push_back(v);
	}
	return versions;
}

std::vector<std::string_view> sample_entity_class_names()
{
	std::vector<std::string_view> names;
	for (const sample_class& c : k_classes)
		names.push_back(c.class_name);
	return names;
}

std::vector<sample_entity_record> make_sample_entity_records(const sample_entity_options& options)
{
	sample_rng rng(options.seed);
	std::vector<sample_entity_record> records;
	auto add = [&](const sample_class& c, uint16_t version) {
		sample_entity_record r;
		r.class_name = c.class_name;
		r.class_id = c.class_id;
		r.section = section_of(c);
		// The number is the record's index in the whole result, taken before it is added, so names
		// stay unique across classes and versions.
		r.name = r.section + "_" + std::to_string(records.size());
		r.version = version;
		r.script_version = sample_script_version(version);
		// Elements in braces are evaluated left to right, which keeps the draws for x, y and z in
		// a fixed order.
		r.position = {rng.uniform(0.0f, options.extent), rng.uniform(0.0f, 10.0f), rng.uniform(0.0f, options.extent)};
		r.angle = {0.0f, rng.uniform(-3.14f, 3.14f), 0.0f};
		// The state gets its own generator from a single draw. A class that starts drawing more
		// values therefore leaves the positions and states of later records unchanged.
		r.state = encode(c, version, rng.next());
		records.push_back(std::move(r));
	};
	for (const sample_class& c : k_classes) {
		if (c.world && !options.world_objects)
			continue;
		const std::vector<uint16_t> versions = sample_entity_versions(c.class_name);
		// The newest layout is repeated per_class times, and the older ones below are added once
		// each. With per_class = 2 and five versions a class gets 2 + 4 = 6 records.
		for (uint32_t k = 0; k < options.per_class; ++k)
			add(c, versions.back());
		if (options.older_layouts) {
			for (size_t i = 0; i + 1 < versions.size(); ++i)
				add(c, versions[i]);
		}
	}
	return records;
}

std::string make_sample_entity_config(const sample_entity_options& options)
{
	std::string text;
	for (const sample_class& c : k_classes) {
		// The same filter as for the records, so equal options give a section for each record's
		// class.
		if (c.world && !options.world_objects)
			continue;
		text += '[';
		text += section_of(c);
		text += "]\r\nclass = ";
		text += c.class_id;
		text += "\r\n\r\n";
	}
	return text;
}

std::vector<uint8_t> make_sample_spawn_record(const sample_entity_record& r)
{
	xr_memory_writer w;
	w.write_u16(1);
	w.write_cstr(r.section);
	w.write_cstr(r.name);
	w.write_u8(0);
	w.write_u8(0xfe);
	w.write_vec3f(r.position);
	w.write_vec3f(r.angle);
	w.write_u16(0);
	w.write_u16(0xffff);
	w.write_u16(0xffff);
	w.write_u16(0xffff);
	w.write_u16(0x21);
	// The version goes out ahead of the fields whose presence depends on it: an extra word above
	// 120 and a longer block below 112.
	w.write_u16(r.version);
	if (r.version > 120)
		w.write_u16(0xffff);
	w.write_u16(r.script_version);
	w.write_u16(0);
	w.write_u16(0xffff);
	if (r.version < 112) {
		w.write_f32(1.0f);
		w.write_u32(31);
		w.write_cstr("");
		w.write_u32(1);
		w.write_u32(0);
		w.write_u64(0);
		w.write_u64(0);
		w.write_u64(0);
	}
	// The size includes its own two bytes, so a state of 10 bytes is announced as 12. It is a
	// 16-bit field, which limits a state to 65533 bytes.
	w.write_u16(uint16_t(r.state.size() + 2));
	w.write_raw(r.state.data(), r.state.size());
	return w.buffer();
}

void append_sample_entity_records(xr_level_spawn& spawn, const std::vector<sample_entity_record>& records)
{
	for (const sample_entity_record& r : records) {
		const std::vector<uint8_t> bytes = make_sample_spawn_record(r);
		xr_packet packet;
		packet.init(bytes.data(), bytes.size());
		// The object is chosen by the record's class id; its class name plays no part here.
		std::unique_ptr<cse_abstract> entity = create_entity_of_class(make_clsid(r.class_id));
		entity->spawn_read(packet);
		// Ownership passes to the spawn. Entities already there are kept and the new ones follow
		// in record order.
		spawn.entities.push_back(std::move(entity));
	}
}
