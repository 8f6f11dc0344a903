/*
 * Registers the zone classes and reads and writes their state as a chain of growing prefixes. The
 * restrictor helper handles object, shape and one byte, the custom zone helper calls it and adds
 * its values, and the anomalous helper builds on that. A state_read or state_write calls the
 * helper of the nearest level and then handles what its own class adds. Values dropped from older
 * layouts are replaced on write by fixed fillers of the same width, so later fields keep their
 * place.
 */
#include "entities/xr_entity_zones.h"

#include "core/xr_packet.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_parts_lists.h"

// Ties zone types to their names and codes. Eight codes share the anomalous zone and three the
// visual zone, so a change to either layout affects records of all those codes.
void register_zone_entities(entity_registry& r)
{
	r.add<cse_alife_custom_zone>("cse_alife_custom_zone", {"Z_ZONE"});
	r.add<cse_alife_anomalous_zone>("cse_alife_anomalous_zone",
		{"Z_MBALD", "Z_MINCER", "Z_ACIDF", "Z_GALANT", "Z_RADIO", "Z_DEAD", "Z_NOGRAV", "Z_CFIRE"});
	r.add<cse_alife_zone_visual>("cse_alife_zone_visual", {"Z_BFUZZ", "Z_RUSTYH", "Z_AMEBA"});
	r.add<cse_alife_space_restrictor>("cse_alife_space_restrictor", {"SCRIPTZN", "SPACE_RS"});
	r.add<cse_alife_smart_zone>("cse_alife_smart_zone", {"SMRTZONE"});
	r.add<cse_alife_team_base_zone>("cse_alife_team_base_zone", {"Z_TEAMBS"});
	r.add<cse_alife_torrid_zone>("cse_alife_torrid_zone", {"Z_TORRID"});
}

void cse_alife_space_restrictor::state_read(xr_packet& p, uint16_t) { restrictor_read(p); }
void cse_alife_space_restrictor::state_write(xr_packet& p) { restrictor_write(p); }

void cse_alife_space_restrictor::restrictor_read(xr_packet& p)
{
	object_read(p);
	shape_read(p);
	// Older records end the restrictor part after the shape. The write always adds the byte, which
	// is the layout from version 75 up.
	if (version > 74)
		restrictor_u8 = p.r_u8();
}

void cse_alife_space_restrictor::restrictor_write(xr_packet& p)
{
	object_write(p);
	shape_write(p);
	p.w_u8(restrictor_u8);
}

void cse_alife_team_base_zone::state_read(xr_packet& p, uint16_t)
{
	restrictor_read(p);
	team_u8 = p.r_u8();
}

void cse_alife_team_base_zone::state_write(xr_packet& p)
{
	restrictor_write(p);
	p.w_u8(team_u8);
}

void cse_alife_level_changer::state_read(xr_packet& p, uint16_t)
{
	const uint16_t v = version;
	restrictor_read(p);
	// Up to version 33 none of these is stored, and the number fields keep their all-ones
	// defaults.
	if (v > 33) {
		changer_u16 = p.r_u16();
		changer_u32 = p.r_u32();
		p.r_vec3(changer_vec[0]);
	}
	// Three layouts meet here: a full vector from 54, one float for 34 to 53, and two dropped
	// numbers up to 33. A version 40 record holding 1.5 gives {0, 1.5, 0}.
	if (v >= 54) {
		p.r_vec3(changer_vec[1]);
	} else if (v > 33) {
		// One angle only: the second component of the later vector.
		changer_vec[1] = vec3f{0, p.r_float(), 0};
	} else {
		p.r_u32();
		p.r_u32();
	}
	p.r_sz(changer_text[0]);
	p.r_sz(changer_text[1]);
	if (v > 116)
		changer_flag = p.r_bool();
}

// The second vector goes out with all three components, the form the read takes from version 54
// up.
void cse_alife_level_changer::state_write(xr_packet& p)
{
	restrictor_write(p);
	p.w_u16(changer_u16);
	p.w_u32(changer_u32);
	p.w_vec3(changer_vec[0]);
	p.w_vec3(changer_vec[1]);
	p.w_sz(changer_text[0]);
	p.w_sz(changer_text[1]);
	if (version > 116)
		p.w_bool(changer_flag);
}

void cse_alife_custom_zone::state_read(xr_packet& p, uint16_t) { custom_zone_read(p); }
void cse_alife_custom_zone::state_write(xr_packet& p) { custom_zone_write(p); }

void cse_alife_custom_zone::custom_zone_read(xr_packet& p)
{
	const uint16_t v = version;
	restrictor_read(p);
	zone_f32 = p.r_float();
	// The gates overlap, so the number of dropped values varies: version 110 skips three numbers
	// before zone_u32, 113 to 117 skip one, and from 118 none is left.
	if (v <= 112) {
		p.r_u32();
		p.r_u32();
	}
	if (v > 66 && v < 118)
		p.r_u32();
	if (v > 102)
		zone_u32[0] = p.r_u32();
	if (v > 105) {
		zone_u32[1] = p.r_u32();
		zone_u32[2] = p.r_u32();
	}
	if (v > 106)
		zone_u32[3] = p.r_u32();
}

void cse_alife_custom_zone::custom_zone_write(xr_packet& p)
{
	const uint16_t v = version;
	restrictor_write(p);
	p.w_float(zone_f32);
	// Fills the two four-byte slots that the read skips up to version 112. Their old contents
	// aren't kept, so fixed values go out.
	if (v <= 112) {
		p.w_float(0.0f);
		p.w_u32(1000);
	}
	if (v < 118)
		p.w_u32(0);
	if (v > 102)
		p.w_u32(zone_u32[0]);
	if (v > 105) {
		p.w_u32(zone_u32[1]);
		p.w_u32(zone_u32[2]);
	}
	if (v > 106)
		p.w_u32(zone_u32[3]);
}

void cse_alife_anomalous_zone::state_read(xr_packet& p, uint16_t) { anomalous_zone_read(p); }
void cse_alife_anomalous_zone::state_write(xr_packet& p) { anomalous_zone_write(p); }

void cse_alife_anomalous_zone::anomalous_zone_read(xr_packet& p)
{
	const uint16_t v = version;
	custom_zone_read(p);
	if (v > 21)
		anomaly_f32 = p.r_float();
	if (v > 21 && v <= 112) {
		p.r_float();
		// The list of old artefact entries is walked only to get past it. The count is checked
		// first, with 5 as the smallest entry size: the terminator of an empty string plus a
		// four-byte number.
		const uint16_t count = p.r_u16();
		check_list_count(p, *this, "artefact spawn", count, 5);
		std::string scratch;
		for (uint16_t i = 0; i < count; ++i) {
			p.r_sz(scratch);
			p.r_u32();
		}
	}
	if (v > 25) {
		anomaly_u16 = p.r_u16();
		anomaly_u32 = p.r_u32();
	}
	if (v > 27 && v < 67)
		p.r_u32();
	if (v > 38 && v <= 112)
		p.r_float();
	// Together with the single float above, versions 79 to 112 hold four floats here, which the
	// write fills with its loop of four.
	if (v > 78 && v <= 112) {
		p.r_float();
		p.r_float();
		p.r_float();
	}
	// Version 102 alone has one more number at the end, and the write matches it.
	if (v == 102)
		p.r_u32();
}

void cse_alife_anomalous_zone::anomalous_zone_write(xr_packet& p)
{
	const uint16_t v = version;
	custom_zone_write(p);
	p.w_float(anomaly_f32);
	// A zero float and a count of 0 stand for the skipped list. The read then finds no entries and
	// goes straight on to anomaly_u16, so the old entries don't survive a rewrite.
	if (v < 113) {
		p.w_float(0.0f);
		p.w_u16(0);
	}
	p.w_u16(anomaly_u16);
	p.w_u32(anomaly_u32);
	if (v < 113) {
		for (int i = 0; i < 4; ++i)
			p.w_float(0.0f);
	}
	if (v == 102)
		p.w_u32(0);
}

void cse_alife_zone_visual::state_read(xr_packet& p, uint16_t)
{
	anomalous_zone_read(p);
	// The visual fields are read one by one because the flags byte between the two strings exists
	// only from version 104.
	p.r_sz(visual_name);
	if (version > 103)
		visual_flags = p.r_u8();
	p.r_sz(visual_aux);
	p.r_sz(zone_visual_text);
}

void cse_alife_zone_visual::state_write(xr_packet& p)
{
	anomalous_zone_write(p);
	p.w_sz(visual_name);
	if (version > 103)
		p.w_u8(visual_flags);
	p.w_sz(visual_aux);
	p.w_sz(zone_visual_text);
}

void cse_alife_torrid_zone::state_read(xr_packet& p, uint16_t)
{
	// Motion data starts right after the custom zone part, so the helper must have consumed every
	// value of that version first.
	custom_zone_read(p);
	motion_read(p);
}

void cse_alife_torrid_zone::state_write(xr_packet& p)
{
	custom_zone_write(p);
	motion_write(p);
}
