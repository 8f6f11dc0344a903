/*
 * Reads and writes the states of living objects and ties their classes to class identifiers. A
 * class calls the reader of its base and then takes its own fields, so data runs from the object
 * and visual parts through creature and monster to human and stalker, with the trader and skeleton
 * parts called where the layout has them. The version decides which fields exist. A writer mirrors
 * its reader's order but leaves out conditions that hold for every version it can meet.
 */
#include "entities/xr_entity_creatures.h"

#include <bit>

#include "core/xr_log.h"
#include "core/xr_packet.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_parts_lists.h"

namespace {

// The trader and human checks report under fixed lines of the entity unit.
constexpr const char* k_unit = "xr_entity";
constexpr unsigned k_line_trader_lead = 1317;
constexpr unsigned k_line_trader_before_36 = 1320;
constexpr unsigned k_line_trader_76_to_97 = 1324;
constexpr unsigned k_line_human_bytes_0 = 1457;
constexpr unsigned k_line_human_bytes_1 = 1459;

// The lengths human_read demands of the two byte lists; another count is reported under the line
// at the same index below.
constexpr size_t k_human_byte_count[2] = {5, 4};
constexpr unsigned k_human_byte_line[2] = {k_line_human_bytes_0, k_line_human_bytes_1};

// 0.01 as the stored float.
constexpr float k_percent = std::bit_cast<float>(0x3c23d70au);

} // namespace

void register_creature_entities(entity_registry& r)
{
	r.add<cse_alife_monster_base>("cse_alife_monster_base", {"AI_FLESH", "AI_HIMER", "AI_DOG_R", "AI_BLOOD",
		"AI_BOAR", "AI_DOG_B", "AI_DOG_P", "AI_BURER", "AI_GIANT", "AI_CONTR", "AI_POLTR", "AI_ZOM", "AI_FRACT",
		"AI_SNORK", "AI_CAT", "AI_TUSH"});
	r.add<cse_alife_human_stalker>("cse_alife_human_stalker", {"AI_STL"});
	r.add<cse_alife_psy_dog_phantom>("cse_alife_psy_dog_phantom", {"AI_DOG_F"});
	r.add<cse_alife_creature_phantom>("cse_alife_creature_phantom", {"AI_PHANT"});
	r.add<cse_alife_trader>("cse_alife_trader", {"AI_TRADE"});
	r.add<cse_alife_creature_crow>("cse_alife_creature_crow", {"AI_CROW"});
}

void cse_alife_creature_abstract::state_read(xr_packet& p, uint16_t) { creature_read(p); }
void cse_alife_creature_abstract::state_write(xr_packet& p) { creature_write(p); }

void cse_alife_creature_abstract::creature_fields_read(xr_packet& p)
{
	for (uint8_t& value : creature_u8)
		value = p.r_u8();
	if (version > 18)
		creature_f32 = p.r_float();
	// Must be taken before the scaling, as creature_write needs the float as it was stored. A
	// stored 75 becomes a fraction of about 0.75.
	stored_percentage_ = creature_f32;
	if (version < 115)
		creature_f32 *= k_percent;
}

void cse_alife_creature_abstract::creature_read(xr_packet& p)
{
	const uint16_t v = version;
	object_read(p);
	visual_read(p, v);
	creature_fields_read(p);
	// visual_read takes nothing below version 32; there the name follows the creature's own
	// fields.
	if (v < 32)
		p.r_sz(visual_name);
	if (v > 87) {
		for (std::vector<uint16_t>& ids : creature_ids)
			p.r_u16_vector(ids, p.r_u32());
	}
	if (v > 94)
		creature_u16 = p.r_u16();
	if (v >= 116)
		creature_u64 = p.r_u64();
}

void cse_alife_creature_abstract::creature_write(xr_packet& p)
{
	const uint16_t v = version;
	object_write(p);
	visual_write(p, v);
	for (uint8_t value : creature_u8)
		p.w_u8(value);
	// Below 115 the test repeats the multiplication done at read: an equal result means the
	// fraction is unchanged, and the stored float goes back. A new object's 1.0 matches the
	// initial percentage and writes 100; a fraction changed to 0.5 writes 50.
	if (v >= 115)
		p.w_float(creature_f32);
	else if (creature_f32 == stored_percentage_ * k_percent)
		p.w_float(stored_percentage_);
	else
		p.w_float(creature_f32 * 100.0f);
	for (const std::vector<uint16_t>& ids : creature_ids) {
		p.w_size_u32(ids.size());
		p.w_u16_vector(ids);
	}
	// Version 94 is the one written version whose records end before this value.
	if (v != k_entity_oldest_version)
		p.w_u16(creature_u16);
	if (v >= 116)
		p.w_u64(creature_u64);
}

void cse_alife_monster_abstract::state_read(xr_packet& p, uint16_t) { monster_read(p); }
void cse_alife_monster_abstract::state_write(xr_packet& p) { monster_write(p); }

void cse_alife_monster_abstract::monster_read(xr_packet& p)
{
	const uint16_t v = version;
	creature_read(p);
	if (v > 72)
		p.r_sz(monster_text[0]);
	if (v > 73)
		p.r_sz(monster_text[1]);
	// Versions 110 and 111 store this value too, but at the end of the human state, where
	// human_read takes it.
	if (v >= 112)
		monster_u16 = p.r_u16();
	if (v >= 114)
		monster_flag = p.r_bool();
}

void cse_alife_monster_abstract::monster_write(xr_packet& p)
{
	const uint16_t v = version;
	creature_write(p);
	p.w_sz(monster_text[0]);
	p.w_sz(monster_text[1]);
	if (v >= 112)
		p.w_u16(monster_u16);
	if (v >= 114)
		p.w_bool(monster_flag);
}

void cse_alife_monster_base::state_read(xr_packet& p, uint16_t)
{
	monster_read(p);
	if (version > 67)
		skeleton_read(p);
	if (version >= 109)
		base_u16 = p.r_u16();
}

void cse_alife_monster_base::state_write(xr_packet& p)
{
	monster_write(p);
	skeleton_write(p);
	if (version >= 109)
		p.w_u16(base_u16);
}

void cse_alife_creature_crow::state_read(xr_packet& p, uint16_t)
{
	if (version > 20) {
		creature_read(p);
		if (version < 32)
			p.r_sz(visual_name);
	}
}

// Versions 20 to 35 and 76 to 97 end in a fatal report, so of the versions that can be written, 98
// is the first to load. Version 100 reads a zero word, trader_u32[0], trader_text[0],
// trader_u32[1], trader_text[1] and the three signed values; trader_text[2] joins at 105, the two
// bytes at 128.
void cse_alife_trader_abstract::trader_read(xr_packet& p, const cse_abstract& owner)
{
	const uint16_t v = owner.version;
	if (v <= 19)
		return;
	// The version is tested first, so from 108 on no word is consumed here.
	if (v < 108 && p.r_u32() != 0)
		report_fatal(k_assertion_failed, k_unit, k_line_trader_lead);
	if (v < 36)
		report_fatal(k_unimplemented_code_path, k_unit, k_line_trader_before_36);
	if (v > 62)
		trader_u32[0] = p.r_u32();
	if (v >= 76 && v <= 97)
		report_fatal(k_unimplemented_code_path, k_unit, k_line_trader_76_to_97);
	if (v > 46)
		p.r_sz(trader_text[0]);
	if (v > 77)
		trader_u32[1] = p.r_u32();
	if (v > 95)
		p.r_sz(trader_text[1]);
	if (v > 85)
		trader_s32[0] = p.r_s32();
	if (v > 86) {
		trader_s32[1] = p.r_s32();
		trader_s32[2] = p.r_s32();
	}
	if (v > 104)
		p.r_sz(trader_text[2]);
	if (v >= 128) {
		trader_u8[0] = p.r_u8();
		trader_u8[1] = p.r_u8();
	}
}

void cse_alife_trader_abstract::trader_write(xr_packet& p, const cse_abstract& owner)
{
	const uint16_t v = owner.version;
	if (v < 108)
		p.w_u32(0);
	p.w_u32(trader_u32[0]);
	p.w_sz(trader_text[0]);
	p.w_u32(trader_u32[1]);
	p.w_sz(trader_text[1]);
	p.w_s32(trader_s32[0]);
	p.w_s32(trader_s32[1]);
	p.w_s32(trader_s32[2]);
	if (v > 104)
		p.w_sz(trader_text[2]);
	if (v >= 128) {
		p.w_u8(trader_u8[0]);
		p.w_u8(trader_u8[1]);
	}
}

void cse_alife_trader::state_read(xr_packet& p, uint16_t size)
{
	const uint16_t v = version;
	cse_alife_dynamic_object_visual::state_read(p, size);
	trader_read(p, *this);
	if (v > 35 && v < 118)
		p.r_u32();
	std::string scratch;
	if (v > 29 && v < 118) {
		const uint32_t count = p.r_u32();
		// 9 is the least an entry can take: one byte for the end of an empty name and two 32-bit
		// values. A trade rule has three such values, hence 13.
		check_list_count(p, *this, "trade entry", count, 9);
		for (uint32_t i = 0; i < count; ++i) {
			p.r_sz(scratch);
			p.r_u32();
			const uint32_t inner = p.r_u32();
			check_list_count(p, *this, "trade entry item", inner, 9);
			for (uint32_t j = 0; j < inner; ++j) {
				p.r_sz(scratch);
				p.r_u32();
				p.r_u32();
			}
		}
	}
	if (v > 30 && v < 118) {
		const uint32_t count = p.r_u32();
		check_list_count(p, *this, "trade rule", count, 13);
		for (uint32_t i = 0; i < count; ++i) {
			p.r_sz(scratch);
			p.r_u32();
			p.r_u32();
			p.r_u32();
		}
	}
}

void cse_alife_trader::state_write(xr_packet& p)
{
	cse_alife_dynamic_object_visual::state_write(p);
	trader_write(p, *this);
	// Mirrors the old block of state_read: a lone word, then zero counts for the trade entry and
	// trade rule lists.
	if (version <= 117) {
		p.w_u32(0xffffffffu);
		p.w_u32(0);
		p.w_u32(0);
	}
}

void cse_alife_human_abstract::state_read(xr_packet& p, uint16_t) { human_read(p); }
void cse_alife_human_abstract::state_write(xr_packet& p) { human_write(p); }

void cse_alife_human_abstract::human_read(xr_packet& p)
{
	const uint16_t v = version;
	trader_read(p, *this);
	monster_read(p);
	if (v >= 20) {
		// An id list and one more word, passed over and not kept. The count is widened before the
		// multiplication, so the product isn't cut to 32 bits where size_t is wider.
		if (v < 110) {
			const uint32_t count = p.r_u32();
			check_list_count(p, *this, "old id", count, 4);
			p.r_skip(size_t(count) * 4);
			p.r_u32();
		}
		if (v > 35) {
			if (v < 110) {
				std::string scratch;
				p.r_sz(scratch);
			}
			if (v < 118) {
				const uint32_t count = p.r_u32();
				check_list_count(p, *this, "old id", count, 4);
				p.r_skip(size_t(count) * 4);
			}
		}
		for (size_t i = 0; i < 2; ++i) {
			const uint32_t count = p.r_u32();
			if (count != k_human_byte_count[i])
				report_fatal(k_assertion_failed, k_unit, k_human_byte_line[i]);
			p.r_u8_vector(human_bytes[i], count);
		}
	}
	if (v >= 110 && v < 112)
		monster_u16 = p.r_u16();
}

void cse_alife_human_abstract::human_write(xr_packet& p)
{
	const uint16_t v = version;
	trader_write(p, *this);
	monster_write(p);
	// Fills the places that human_read skips: an empty id list, the word after it and a string.
	// The next zero is the count of the second id list, present up to version 117.
	if (v < 110) {
		p.w_u32(0);
		p.w_u32(0);
		p.w_sz("");
	}
	if (v < 118)
		p.w_u32(0);
	// human_read accepts just the counts 5 and 4, so the two vectors must have these lengths
	// before a write.
	for (const std::vector<uint8_t>& bytes : human_bytes) {
		p.w_size_u32(bytes.size());
		p.w_u8_vector(bytes);
	}
	if (v >= 110 && v <= 111)
		p.w_u16(monster_u16);
}

void cse_alife_human_stalker::state_read(xr_packet& p, uint16_t)
{
	human_read(p);
	if (version > 67)
		skeleton_read(p);
	if (version > 90 && version <= 110)
		p.r_u8();
}

void cse_alife_human_stalker::state_write(xr_packet& p)
{
	human_write(p);
	skeleton_write(p);
	// Fills the place of the byte that state_read drops; its lower bound, 91, lies below the
	// written versions.
	if (version <= 110)
		p.w_bool(false);
}

// Up to version 20 there is no object or trader part: the state starts with the creature fields,
// and the visual name follows from version 3.
void cse_alife_creature_actor::state_read(xr_packet& p, uint16_t)
{
	const uint16_t v = version;
	if (v > 20) {
		creature_read(p);
		trader_read(p, *this);
		if (v < 32)
			p.r_sz(visual_name);
	} else {
		creature_fields_read(p);
		if (v >= 3)
			p.r_sz(visual_name);
	}
	if (v > 91)
		skeleton_read(p);
	if (v > 88)
		actor_u16 = p.r_u16();
}

void cse_alife_creature_actor::state_write(xr_packet& p)
{
	creature_write(p);
	trader_write(p, *this);
	skeleton_write(p);
	p.w_u16(actor_u16);
}
