/*
 * Registers the item and weapon classes with the entity factory, and reads and writes their state
 * records. A class with fields of its own handles them after the shared item part, which takes the
 * object, visual and inventory data in that order. Nothing in a record marks where a field begins,
 * so its version decides which fields are present and the reads must follow the stored order
 * exactly.
 */
#include "entities/xr_entity_items.h"

#include "core/xr_packet.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_parts_lists.h"

// The template argument decides which class is created; the text is only the name reported for it.
// Several ids may share a class: "AMMO" and "AMMO_S" are two entries that both create
// cse_alife_item_ammo.
void register_item_entities(entity_registry& r)
{
	r.add<cse_alife_item_artefact>("cse_alife_item_artefact", {"AF_MBALL", "AF_BDROP", "AF_NEEDL", "AF_BAST",
		"AF_BGRAV", "AF_DUMMY", "AF_ZUDA", "AF_THORN", "AF_FBALL", "AF_EBALL", "AF_RHAIR", "AF_GALAN", "ARTEFACT",
		"AF_CTA"});
	r.add<cse_alife_item_weapon_magazined>("cse_alife_item_weapon_magazined", {"W_WMAGAZ", "W_LR300", "W_HPSA",
		"W_PM", "W_FORT", "W_BINOC", "W_SVD", "W_SVU", "W_RPG7", "W_VAL", "W_VINT", "W_WALTHR", "W_USP45"});
	r.add<cse_alife_item_weapon_magazined_w_gl>("cse_alife_item_weapon_magazined_w_gl",
		{"W_WMAGGL", "W_FN2000", "W_AK74", "W_GROZA"});
	r.add<cse_alife_item_weapon_shotgun>("cse_alife_item_weapon_shotgun", {"W_SHOTGN", "W_BM16", "W_RG6"});
	r.add<cse_alife_item_weapon>("cse_alife_item_weapon", {"W_KNIFE"});
	r.add<cse_alife_item_ammo>("cse_alife_item_ammo",
		{"AMMO", "A_VOG25", "A_OG7B", "A_M209", "AMMO_S", "S_VOG25", "S_M209", "S_OG7B"});
	r.add<cse_alife_item>("cse_alife_item", {"W_SCOPE", "W_SILENC", "W_GLAUNC", "II_MEDKI", "II_BANDG", "II_ANTIR",
		"II_FOOD", "II_BOTTL", "II_ATTCH", "MP_PLBAG", "D_FLARE", "II_BTTCH", "NW_ATTCH", "S_FOOD", "WP_GLAUN",
		"WP_SILEN"});
	r.add<cse_alife_item_bolt>("cse_alife_item_bolt", {"II_BOLT"});
	r.add<cse_alife_item_explosive>("cse_alife_item_explosive", {"II_EXPLO", "S_EXPLO"});
	r.add<cse_alife_item_document>("cse_alife_item_document", {"II_DOC"});
	r.add<cse_alife_item_custom_outfit>("cse_alife_item_custom_outfit", {"EQU_SCIE", "EQU_STLK", "EQU_MLTR", "EQU_EXO"});
	r.add<cse_alife_item_grenade>("cse_alife_item_grenade", {"G_F1", "G_RGD5", "G_F1_S", "G_RGD5_S"});
	r.add<cse_alife_item_detector>("cse_alife_item_detector", {"D_SIMDET", "D_ELITE", "D_ADVANC", "DET_ELIT"});
	r.add<cse_alife_item_torch>("cse_alife_item_torch", {"D_TORCH"});
	r.add<cse_alife_item_pda>("cse_alife_item_pda", {"D_PDA", "S_PDA"});
	r.add<cse_alife_item_helmet>("cse_alife_item_helmet", {"E_HLMET"});
}

void cse_alife_inventory_item::inventory_read(xr_packet& p, const cse_abstract& owner)
{
	const uint16_t v = owner.version;
	if (v > 52)
		inventory_f32 = p.r_float();
	if (v > 123) {
		const uint32_t count = p.r_u32();
		// An upgrade takes at least one byte even when its text is empty, so the count is checked
		// with a minimum size of 1 before the vector grows to it.
		check_list_count(p, owner, "upgrade", count, 1);
		upgrades.resize(count);
		for (std::string& upgrade : upgrades)
			p.r_sz(upgrade);
	}
	// This is a copy, so a later change of the owner's position shows here only after the next
	// read or write.
	position = owner.position;
}

void cse_alife_inventory_item::inventory_write(xr_packet& p, const cse_abstract& owner)
{
	p.w_float(inventory_f32);
	if (owner.version > 123) {
		p.w_size_u32(upgrades.size());
		for (const std::string& upgrade : upgrades)
			p.w_sz(upgrade);
	}
	position = owner.position;
}

void cse_alife_item::state_read(xr_packet& p, uint16_t) { item_read(p); }
void cse_alife_item::state_write(xr_packet& p) { item_write(p); }

void cse_alife_item::item_read(xr_packet& p)
{
	object_read(p);
	visual_read(p, version);
	// Early binoculars carried five more bytes here.
	static const uint64_t binocular = make_clsid("W_BINOC");
	// At these versions inventory_read takes nothing from the packet, so bytes left unread here
	// would land in weapon_u16 of the weapon class that W_BINOC creates.
	if (clsid == binocular && version < 37) {
		p.r_u16();
		p.r_u16();
		p.r_u8();
	}
	inventory_read(p, *this);
}

void cse_alife_item::item_write(xr_packet& p)
{
	object_write(p);
	visual_write(p, version);
	inventory_write(p, *this);
}

void cse_alife_item_detector::state_read(xr_packet& p, uint16_t)
{
	// Up to version 20 the packet is left untouched and the object keeps the values it had.
	if (version > 20)
		item_read(p);
}

void cse_alife_item_torch::state_read(xr_packet& p, uint16_t)
{
	const uint16_t v = version;
	if (v > 20)
		item_read(p);
	// These values are read only to move past them. Version 40 holds 13 bytes of numbers and two
	// texts; version 41 adds a text and four bytes; versions 42 to 46 add two bytes more.
	if (v >= 40 && v <= 46) {
		std::string scratch;
		p.r_u32();
		p.r_sz(scratch);
		p.r_sz(scratch);
		p.r_u32();
		p.r_u8();
		p.r_u32();
		if (v > 40) {
			p.r_sz(scratch);
			p.r_u32();
		}
		if (v > 41)
			p.r_u16();
	}
}

void cse_alife_item_ammo::state_read(xr_packet& p, uint16_t)
{
	item_read(p);
	ammo_u16 = p.r_u16();
}

void cse_alife_item_ammo::state_write(xr_packet& p)
{
	item_write(p);
	p.w_u16(ammo_u16);
}

namespace {

// Records up to 97 store older fields where later ones store strings; from this version on they reach
// the writer, which puts the old fields back so that the record stays readable at its own version.
bool keeps_old_fields(uint16_t v) { return v >= k_entity_oldest_version && v <= 97; }

} // namespace

void cse_alife_item_pda::state_read(xr_packet& p, uint16_t)
{
	const uint16_t v = version;
	item_read(p);
	if (v > 58)
		pda_u16 = p.r_u16();
	// Versions 59 to 89 hold pda_u16 but neither the texts nor the old numbers, so both pairs stay
	// as they were.
	if (v > 97) {
		p.r_sz(pda_text[0]);
		p.r_sz(pda_text[1]);
	} else if (v >= 90) {
		pda_old_u32[0] = p.r_u32();
		pda_old_u32[1] = p.r_u32();
		// The record has no texts, so any left from an earlier read must not stay beside the old
		// numbers.
		pda_text[0].clear();
		pda_text[1].clear();
	}
}

void cse_alife_item_pda::state_write(xr_packet& p)
{
	item_write(p);
	p.w_u16(pda_u16);
	if (keeps_old_fields(version)) {
		p.w_u32(pda_old_u32[0]);
		p.w_u32(pda_old_u32[1]);
	} else {
		p.w_sz(pda_text[0]);
		p.w_sz(pda_text[1]);
	}
}

void cse_alife_item_document::state_read(xr_packet& p, uint16_t)
{
	item_read(p);
	if (version > 97)
		p.r_sz(document_text);
	else
		document_old_u16 = p.r_u16();
}

void cse_alife_item_document::state_write(xr_packet& p)
{
	item_write(p);
	if (keeps_old_fields(version))
		p.w_u16(document_old_u16);
	else
		p.w_sz(document_text);
}

void cse_alife_item_weapon::state_read(xr_packet& p, uint16_t)
{
	// The part grows with the version: 5 bytes before 40, 6 up to 46, 7 up to 122 and 8 from 123
	// on. A byte the record lacks keeps its default of 0 in a new object.
	const uint16_t v = version;
	item_read(p);
	weapon_u16[0] = p.r_u16();
	weapon_u16[1] = p.r_u16();
	weapon_u8[0] = p.r_u8();
	if (v >= 40)
		weapon_u8[1] = p.r_u8();
	if (v > 46)
		weapon_u8[2] = p.r_u8();
	if (v > 122)
		weapon_u8[3] = p.r_u8();
}

void cse_alife_item_weapon::state_write(xr_packet& p)
{
	item_write(p);
	p.w_u16(weapon_u16[0]);
	p.w_u16(weapon_u16[1]);
	p.w_u8(weapon_u8[0]);
	p.w_u8(weapon_u8[1]);
	p.w_u8(weapon_u8[2]);
	if (version > 122)
		p.w_u8(weapon_u8[3]);
}
