/*
 * Reads and writes the script data that follows the engine state of the script-level classes. Each
 * state_read and state_write first runs its base class, then picks a layout by the record's
 * version and, for monsters and stalkers, by script version too. Data that must hold known values
 * is described by tables that serve both directions: checked on read, put out again on write,
 * never stored in the object. Where some versions can be read but not written, a refusal function
 * is asked after the read and again before the write, so an unwritable record stops the load.
 */
#include "entities/xr_entity_script.h"

#include <span>

#include "core/xr_log.h"
#include "core/xr_packet.h"
#include "entities/xr_entity_factory.h"

namespace {

// Script-part checks report under fixed lines of this unit.
constexpr const char* k_unit = "xr_entity_script";
constexpr unsigned k_line_not_one = 11;
// One line for each of the four words, so the report shows which of them was not zero.
constexpr unsigned k_line_zero_words[4] = {24, 26, 28, 30};
constexpr unsigned k_line_anomaly_field_flag = 28;
constexpr unsigned k_line_actor_read_125_to_127 = 52;
constexpr unsigned k_line_actor_read_version = 162;
constexpr unsigned k_line_actor_write_beyond_128 = 170;
constexpr unsigned k_line_actor_write_125_to_127 = 177;
constexpr unsigned k_line_actor_write_version = 247;
constexpr unsigned k_line_respawn_read = 422;
constexpr unsigned k_line_respawn_write = 436;
constexpr unsigned k_line_terrain_read_beyond_128 = 446;
constexpr unsigned k_line_terrain_read_125_to_127 = 464;
constexpr unsigned k_line_terrain_118_end = 507;
constexpr unsigned k_line_terrain_101_end = 517;
constexpr unsigned k_line_terrain_read = 519;
constexpr unsigned k_line_terrain_write_beyond_128 = 527;
constexpr unsigned k_line_terrain_write_125_to_127 = 541;
constexpr unsigned k_line_terrain_write = 578;
constexpr unsigned k_line_faction_read_beyond_124 = 588;
constexpr unsigned k_line_respawn_id_count = 574;
constexpr unsigned k_line_faction_read = 609;
constexpr unsigned k_line_faction_write_beyond_124 = 617;
constexpr unsigned k_line_script_entry_count = 620;
constexpr unsigned k_line_faction_write = 633;
constexpr unsigned k_line_zone_anom_not_one = 644;
constexpr unsigned k_line_zone_visual_not_one = 660;

// Both ends belong to the range.
bool between(uint16_t v, uint16_t lo, uint16_t hi) { return v >= lo && v <= hi; }

// Why a record that has been read could not be written back; no text means it can.
struct script_refusal {
	const char* text = nullptr;
	unsigned line = 0;
};

[[noreturn]] void stop(const char* text, unsigned line) { report_fatal(text, k_unit, line); }

// Called after a record is read and before it is written, so a run stops at load, never half-way
// through writing the merged spawn file.
void stop_if_unwritable(const cse_abstract& e, script_refusal refusal)
{
	if (!refusal.text)
		return;
	// The fatal report carries only a text and a unit line, so the object has to be named in the
	// log first.
	log_msg("level.spawn: object \"%s\" (section %s, class %s, version %u, script version %u) can't be written "
		"back in its layout",
		e.name.c_str(), e.section_name.c_str(), entity_class_name(e.clsid), unsigned(e.version),
		unsigned(e.script_version));
	stop(refusal.text, refusal.line);
}

// Fixed sequences: script data of some releases that must hold these values. Each is checked on read
// (a different value is "unimplemented code path" at its line) and written as given.
enum class fixed_op : uint8_t {
	open,		// size marker
	close,
	u8,
	u16,
	u32,
	flag,		// one byte, written with w_bool
	text,
	zero_words,	// four u16 0
	not_one,	// a byte that must not be 1; `value` is what is written
	any_u8,		// a byte that is not kept; `value` is what is written
};

// One step of a fixed sequence. The operation decides which members count: text is a marker name
// or an expected string, value is a number widened to 32 bits, and line is reported on a mismatch.
// Line stays 0 where the step has no check of its own or, as for zero_words, takes its lines from
// elsewhere.
struct fixed_item {
	fixed_op op;
	const char* text;
	uint32_t value;
	unsigned line;
};

constexpr fixed_item open_marker(const char* name) { return {fixed_op::open, name, 0, 0}; }
constexpr fixed_item close_marker(const char* name) { return {fixed_op::close, name, 0, 0}; }
constexpr fixed_item u8(uint8_t value, unsigned line) { return {fixed_op::u8, nullptr, value, line}; }
constexpr fixed_item u16(uint16_t value, unsigned line) { return {fixed_op::u16, nullptr, value, line}; }
constexpr fixed_item u32(uint32_t value, unsigned line) { return {fixed_op::u32, nullptr, value, line}; }
constexpr fixed_item flag(bool value, unsigned line) { return {fixed_op::flag, nullptr, value, line}; }
constexpr fixed_item text(const char* value, unsigned line) { return {fixed_op::text, value, 0, line}; }
constexpr fixed_item zero_words() { return {fixed_op::zero_words, nullptr, 0, 0}; }
constexpr fixed_item not_one(uint8_t written, unsigned line) { return {fixed_op::not_one, nullptr, written, line}; }
constexpr fixed_item any_u8(uint8_t written) { return {fixed_op::any_u8, nullptr, written, 0}; }

void check(bool ok, unsigned line)
{
	if (!ok)
		stop(k_unimplemented_code_path, line);
}

// Walks the table in file order and stops at the first value that differs. Nothing is handed back
// to the caller, because fixed_write can produce the data again from the same table.
void fixed_read(xr_packet& p, cse_abstract& e, std::span<const fixed_item> items)
{
	std::string scratch;
	for (const fixed_item& item : items) {
		switch (item.op) {
		case fixed_op::open: e.marker_open_read(p, item.text); break;
		case fixed_op::close: e.marker_close_read(p, item.text); break;
		case fixed_op::u8: check(p.r_u8() == item.value, item.line); break;
		case fixed_op::u16: check(p.r_u16() == item.value, item.line); break;
		case fixed_op::u32: check(p.r_u32() == item.value, item.line); break;
		case fixed_op::flag: check(p.r_bool() == (item.value != 0), item.line); break;
		case fixed_op::text:
			p.r_sz(scratch);
			check(scratch == item.text, item.line);
			break;
		case fixed_op::zero_words:
			for (unsigned line : k_line_zero_words)
				check(p.r_u16() == 0, line);
			break;
		// Only 1 is refused; any other byte passes and is not remembered.
		case fixed_op::not_one: check(p.r_u8() != 1, item.line); break;
		case fixed_op::any_u8: p.r_u8(); break;
		}
	}
}

// Puts out the table's values, not those of the record. For a not_one or any_u8 step they can
// differ: a faction record that stored 5 in its not_one byte is written with 0xff.
void fixed_write(xr_packet& p, cse_abstract& e, std::span<const fixed_item> items)
{
	for (const fixed_item& item : items) {
		switch (item.op) {
		case fixed_op::open: e.marker_open_write(p, item.text); break;
		case fixed_op::close: e.marker_close_write(p, item.text); break;
		// The three byte steps differ only in what they accept on read.
		case fixed_op::u8:
		case fixed_op::not_one:
		case fixed_op::any_u8: p.w_u8(uint8_t(item.value)); break;
		case fixed_op::u16: p.w_u16(uint16_t(item.value)); break;
		case fixed_op::u32: p.w_u32(item.value); break;
		case fixed_op::flag: p.w_bool(item.value != 0); break;
		case fixed_op::text: p.w_sz(item.text); break;
		case fixed_op::zero_words:
			for (int i = 0; i < 4; ++i)
				p.w_u16(0);
			break;
		}
	}
}

// The order here is the file order for both reading and writing, so a changed step changes both.
// Markers nest, and each must be closed before the one around it. The block "object_collection"
// occurs twice: once inside "CRandomTask" and once after it. The word 2 in "CMinigames" is
// followed by two groups, each made of three texts and a marked block.
constexpr fixed_item k_actor_122_to_124[] = {
	open_marker("se_actor"),
	open_marker("CRandomTask"),
	u16(0, 59),
	open_marker("object_collection"),
	zero_words(),
	close_marker("object_collection"),
	u8(0, 65),
	u16(0, 67),
	close_marker("CRandomTask"),
	open_marker("object_collection"),
	zero_words(),
	close_marker("object_collection"),
	open_marker("CMinigames"),
	u16(2, 78),
	text("test_crowkiller", 80),
	text("CMGCrowKiller", 82),
	text("valiable", 84),
	open_marker("CMGCrowKiller"),
	u8(0, 87),
	u16(60, 89),
	flag(false, 91),
	u8(4, 93),
	u32(0, 95),
	u16(10, 97),
	u16(100, 99),
	u8(0, 101),
	text("", 103),
	u8(0, 105),
	u16(0, 107),
	u16(10, 109),
	u8(0, 111),
	flag(false, 113),
	close_marker("CMGCrowKiller"),
	text("test_shooting", 117),
	text("CMGShooting", 119),
	text("valiable", 121),
	open_marker("CMGShooting"),
	text("", 124),
	text("", 126),
	text("nil", 128),
	text("nil", 130),
	text("nil", 132),
	text("nil", 134),
	text("nil", 136),
	u8(1, 138),
	u16(0, 140),
	u8(0, 142),
	u8(0, 144),
	u8(0, 146),
	u8(0, 148),
	u8(0, 150),
	u32(0, 152),
	text("nil", 154),
	close_marker("CMGShooting"),
	close_marker("CMinigames"),
	close_marker("se_actor"),
};

// The single byte may hold anything on read and is written as 0.
constexpr fixed_item k_actor_128[] = {open_marker("se_actor"), any_u8(0), close_marker("se_actor")};

// Four bytes without markers: the first is free, the next two may be anything but 1, the last must
// be 0. A stored 7, 0, 2, 0 is accepted and written as 0, 0, 0, 0.
constexpr fixed_item k_terrain_101[] = {
	any_u8(0), not_one(0, k_line_not_one), not_one(0, k_line_not_one), u8(0, k_line_terrain_101_end)};
// Three bytes without markers; the last one is read as a bool and must be false.
constexpr fixed_item k_terrain_118[] = {
	not_one(0, k_line_not_one), not_one(0, k_line_not_one), flag(false, k_line_terrain_118_end)};

constexpr fixed_item k_terrain_122_to_124[] = {
	open_marker("se_smart_terrain"),
	open_marker("CCombat_manager"),
	flag(false, 471),
	text("nil", 473),
	u16(0xffff, 475),
	text("nil", 477),
	flag(false, 479),
	u8(0, 481),
	flag(false, 483),
	u8(0, 485),
	open_marker("CCover_manager"),
	flag(false, 490),
	u8(0, 492),
	close_marker("CCover_manager"),
	close_marker("CCombat_manager"),
	u8(0, 498),
	u8(0, 500),
	close_marker("se_smart_terrain"),
};

// The fourth value is the only one whose written form, 0xff, need not match what was read: its
// check refuses just 1.
constexpr fixed_item k_faction_122_to_124[] = {
	open_marker("se_sim_faction"),
	flag(false, 591),
	flag(false, 593),
	u8(0, 595),
	not_one(0xff, k_line_not_one),
	u8(0, 598),
	u8(0, 600),
	u8(0, 602),
	u16(0, 604),
	close_marker("se_sim_faction"),
};

// Monsters and stalkers: the same layouts, reported under their own lines.
struct creature_script_layout {
	// Whether stalker_flag is part of the data; monsters have no such field in any version.
	bool stalker;
	// The script version from which release 117 stores the kind.
	uint16_t kind_117_from;
	// Report lines only; they have no influence on what is read or written.
	unsigned read_other, read_125_to_127, read_beyond_128;
	unsigned write_other, write_125_to_127, write_beyond_128, write_kind;
};

// The values follow the member order, so the read lines come as other, 125 to 127, beyond 128, and
// the write lines likewise with the kind last. Besides the lines, the two layouts differ in the
// stalker flag and in the script version, 4 or 3, that brings the kind in version 117.
constexpr creature_script_layout k_monster_script = {false, 4, 294, 266, 260, 325, 308, 302, 311};
constexpr creature_script_layout k_stalker_script = {true, 3, 374, 344, 338, 408, 388, 382, 391};

// A text follows only a kind above 2: a stored 2 takes one byte, a stored 3 takes one byte and a
// string. For lower kinds kind_text is left as it was.
void creature_script_kind_read(xr_packet& p, se_creature_script& s)
{
	s.kind = p.r_u8();
	if (s.kind > 2)
		p.r_sz(s.kind_text);
}

// The version picks the release's layout, and the script version then tells which of its later
// fields are there. Fields must be tested in file order, as each read moves the packet on. Absent
// fields keep their earlier values. A stalker of version 118 with script version 5 has the kind
// and flag[0]; with 6 it has stalker_flag as well.
void creature_script_read(xr_packet& p, const cse_abstract& e, se_creature_script& s,
	const creature_script_layout& layout)
{
	const uint16_t v = e.version;
	const uint16_t sv = e.script_version;
	if (v == 101) {
		if (sv >= 2)
			s.flag[0] = p.r_bool();
	} else if (v == 104) {
		// Versions 104 and 117 are read here, but creature_script_refusal does not accept them, so
		// the load stops directly afterwards.
		if (sv >= 3)
			s.kind = p.r_u8();
	} else if (v == 117) {
		if (sv >= layout.kind_117_from)
			s.kind = p.r_u8();
	} else if (v == 118) {
		if (sv >= 3)
			creature_script_kind_read(p, s);
		if (sv >= 5)
			s.flag[0] = p.r_bool();
		if (layout.stalker && sv >= 6)
			s.stalker_flag = p.r_bool();
	} else if (between(v, 122, 124)) {
		// Here the kind does not depend on the script version; only text[2], from 7, and flag[1],
		// from 8, do.
		creature_script_kind_read(p, s);
		if (layout.stalker)
			s.stalker_flag = p.r_bool();
		if (sv >= 7)
			p.r_sz(s.text[2]);
		if (sv >= 8)
			s.flag[1] = p.r_bool();
	} else if (between(v, 125, 127)) {
		stop(k_assertion_failed, layout.read_125_to_127);
	} else if (v == 128) {
		// This layout has two strings and no kind at all.
		p.r_sz(s.text[0]);
		p.r_sz(s.text[1]);
		if (layout.stalker)
			s.stalker_flag = p.r_bool();
	} else if (v > 128) {
		stop(k_assertion_failed, layout.read_beyond_128);
	} else if (layout.stalker || !between(v, 39, 46)) {
		stop(k_unimplemented_code_path, layout.read_other);
	}
}

// Has to agree with creature_script_write: a version accepted here without a branch of its own
// there would be written in the layout of 128. It looks at the data as well as the version, so it
// can only be asked once the script part has been read.
script_refusal creature_script_refusal(const cse_abstract& e, const se_creature_script& s,
	const creature_script_layout& layout)
{
	const uint16_t v = e.version;
	if (v == 101 || v == 118 || v == 128)
		return {};
	// In these versions the writer puts out the kind without its text. A kind above 2 brought a
	// text along on read, so the record is refused rather than written without it.
	if (between(v, 122, 124))
		return s.kind > 2 ? script_refusal{k_unexpected_code_path, layout.write_kind} : script_refusal{};
	if (between(v, 125, 127))
		return {k_assertion_failed, layout.write_125_to_127};
	if (v > 128)
		return {k_assertion_failed, layout.write_beyond_128};
	return {k_unimplemented_code_path, layout.write_other};
}

// Mirrors creature_script_read for the versions that creature_script_refusal lets through, with
// the same script version limits and field order. The caller must have asked for the refusal
// first, as nothing is checked here.
void creature_script_write(xr_packet& p, const cse_abstract& e, const se_creature_script& s,
	const creature_script_layout& layout)
{
	const uint16_t v = e.version;
	const uint16_t sv = e.script_version;
	if (v == 101) {
		if (sv >= 2)
			p.w_bool(s.flag[0]);
	} else if (v == 118) {
		if (sv >= 3) {
			p.w_u8(s.kind);
			// The reader of this release expects the text behind a kind above 2.
			if (s.kind > 2)
				p.w_sz(s.kind_text);
		}
		if (sv >= 5)
			p.w_bool(s.flag[0]);
		if (layout.stalker && sv >= 6)
			p.w_bool(s.stalker_flag);
	} else if (between(v, 122, 124)) {
		p.w_u8(s.kind);
		if (layout.stalker)
			p.w_bool(s.stalker_flag);
		if (sv >= 7)
			p.w_sz(s.text[2]);
		if (sv >= 8)
			p.w_bool(s.flag[1]);
	} else {
		// After the refusal only version 128 is left for this branch.
		p.w_sz(s.text[0]);
		p.w_sz(s.text[1]);
		if (layout.stalker)
			p.w_bool(s.stalker_flag);
	}
}

// Accepts 101 to 118, which have no actor script data, then 122 to 124 and 128, which have tables.
// Versions 39 to 100 pass the check in se_actor::state_read and are stopped here instead.
script_refusal actor_refusal(uint16_t v)
{
	if (v < 122)
		return between(v, 101, 118) ? script_refusal{} : script_refusal{k_unimplemented_code_path,
			k_line_actor_write_version};
	if (between(v, 125, 127))
		return {k_assertion_failed, k_line_actor_write_125_to_127};
	if (v > 128)
		return {k_assertion_failed, k_line_actor_write_beyond_128};
	return {};
}

// Versions 104 and 117 can be read, without any script data, but are not accepted for writing, so
// such a record ends the load.
script_refusal terrain_refusal(uint16_t v)
{
	if (v == 101 || v == 118 || between(v, 122, 124) || v == 128)
		return {};
	if (between(v, 125, 127))
		return {k_assertion_failed, k_line_terrain_write_125_to_127};
	if (v > 128)
		return {k_assertion_failed, k_line_terrain_write_beyond_128};
	return {k_unimplemented_code_path, k_line_terrain_write};
}

// Accepts the same versions as se_sim_faction::state_read, which is why that reader does not ask
// it.
script_refusal faction_refusal(uint16_t v)
{
	if (v == 101 || v == 118 || between(v, 122, 124))
		return {};
	if (v >= 125)
		return {k_assertion_failed, k_line_faction_write_beyond_124};
	return {k_unimplemented_code_path, k_line_faction_write};
}

// Versions 104 to 117 are read with their ids and then refused. There is no upper limit:
// everything from 118 on is accepted.
script_refusal respawn_refusal(uint16_t v)
{
	if (v == 101 || v > 117)
		return {};
	return {k_unimplemented_code_path, k_line_respawn_write};
}

} // namespace

// Binds the class ids to the script-level classes. An id may appear once across all five groups,
// or building the registry stops. Shorter ids are padded with spaces, so "WP_PM" is stored with
// three of them.
void register_script_entities(entity_registry& r)
{
	r.add<se_actor>("se_actor", {"O_ACTOR", "S_ACTOR"});
	r.add<se_level_changer>("se_level_changer", {"LVL_CHNG"});
	r.add<se_smart_terrain>("se_smart_terrain", {"SMRTTRRN"});
	r.add<se_respawn>("se_respawn", {"RE_SPAWN"});
	r.add<se_stalker>("se_stalker", {"AI_STL_S"});
	r.add<se_trader>("se_trader", {"AI_TRD_S"});
	r.add<se_heli>("se_heli", {"C_HLCP_S"});
	r.add<se_restrictor>("se_restrictor", {"SPC_RS_S"});
	r.add<se_physic>("se_physic", {"O_PHYS_S"});
	r.add<se_artefact>("se_artefact", {"SCRPTART"});
	r.add<se_car>("se_car", {"SCRPTCAR"});
	// Each id gets its own entry for the same class, and the object keeps the id it was made from,
	// so the kinds of monster stay apart in clsid.
	r.add<se_monster>("se_monster", {"SM_BLOOD", "SM_BOARW", "SM_DOG_S", "SM_FLESH", "SM_P_DOG", "SM_BURER",
		"SM_CAT_S", "SM_CHIMS", "SM_CONTR", "SM_IZLOM", "SM_POLTR", "SM_GIANT", "SM_ZOMBI", "SM_SNORK", "SM_TUSHK",
		"SM_DOG_P", "SM_DOG_F"});
	r.add<se_item_torch>("se_item_torch", {"TORCH_S"});
	r.add<se_outfit>("se_outfit", {"E_STLK"});
	r.add<se_item>("se_item", {"WP_SCOPE"});
	r.add<se_weapon_magazined_w_gl>("se_weapon_magazined_w_gl", {"WP_AK74", "WP_GROZA"});
	r.add<se_weapon_magazined>("se_weapon_magazined", {"WP_LR300", "WP_BINOC", "WP_SVD", "WP_HPSA", "WP_PM",
		"WP_RPG7", "WP_MAGAZ", "WP_SVU", "WP_USP45", "WP_VAL", "WP_VINT", "WP_WALTH"});
	r.add<se_weapon_shotgun>("se_weapon_shotgun", {"WP_BM16", "WP_RG6", "WP_SHOTG", "WP_ASHTG"});
	r.add<se_weapon>("se_weapon", {"WP_KNIFE"});
	r.add<se_zone_visual>("se_zone_visual", {"ZS_BFUZZ"});
	r.add<se_zone_anom>("se_zone_anom", {"ZS_MBALD", "ZS_GALAN", "ZS_MINCE", "Z_MINES", "ZS_RADIO"});
	r.add<se_sim_faction>("se_sim_faction", {"SFACTION"});
	r.add<se_smart_cover>("se_smart_cover", {"SMRT_C_S"});
	r.add<se_anomaly_field>("se_anomaly_field", {"ANOMFLD1"});
	r.add<se_turret_mgun>("se_turret_mgun", {"TURRETMG"});
	r.add<se_invbox>("se_invbox", {"S_INVBOX"});
	r.add<se_zone_torrid>("se_zone_torrid", {"ZS_TORRD"});
}

// The script data lies behind the actor's engine state, so the base class has to read first. Below
// 122 there is none, and only the version is checked. Versions above 128 are read by the table of
// 128 and then stopped by the refusal.
void se_actor::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_creature_actor::state_read(p, size);
	const uint16_t v = version;
	if (v < 122)
		check(between(v, 39, 118), k_line_actor_read_version);
	else if (v <= 124)
		fixed_read(p, *this, k_actor_122_to_124);
	else if (v <= 127)
		stop(k_assertion_failed, k_line_actor_read_125_to_127);
	else
		fixed_read(p, *this, k_actor_128);
	stop_if_unwritable(*this, actor_refusal(v));
}

void se_actor::state_write(xr_packet& p)
{
	stop_if_unwritable(*this, actor_refusal(version));
	cse_alife_creature_actor::state_write(p);
	// Versions 101 to 118 match neither test and end with the base state.
	if (between(version, 122, 124))
		fixed_write(p, *this, k_actor_122_to_124);
	else if (version == 128)
		fixed_write(p, *this, k_actor_128);
}

void se_monster::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_monster_base::state_read(p, size);
	creature_script_read(p, *this, script, k_monster_script);
	// Must come after the script part is read, because the answer depends on the kind for versions
	// 122 to 124.
	stop_if_unwritable(*this, creature_script_refusal(*this, script, k_monster_script));
}

void se_monster::state_write(xr_packet& p)
{
	// Asked before the base class writes, so a record changed into an unwritable one since its
	// load puts nothing into the packet.
	stop_if_unwritable(*this, creature_script_refusal(*this, script, k_monster_script));
	cse_alife_monster_base::state_write(p);
	creature_script_write(p, *this, script, k_monster_script);
}

// The same steps as for se_monster, with the stalker layout adding stalker_flag where the version
// has it.
void se_stalker::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_human_stalker::state_read(p, size);
	creature_script_read(p, *this, script, k_stalker_script);
	stop_if_unwritable(*this, creature_script_refusal(*this, script, k_stalker_script));
}

// The layout passed to the refusal and to the writer must be the same one, or the check would not
// cover what is written.
void se_stalker::state_write(xr_packet& p)
{
	stop_if_unwritable(*this, creature_script_refusal(*this, script, k_stalker_script));
	cse_alife_human_stalker::state_write(p);
	creature_script_write(p, *this, script, k_stalker_script);
}

// Only version 128 fills terrain_u8; the data of 101, 118 and 122 to 124 is checked against tables
// and not kept.
void se_smart_terrain::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_smart_zone::state_read(p, size);
	const uint16_t v = version;
	if (v == 101) {
		fixed_read(p, *this, k_terrain_101);
	} else if (v == 118) {
		fixed_read(p, *this, k_terrain_118);
	} else if (between(v, 122, 124)) {
		fixed_read(p, *this, k_terrain_122_to_124);
	} else if (between(v, 125, 127)) {
		stop(k_assertion_failed, k_line_terrain_read_125_to_127);
	} else if (v == 128) {
		marker_open_read(p, "se_smart_terrain");
		for (size_t i = 0; i < 6; ++i) {
			terrain_u8[i] = p.r_u8();
			// A set fourth or fifth byte ends the data; the rest of the record is not read, and its
			// marker is dropped unclosed.
			if ((i == 3 || i == 4) && terrain_u8[i] == 1) {
				// Closing the marker would compare it with a position that was not reached, and
				// leaving it would upset the matching of later markers. The return also skips the
				// refusal, which accepts version 128 anyway.
				markers.pop_back();
				return;
			}
		}
		marker_close_read(p, "se_smart_terrain");
	} else if (v > 128) {
		stop(k_assertion_failed, k_line_terrain_read_beyond_128);
	} else if (v != 104 && v != 117) {
		// Versions 104 and 117 come through without reading anything and meet the refusal below.
		stop(k_unimplemented_code_path, k_line_terrain_read);
	}
	stop_if_unwritable(*this, terrain_refusal(v));
}

void se_smart_terrain::state_write(xr_packet& p)
{
	stop_if_unwritable(*this, terrain_refusal(version));
	cse_alife_smart_zone::state_write(p);
	const uint16_t v = version;
	if (v == 101) {
		fixed_write(p, *this, k_terrain_101);
	} else if (v == 118) {
		fixed_write(p, *this, k_terrain_118);
	} else if (between(v, 122, 124)) {
		fixed_write(p, *this, k_terrain_122_to_124);
	} else {
		// The refusal above leaves only version 128 for this branch, which puts out six bytes
		// between the markers.
		marker_open_write(p, "se_smart_terrain");
		for (uint8_t value : terrain_u8)
			p.w_u8(value);
		marker_close_write(p, "se_smart_terrain");
	}
}

// Versions 101 and 118 have no script data, 122 to 124 must match the table, and the rest stop
// here, so whatever gets through can be written.
void se_sim_faction::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_smart_zone::state_read(p, size);
	const uint16_t v = version;
	if (between(v, 122, 124))
		fixed_read(p, *this, k_faction_122_to_124);
	else if (v >= 125)
		stop(k_assertion_failed, k_line_faction_read_beyond_124);
	else if (v != 101 && v != 118)
		stop(k_unimplemented_code_path, k_line_faction_read);
}

void se_sim_faction::state_write(xr_packet& p)
{
	stop_if_unwritable(*this, faction_refusal(version));
	cse_alife_smart_zone::state_write(p);
	// For 101 and 118 the record ends with the base state.
	if (between(version, 122, 124))
		fixed_write(p, *this, k_faction_122_to_124);
}

void se_respawn::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_smart_zone::state_read(p, size);
	const uint16_t v = version;
	// The count byte is an argument and so is read before the ids that follow it. A count of 0
	// gives an empty list; version 101 stores neither count nor ids.
	if (v > 103)
		p.r_u16_vector(respawn_ids, p.r_u8());
	else if (v != 101)
		stop(k_unimplemented_code_path, k_line_respawn_read);
	stop_if_unwritable(*this, respawn_refusal(v));
}

void se_respawn::state_write(xr_packet& p)
{
	stop_if_unwritable(*this, respawn_refusal(version));
	cse_alife_smart_zone::state_write(p);
	// The limit is 117 here and 103 in the reader, because the refusal has already stopped the
	// versions between. Version 101 writes no count.
	if (version > 117) {
		// The count is one byte; more ids than that would be cut off in the file.
		check_at(respawn_ids.size() <= 0xff, {k_unit, k_line_respawn_id_count});
		p.w_size_u8(respawn_ids.size());
		p.w_u16_vector(respawn_ids);
	}
}

// Older records have no script part: both fields keep their defaults and the writer skips them
// under the same version test.
void se_level_changer::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_level_changer::state_read(p, size);
	if (version >= 123) {
		marker_open_read(p, "se_level_changer");
		script_flag = p.r_bool();
		p.r_sz(script_text);
		marker_close_read(p, "se_level_changer");
	}
}

// The order of flag and text, and the marker name, must match state_read.
void se_level_changer::state_write(xr_packet& p)
{
	cse_alife_level_changer::state_write(p);
	if (version >= 123) {
		marker_open_write(p, "se_level_changer");
		p.w_bool(script_flag);
		p.w_sz(script_text);
		marker_close_write(p, "se_level_changer");
	}
}

void se_smart_cover::state_read(xr_packet& p, uint16_t size)
{
	cse_smart_cover::state_read(p, size);
	if (version >= 128) {
		p.r_sz(script_text);
		// The count is one byte, so at most 255 entries are made, and the loop then fills them in
		// place through references.
		script_entries.resize(p.r_u8());
		for (auto& [entry_text, entry_flag] : script_entries) {
			p.r_sz(entry_text);
			entry_flag = p.r_bool();
		}
	}
}

void se_smart_cover::state_write(xr_packet& p)
{
	cse_smart_cover::state_write(p);
	if (version >= 128) {
		p.w_sz(script_text);
		// 255 entries pass and 256 stop the run, as the count would not fit its byte.
		check_at(script_entries.size() <= 0xff, {k_unit, k_line_script_entry_count});
		p.w_size_u8(script_entries.size());
		for (const auto& [entry_text, entry_flag] : script_entries) {
			p.w_sz(entry_text);
			p.w_bool(entry_flag);
		}
	}
}

void se_invbox::state_read(xr_packet& p, uint16_t size)
{
	cse_inventory_box::state_read(p, size);
	if (version >= 128) {
		// Two bytes are skipped and not kept; the writer puts fixed values in their place.
		p.r_u8();
		p.r_u8();
		p.r_sz(script_text);
	}
}

void se_invbox::state_write(xr_packet& p)
{
	cse_inventory_box::state_write(p);
	if (version >= 128) {
		// Always 1 and 0, whatever the record held in these two bytes.
		p.w_u8(1);
		p.w_u8(0);
		p.w_sz(script_text);
	}
}

void se_zone_anom::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_anomalous_zone::state_read(p, size);
	// Records before version 40 end without this byte, and reading it there would go past their
	// state.
	if (version >= 40)
		check(p.r_u8() != 1, k_line_zone_anom_not_one);
}

void se_zone_anom::state_write(xr_packet& p)
{
	cse_alife_anomalous_zone::state_write(p);
	// Needs no version test: records below k_entity_oldest_version do not reach a state writer,
	// and that limit lies above 40.
	p.w_u8(0);
}

void se_zone_visual::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_zone_visual::state_read(p, size);
	// Unlike se_zone_anom, this class expects the byte in every version.
	check(p.r_u8() != 1, k_line_zone_visual_not_one);
}

void se_zone_visual::state_write(xr_packet& p)
{
	cse_alife_zone_visual::state_write(p);
	// The byte read is not kept, so any accepted value comes back as 0.
	p.w_u8(0);
}

void se_zone_torrid::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_torrid_zone::state_read(p, size);
	// Unlike the bytes of the other zones here, this one is kept and written back as read; below
	// 128 it is absent in both directions.
	if (version >= 128)
		script_u8 = p.r_u8();
}

void se_zone_torrid::state_write(xr_packet& p)
{
	cse_alife_torrid_zone::state_write(p);
	if (version >= 128)
		p.w_u8(script_u8);
}

void se_turret_mgun::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_helicopter::state_read(p, size);
	// Read for every version, straight after the helicopter state.
	script_f32 = p.r_float();
}

void se_turret_mgun::state_write(xr_packet& p)
{
	cse_alife_helicopter::state_write(p);
	p.w_float(script_f32);
}

void se_anomaly_field::state_read(xr_packet& p, uint16_t size)
{
	cse_alife_space_restrictor::state_read(p, size);
	script_flag = p.r_bool();
	// A set flag stops the load, so an object that was read successfully holds false here.
	if (script_flag)
		stop(k_assertion_failed, k_line_anomaly_field_flag);
}

void se_anomaly_field::state_write(xr_packet& p)
{
	cse_alife_space_restrictor::state_write(p);
	// Writes the member and not a constant, so a flag set after the load would reach the file, and
	// reading that file would stop.
	p.w_bool(script_flag);
}
