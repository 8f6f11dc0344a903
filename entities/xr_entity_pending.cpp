// Registry entries of the classes whose states are not read yet: items and weapons, creatures,
// restrictors and zones, script-level classes. Each creates a placeholder that stops the load with a
// message naming the object and its class, so no record is dropped or written back half-read.
// A group that gets its real classes defines its register_* function in its own file and leaves
// this file; when every group has moved, this file goes.
#include "core/xr_packet.h"
#include "entities/xr_entity_factory.h"

namespace {

// Creating the object succeeds; the refusal comes only when its state is read or written. An id
// can therefore be looked up and named like any other before its layout is known.
class cse_pending_entity final : public cse_abstract {
public:
	// The packet is not touched before the refusal, which is why neither parameter has a name.
	void state_read(xr_packet&, uint16_t) override { refuse_layout("the state of this class can't be read yet"); }
	void state_write(xr_packet&) override { refuse_layout("the state of this class can't be written yet"); }
};

// Every entry made here creates the same C++ type, so class_name is all that tells the classes
// apart. It must be the name of the class the ids stand for, because messages take it from the
// entry.
void pending(entity_registry& registry, const char* class_name, std::initializer_list<const char*> ids)
{
	registry.add<cse_pending_entity>(class_name, ids);
}

} // namespace

void register_item_entities(entity_registry& r)
{
	pending(r, "cse_alife_item_artefact", {"AF_MBALL", "AF_BDROP", "AF_NEEDL", "AF_BAST", "AF_BGRAV", "AF_DUMMY",
		"AF_ZUDA", "AF_THORN", "AF_FBALL", "AF_EBALL", "AF_RHAIR", "AF_GALAN", "ARTEFACT", "AF_CTA"});
	pending(r, "cse_alife_item_weapon_magazined", {"W_WMAGAZ", "W_LR300", "W_HPSA", "W_PM", "W_FORT", "W_BINOC",
		"W_SVD", "W_SVU", "W_RPG7", "W_VAL", "W_VINT", "W_WALTHR", "W_USP45"});
	pending(r, "cse_alife_item_weapon_magazined_w_gl", {"W_WMAGGL", "W_FN2000", "W_AK74", "W_GROZA"});
	pending(r, "cse_alife_item_weapon_shotgun", {"W_SHOTGN", "W_BM16", "W_RG6"});
	pending(r, "cse_alife_item_weapon", {"W_KNIFE"});
	pending(r, "cse_alife_item_ammo", {"AMMO", "A_VOG25", "A_OG7B", "A_M209", "AMMO_S", "S_VOG25", "S_M209", "S_OG7B"});
	pending(r, "cse_alife_item", {"W_SCOPE", "W_SILENC", "W_GLAUNC", "II_MEDKI", "II_BANDG", "II_ANTIR", "II_FOOD",
		"II_BOTTL", "II_ATTCH", "MP_PLBAG", "D_FLARE", "II_BTTCH", "NW_ATTCH", "S_FOOD", "WP_GLAUN", "WP_SILEN"});
	pending(r, "cse_alife_item_bolt", {"II_BOLT"});
	pending(r, "cse_alife_item_explosive", {"II_EXPLO", "S_EXPLO"});
	pending(r, "cse_alife_item_document", {"II_DOC"});
	pending(r, "cse_alife_item_custom_outfit", {"EQU_SCIE", "EQU_STLK", "EQU_MLTR", "EQU_EXO"});
	pending(r, "cse_alife_item_grenade", {"G_F1", "G_RGD5", "G_F1_S", "G_RGD5_S"});
	pending(r, "cse_alife_item_detector", {"D_SIMDET", "D_ELITE", "D_ADVANC", "DET_ELIT"});
	pending(r, "cse_alife_item_torch", {"D_TORCH"});
	pending(r, "cse_alife_item_pda", {"D_PDA", "S_PDA"});
	pending(r, "cse_alife_item_helmet", {"E_HLMET"});
}

// An id may stand in one list only, since the factory refuses a class id registered twice. Giving
// an id another class name means taking it out of its present list.
void register_creature_entities(entity_registry& r)
{
	// Sixteen ids share this name, which makes sixteen separate entries, each with its own class
	// id.
	pending(r, "cse_alife_monster_base", {"AI_FLESH", "AI_HIMER", "AI_DOG_R", "AI_BLOOD", "AI_BOAR", "AI_DOG_B",
		"AI_DOG_P", "AI_BURER", "AI_GIANT", "AI_CONTR", "AI_POLTR", "AI_ZOM", "AI_FRACT", "AI_SNORK", "AI_CAT",
		"AI_TUSH"});
	// AI_STL and the AI_STL_S of the script group are different ids: the first is padded with two
	// spaces to fill eight bytes, so the two never match.
	pending(r, "cse_alife_human_stalker", {"AI_STL"});
	// AI_DOG_F has a class name of its own, although AI_DOG_P is listed with the monsters above.
	pending(r, "cse_alife_psy_dog_phantom", {"AI_DOG_F"});
	pending(r, "cse_alife_creature_phantom", {"AI_PHANT"});
	pending(r, "cse_alife_trader", {"AI_TRADE"});
	pending(r, "cse_alife_creature_crow", {"AI_CROW"});
}

void register_zone_entities(entity_registry& r)
{
	pending(r, "cse_alife_custom_zone", {"Z_ZONE"});
	// Z_MINCER fills all eight characters that make_clsid reads, and a longer text would be cut to
	// that length. Z_MBALD has seven and gets one space.
	pending(r, "cse_alife_anomalous_zone", {"Z_MBALD", "Z_MINCER", "Z_ACIDF", "Z_GALANT", "Z_RADIO", "Z_DEAD",
		"Z_NOGRAV", "Z_CFIRE"});
	pending(r, "cse_alife_zone_visual", {"Z_BFUZZ", "Z_RUSTYH", "Z_AMEBA"});
	// The two ids share no prefix; the list an id stands in decides its class name, not the way it
	// is spelled.
	pending(r, "cse_alife_space_restrictor", {"SCRIPTZN", "SPACE_RS"});
	pending(r, "cse_alife_smart_zone", {"SMRTZONE"});
	pending(r, "cse_alife_team_base_zone", {"Z_TEAMBS"});
	pending(r, "cse_alife_torrid_zone", {"Z_TORRID"});
}

void register_script_entities(entity_registry& r)
{
	pending(r, "se_actor", {"O_ACTOR", "S_ACTOR"});
	pending(r, "se_level_changer", {"LVL_CHNG"});
	pending(r, "se_smart_terrain", {"SMRTTRRN"});
	pending(r, "se_respawn", {"RE_SPAWN"});
	pending(r, "se_stalker", {"AI_STL_S"});
	pending(r, "se_trader", {"AI_TRD_S"});
	pending(r, "se_heli", {"C_HLCP_S"});
	pending(r, "se_restrictor", {"SPC_RS_S"});
	pending(r, "se_physic", {"O_PHYS_S"});
	pending(r, "se_artefact", {"SCRPTART"});
	pending(r, "se_car", {"SCRPTCAR"});
	// SM_DOG_P and SM_DOG_F share one name here, unlike AI_DOG_P and AI_DOG_F in the creature
	// group.
	pending(r, "se_monster", {"SM_BLOOD", "SM_BOARW", "SM_DOG_S", "SM_FLESH", "SM_P_DOG", "SM_BURER", "SM_CAT_S",
		"SM_CHIMS", "SM_CONTR", "SM_IZLOM", "SM_POLTR", "SM_GIANT", "SM_ZOMBI", "SM_SNORK", "SM_TUSHK", "SM_DOG_P",
		"SM_DOG_F"});
	pending(r, "se_item_torch", {"TORCH_S"});
	pending(r, "se_outfit", {"E_STLK"});
	pending(r, "se_item", {"WP_SCOPE"});
	pending(r, "se_weapon_magazined_w_gl", {"WP_AK74", "WP_GROZA"});
	pending(r, "se_weapon_magazined", {"WP_LR300", "WP_BINOC", "WP_SVD", "WP_HPSA", "WP_PM", "WP_RPG7", "WP_MAGAZ",
		"WP_SVU", "WP_USP45", "WP_VAL", "WP_VINT", "WP_WALTH"});
	pending(r, "se_weapon_shotgun", {"WP_BM16", "WP_RG6", "WP_SHOTG", "WP_ASHTG"});
	pending(r, "se_weapon", {"WP_KNIFE"});
	pending(r, "se_zone_visual", {"ZS_BFUZZ"});
	// Z_MINES belongs to this list although its neighbours begin with ZS_, so the prefix can't be
	// used to tell the groups apart.
	pending(r, "se_zone_anom", {"ZS_MBALD", "ZS_GALAN", "ZS_MINCE", "Z_MINES", "ZS_RADIO"});
	pending(r, "se_sim_faction", {"SFACTION"});
	pending(r, "se_smart_cover", {"SMRT_C_S"});
	pending(r, "se_anomaly_field", {"ANOMFLD1"});
	pending(r, "se_turret_mgun", {"TURRETMG"});
	pending(r, "se_invbox", {"S_INVBOX"});
	pending(r, "se_zone_torrid", {"ZS_TORRD"});
}
