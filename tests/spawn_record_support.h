/*
 * Builds the bytes of one spawn record, header first, then a size word and the state, with header
 * fields that come and go by version so that tests can imitate old and new records.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/xr_packet.h"

// A hand-made spawn record header; fields appear under the reader's conditions for `version`.
struct spawn_header {
	std::string section = "test_section";
	std::string name = "test_name";
	uint16_t type = 1;
	uint16_t flags = 0x21;
	uint16_t version = 128;
	uint16_t word_v121 = 0x1211;
	uint16_t script_version = 6;
	uint16_t client_data_size = 0;
	uint16_t word_v80 = 0x8008;

	void write(xr_packet& p) const
	{
		p.w_u16(type);
		p.w_sz(section.c_str());
		p.w_sz(name.c_str());
		p.w_u8(3);
		p.w_u8(4);
		p.w_vec3({1, 2, 3});
		p.w_vec3({0.5f, 0.25f, 0.125f});
		p.w_u16(10);
		p.w_u16(11);
		p.w_u16(12);
		p.w_u16(13);
		p.w_u16(flags);
		// Without flag 0x20 no version is written and the record counts as version 0, which leaves
		// out every versioned field below, whatever `version` holds.
		const uint16_t v = (flags & 0x20) ? version : 0;
		if (flags & 0x20)
			p.w_u16(version);
		if (v > 120)
			p.w_u16(word_v121);
		if (v > 69)
			p.w_u16(script_version);
		if (v > 70) {
			if (v < 94)
				p.w_u8(uint8_t(client_data_size));
			else
				p.w_u16(client_data_size);
		}
		if (v > 79)
			p.w_u16(word_v80);
		if (v < 112) {
			// Not the values the writer uses: they are read and dropped.
			if (v > 82)
				p.w_float(2.0f);
			if (v > 83) {
				p.w_u32(5);
				p.w_sz("legacy");
				p.w_u32(6);
				p.w_u32(7);
				p.w_u64(8);
			}
			if (v > 84) {
				p.w_u64(9);
				p.w_u64(10);
			}
		}
	}
};

inline std::vector<uint8_t> record(const spawn_header& h, const std::vector<uint8_t>& state, uint16_t state_size = 0)
{
	xr_packet p;
	h.write(p);
	// The size counts its own two bytes: 3 bytes of state give 5. A nonzero state_size is written
	// instead, even if it disagrees with the state.
	p.w_u16(state_size ? state_size : uint16_t(state.size() + 2));
	p.w_bytes(state.size(), state.data());
	return {p.w_buf(), p.w_buf() + p.w_tell()};
}
