#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/xr_types.h"

class xr_packet;
class cse_shape;
class cse_visual;
class cse_motion;

// The newest record layout that the writers produce, and the oldest that the state writers can
// write in the layout its own version describes; older records keep their state as stored.
inline constexpr uint16_t k_entity_newest_version = 128;
inline constexpr uint16_t k_entity_oldest_version = 94;

// The common base of every spawned object: the record header and the bookkeeping of the script
// size markers. A class adds its state by overriding state_read and state_write; v is `version`.
//
// Rules for a state:
// - read every field whose read-when condition holds for `version`, in file order; a field that is
//   not kept is read into a scratch variable;
// - write the newest layout, but never a field that the reader of the record's own version would
//   not read (records below k_entity_oldest_version never reach a state writer: their header is
//   written in its own version's layout and their state as it was stored, with the fields the
//   merge changes put in place);
// - a layout that cannot be written back faithfully is refused at read with a message naming the
//   object and its class (refuse_layout), never dropped or guessed.
class cse_abstract {
public:
	cse_abstract() = default;
	cse_abstract(const cse_abstract&) = delete;
	cse_abstract& operator=(const cse_abstract&) = delete;
	virtual ~cse_abstract() = default;

	virtual void state_read(xr_packet& p, uint16_t size) = 0;
	virtual void state_write(xr_packet& p) = 0;
	virtual cse_shape* shape() { return nullptr; }
	virtual cse_visual* visual() { return nullptr; }
	virtual cse_motion* motion() { return nullptr; }
	virtual cse_abstract* base() { return this; }

	// A whole record: header, then the state.
	void spawn_read(xr_packet& p);
	void spawn_write(xr_packet& p);

	// Size markers around script data (active only for versions above 122).
	void marker_open_read(xr_packet& p, const char* name);
	void marker_close_read(xr_packet& p, const char* name);
	void marker_open_write(xr_packet& p, const char* name);
	void marker_close_write(xr_packet& p, const char* name);

	// Logs the object, its section, its class and version and what can't be handled, then stops
	// with "unimplemented code path".
	[[noreturn]] void refuse_layout(const char* what) const;

	std::string name;
	uint16_t version = 0;
	uint16_t script_version = 0;
	uint16_t word_0 = 0;
	uint16_t id_0 = 0xffff;
	uint16_t id_1 = 0xffff;
	uint16_t id_2 = 0xffff;
	std::string section_name;
	uint8_t byte_0 = 0;
	uint8_t byte_1 = 0xfe;
	uint16_t flags = 0;
	uint16_t word_v121 = 0xffff;
	vec3f position;
	vec3f angle;
	std::string custom_text;
	uint16_t word_v80 = 0xffff;
	uint64_t clsid = 0;
	std::vector<std::pair<std::string, size_t>> markers;
	// Records below k_entity_oldest_version: the state's bytes as stored and where in the record
	// they began.
	std::vector<uint8_t> stored_state;
	size_t stored_state_at = 0;

private:
	// The fields between the flags and the state's size, as spawn_read takes them for the version.
	void write_header(xr_packet& p) const;
	void write_in_own_layout(xr_packet& p);
};

// The object part that most states begin with; it also fills custom_text (and, in old layouts,
// word_v80) of the header.
class cse_alife_object : public cse_abstract {
public:
	void object_read(xr_packet& p);
	void object_write(xr_packet& p);

	uint16_t object_u16 = 0xffff;
	float object_f32 = 0;
	bool object_flag = false;
	uint32_t object_u32[4] = {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff};
};

class cse_alife_dynamic_object : public cse_alife_object {};

// Part classes, mixed in beside the main chain. Their readers take the record's version where
// the layout depends on it.
class cse_visual {
public:
	virtual ~cse_visual() = default;
	// visual_name, then visual_flags from version 104.
	void visual_read(xr_packet& p, uint16_t version);
	void visual_write(xr_packet& p, uint16_t version) const;

	std::string visual_name;
	std::string visual_aux;
	uint8_t visual_flags = 0;
	// Where visual_name was read in its record and its stored size, terminator included; 0 when not
	// read. A record kept as stored gets the name put back there.
	size_t stored_name_at = 0;
	size_t stored_name_size = 0;
};

enum shape_type : uint8_t { shape_sphere = 0, shape_box = 1 };

struct shape_def {
	uint8_t type = shape_sphere;
	sphere3f sphere;
	// Rows 0 to 3 carry three floats; the fourth column is 0, 0, 0, 1.
	fmatrix box;
	friend bool operator==(const shape_def&, const shape_def&) = default;
};

class cse_shape {
public:
	virtual ~cse_shape() = default;
	void shape_read(xr_packet& p);
	void shape_write(xr_packet& p) const;

	std::vector<shape_def> shapes;
};

class cse_ph_skeleton {
public:
	virtual ~cse_ph_skeleton() = default;
	void skeleton_read(xr_packet& p);
	void skeleton_write(xr_packet& p);

	std::string skeleton_name;
	uint8_t skeleton_flags = 0;
	uint16_t skeleton_source = 0xffff;
};

class cse_motion {
public:
	virtual ~cse_motion() = default;
	void motion_read(xr_packet& p);
	void motion_write(xr_packet& p) const;

	std::string motion_name;
};
