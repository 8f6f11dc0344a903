/*
 * Converts spawn objects to and from packets, in the layout of the version each record carries.
 * spawn_read takes the common header and then calls the class's state_read; spawn_write mirrors it
 * with state_write and fills in the state's size afterwards. The object, visual, shape, skeleton
 * and motion functions handle parts of a state. Records older than the state writers can produce
 * keep their raw state bytes, and write_in_own_layout puts those back with only the changed fields
 * replaced. The markers stack serves both directions, so each pass must leave it empty.
 */
#include "entities/xr_entity.h"

#include <algorithm>

#include "core/xr_log.h"
#include "core/xr_packet.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_world.h"

namespace {

// Checks of the record layout are reported under fixed lines of this unit.
constexpr const char* k_unit = "xr_entity";
constexpr unsigned k_line_refused_layout = 56;
constexpr unsigned k_line_shape_read = 83;
constexpr unsigned k_line_shape_write = 99;
constexpr unsigned k_line_read_markers_closed = 115;
constexpr unsigned k_line_write_markers_closed = 187;
constexpr unsigned k_line_record_type = 206;
constexpr unsigned k_line_client_data = 229;
constexpr unsigned k_line_state_size = 249;
constexpr unsigned k_line_empty_state = 292;
constexpr unsigned k_line_marker_name = 309;
constexpr unsigned k_line_shape_count = 309;
constexpr unsigned k_line_marker_size = 316;

constexpr uint16_t k_record_type = 1;
constexpr uint16_t k_flag_version = 0x20;
// Includes k_flag_version, so every written record announces the version that write_header puts
// next.
constexpr uint16_t k_flags_written = 0x21;
constexpr uint16_t k_markers_from = 123;

// The block read and dropped below version 112, with fixed values, as far as the version reads it.
void write_legacy_block(xr_packet& p, uint16_t version)
{
	// Widths and order match what spawn_read drops; any difference would shift the state size that
	// follows.
	if (version > 82)
		p.w_float(1.0f);
	if (version > 83) {
		p.w_u32(31);
		p.w_sz("");
		p.w_u32(1);
		p.w_u32(0);
		p.w_u64(0);
	}
	if (version > 84) {
		p.w_u64(0);
		p.w_u64(0);
	}
}

} // namespace

// The object is named in the log first, because report_fatal is given only the kind, unit and
// line.
void cse_abstract::refuse_layout(const char* what) const
{
	log_msg("level.spawn: object \"%s\" (section %s, class %s, version %u): %s", name.c_str(), section_name.c_str(),
		entity_class_name(clsid), unsigned(version), what);
	report_fatal(k_unimplemented_code_path, k_unit, k_line_refused_layout);
}

void cse_abstract::spawn_read(xr_packet& p)
{
	markers.clear();
	p.r_seek(0);
	if (p.r_u16() != k_record_type)
		report_fatal(k_assertion_failed, k_unit, k_line_record_type);
	p.r_sz(section_name);
	p.r_sz(name);
	byte_0 = p.r_u8();
	byte_1 = p.r_u8();
	p.r_vec3(position);
	p.r_vec3(angle);
	word_0 = p.r_u16();
	id_0 = p.r_u16();
	id_1 = p.r_u16();
	id_2 = p.r_u16();
	flags = p.r_u16();
	// Without the flag no version is stored, and the value the object already had steers all the
	// tests below.
	if (flags & k_flag_version)
		version = p.r_u16();
	// Records up to version 120 lack this word; write_header leaves it out for the same versions.
	word_v121 = version > 120 ? p.r_u16() : 0xffff;
	if (version > 69)
		script_version = p.r_u16();
	if (version > 70) {
		// The size field is one byte before version 94 and two from then on. Only an empty block
		// is accepted, and write_header writes a zero of the same width.
		const uint16_t client_data_size = version < 94 ? p.r_u8() : p.r_u16();
		if (client_data_size != 0)
			report_fatal(k_assertion_failed, k_unit, k_line_client_data);
	}
	if (version > 79)
		word_v80 = p.r_u16();
	if (version < 112) {
		if (version > 82)
			p.r_float();
		if (version > 83) {
			p.r_u32();
			std::string scratch;
			p.r_sz(scratch);
			p.r_u32();
			p.r_u32();
			p.r_u64();
		}
		if (version > 84) {
			p.r_u64();
			p.r_u64();
		}
	}
	// The size counts its own two bytes, so 2 would mean an empty state.
	const uint16_t state_size = p.r_u16();
	if (state_size <= 2)
		report_fatal(k_assertion_failed, k_unit, k_line_state_size);
	// Older layouts differ from what the state writers produce; such a state is kept as stored so
	// that it is written back in its own layout.
	if (version < k_entity_oldest_version) {
		stored_state_at = p.r_tell();
		// A state starting at 120 with size 50 ends at 168, or at the packet's end if that comes
		// sooner.
		const size_t stored_end = std::min(p.w_tell(), stored_state_at + state_size - 2u);
		stored_state.assign(p.w_buf() + std::min(stored_state_at, stored_end), p.w_buf() + stored_end);
	}
	state_read(p, state_size);
	check_at(markers.empty(), {k_unit, k_line_read_markers_closed});
}

void cse_abstract::write_header(xr_packet& p) const
{
	p.w_u16(version);
	if (version > 120)
		p.w_u16(word_v121);
	if (version > 69)
		p.w_u16(script_version);
	// No client data.
	if (version > 70) {
		if (version < 94)
			p.w_u8(0);
		else
			p.w_u16(0);
	}
	if (version > 79)
		p.w_u16(word_v80);
	if (version < 112)
		write_legacy_block(p, version);
}

void cse_abstract::write_in_own_layout(xr_packet& p)
{
	// Zero means no old record was read into this object: a real state comes after the header and
	// can't start at 0.
	if (stored_state_at == 0)
		refuse_layout("records older than version 94 can be written only as they were read");
	// The fields the merge changes inside a state; an object has one of them at most.
	std::vector<uint8_t> state = stored_state;
	// Replaces stored_size bytes at a packet offset with size new ones, moving the rest along.
	// With the state at 120, a name stored at 150 in 8 bytes and now needing 12 loses state bytes
	// 30 to 37 and gets 12 there.
	auto put = [&](size_t at, size_t stored_size, const void* data, size_t size) {
		// The first test keeps the unsigned subtraction from wrapping; a span outside the kept
		// bytes is left alone.
		if (at < stored_state_at || at - stored_state_at + stored_size > state.size())
			return;
		const auto first = state.begin() + std::ptrdiff_t(at - stored_state_at);
		state.erase(first, first + std::ptrdiff_t(stored_size));
		const auto* bytes = static_cast<const uint8_t*>(data);
		state.insert(state.begin() + std::ptrdiff_t(at - stored_state_at), bytes, bytes + size);
	};
	if (auto* point = dynamic_cast<cse_alife_graph_point*>(this); point && point->stored_locations_at)
		put(point->stored_locations_at, sizeof(point->locations), point->locations, sizeof(point->locations));
	if (const cse_visual* v = visual(); v && v->stored_name_at)
		put(v->stored_name_at, v->stored_name_size, v->visual_name.c_str(), v->visual_name.size() + 1);

	write_header(p);
	p.w_size_u16(state.size() + 2);
	p.w_raw(state.data(), state.size());
}

void cse_abstract::spawn_write(xr_packet& p)
{
	markers.clear();
	p.w_seek(0);
	p.w_u16(k_record_type);
	p.w_sz(section_name);
	p.w_sz(name);
	p.w_u8(byte_0);
	p.w_u8(byte_1);
	p.w_vec3(position);
	p.w_vec3(angle);
	p.w_u16(word_0);
	p.w_u16(id_0);
	p.w_u16(id_1);
	p.w_u16(id_2);
	// Changes the object too, not just the record, so the flags stay set after writing.
	flags |= k_flags_written;
	p.w_u16(flags);
	if (version < k_entity_oldest_version) {
		write_in_own_layout(p);
		return;
	}
	write_header(p);
	const size_t start = p.w_tell();
	// Room for the state size, which is known only once state_write is done: a start of 120 and an
	// end of 170 store 50 here.
	p.w_u16(0);
	state_write(p);
	const size_t end = p.w_tell();
	if (end - start <= 2)
		report_fatal(k_assertion_failed, k_unit, k_line_empty_state);
	p.w_seek(start);
	p.w_size_u16(end - start);
	// Back to the end, so that the packet doesn't finish just after the patched size.
	p.w_seek(end);
	check_at(markers.empty(), {k_unit, k_line_write_markers_closed});
}

void cse_abstract::marker_open_read(xr_packet& p, const char* marker)
{
	if (version >= k_markers_from)
		markers.emplace_back(marker, p.r_tell());
}

void cse_abstract::marker_close_read(xr_packet& p, const char* marker)
{
	if (version < k_markers_from)
		return;
	if (markers.empty() || markers.back().first != marker)
		report_fatal(k_unexpected_code_path, k_unit, k_line_marker_name);
	// Measured before the stored size is read, so that field isn't counted: a marker opened at 200
	// and closed at 230 must find 30.
	const size_t size = p.r_tell() - markers.back().second;
	if (p.r_u16() != size)
		report_fatal(k_unexpected_code_path, k_unit, k_line_marker_size);
	markers.pop_back();
}

void cse_abstract::marker_open_write(xr_packet& p, const char* marker)
{
	if (version >= k_markers_from)
		markers.emplace_back(marker, p.w_tell());
}

void cse_abstract::marker_close_write(xr_packet& p, const char* marker)
{
	if (version < k_markers_from)
		return;
	if (markers.empty() || markers.back().first != marker)
		report_fatal(k_unexpected_code_path, k_unit, k_line_marker_name);
	// The size follows the bytes it measures, so nothing is patched; an outer marker also counts
	// the size fields of those inside it.
	p.w_size_u16(p.w_tell() - markers.back().second);
	markers.pop_back();
}

// The tests stand in the order of the bytes in the record and can't be rearranged. Version 94, for
// instance, reads object_u16, object_f32, the flag, two numbers, custom_text and a third number;
// object_u32[3] comes only from 112 on.
void cse_alife_object::object_read(xr_packet& p)
{
	const uint16_t v = version;
	std::string scratch;
	if (v > 0 && v <= 24)
		p.r_u8();
	if (v > 24 && v < 83)
		p.r_u32();
	if (v > 0 && v < 83)
		p.r_u32();
	if (v > 0 && v < 4)
		p.r_u16();
	if (v > 0) {
		object_u16 = p.r_u16();
		object_f32 = p.r_float();
	}
	// Only the lowest bit is kept, and object_write stores 1 or 0.
	if (v > 3)
		object_flag = (p.r_u32() & 1) != 0;
	if (v > 7)
		object_u32[0] = p.r_u32();
	// Versions 23 to 79 store this word here; from 80 on spawn_read has already taken it from the
	// header.
	if (v > 22 && v < 80)
		word_v80 = p.r_u16();
	if (v > 23 && v < 84)
		p.r_sz(scratch);
	if (v >= 50)
		object_u32[1] = p.r_u32();
	if (v > 57)
		p.r_sz(custom_text);
	if (v > 61)
		object_u32[2] = p.r_u32();
	if (v >= 112)
		object_u32[3] = p.r_u32();
}

// Has no branches for the fields dropped by version 84, since older records are written from their
// kept bytes instead.
void cse_alife_object::object_write(xr_packet& p)
{
	p.w_u16(object_u16);
	p.w_float(object_f32);
	p.w_u32(object_flag ? 1 : 0);
	p.w_u32(object_u32[0]);
	p.w_u32(object_u32[1]);
	p.w_sz(custom_text);
	p.w_u32(object_u32[2]);
	if (version >= 112)
		p.w_u32(object_u32[3]);
}

void cse_visual::visual_read(xr_packet& p, uint16_t version)
{
	// No name is stored before version 32, so stored_name_at isn't set and no replacement is tried
	// for it.
	if (version < 32)
		return;
	// Offset and length are noted around the read so that write_in_own_layout can swap in a name
	// of another length.
	stored_name_at = p.r_tell();
	p.r_sz(visual_name);
	stored_name_size = p.r_tell() - stored_name_at;
	if (version > 103)
		visual_flags = p.r_u8();
}

void cse_visual::visual_write(xr_packet& p, uint16_t version) const
{
	p.w_sz(visual_name);
	if (version > 103)
		p.w_u8(visual_flags);
}

void cse_shape::shape_read(xr_packet& p)
{
	const uint8_t count = p.r_u8();
	shapes.resize(count);
	for (shape_def& s : shapes) {
		s.type = p.r_u8();
		if (s.type == shape_sphere) {
			p.r_vec3(s.sphere.center);
			s.sphere.radius = p.r_float();
		} else if (s.type == shape_box) {
			p.r_matrix(s.box);
		} else {
			// The type decides how many bytes follow, so after an unknown one the next shape
			// couldn't be found.
			report_fatal(k_unexpected_code_path, k_unit, k_line_shape_read);
		}
	}
}

void cse_shape::shape_write(xr_packet& p) const
{
	// The count is one byte; more shapes than that would be cut off in the file.
	check_at(shapes.size() <= 0xff, {k_unit, k_line_shape_count});
	p.w_size_u8(shapes.size());
	for (const shape_def& s : shapes) {
		p.w_u8(s.type);
		if (s.type == shape_sphere) {
			p.w_vec3(s.sphere.center);
			p.w_float(s.sphere.radius);
		} else if (s.type == shape_box) {
			p.w_matrix(s.box);
		} else {
			report_fatal(k_unexpected_code_path, k_unit, k_line_shape_write);
		}
	}
}

void cse_ph_skeleton::skeleton_read(xr_packet& p)
{
	// Stored alike in every version; skeleton_write must keep the same order and widths.
	p.r_sz(skeleton_name);
	skeleton_flags = p.r_u8();
	skeleton_source = p.r_u16();
}

void cse_ph_skeleton::skeleton_write(xr_packet& p)
{
	p.w_sz(skeleton_name);
	p.w_u8(skeleton_flags);
	p.w_u16(skeleton_source);
}

void cse_motion::motion_read(xr_packet& p) { p.r_sz(motion_name); }
void cse_motion::motion_write(xr_packet& p) const { p.w_sz(motion_name); }
