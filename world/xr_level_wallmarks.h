#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "world/xr_record_list.h"

// A wallmark vertex: its position, then bytes carried through.
struct wallmark_vertex {
	vec3f position;
	uint8_t rest[12] = {};
	friend bool operator==(const wallmark_vertex&, const wallmark_vertex&) = default;
};

// One mark: where it sits, a value carried through and how many of its set's vertices are its own.
struct wallmark {
	vec3f position;
	float value = 0;
	uint32_t vertex_count = 0;
	friend bool operator==(const wallmark&, const wallmark&) = default;
};

// The marks of one pair of names. The vertices of all marks lie in one list, mark after mark.
struct wallmark_set {
	// The mark count and two empty names.
	static constexpr size_t min_bytes = 4 + 1 + 1;

	std::string first_name;
	std::string second_name;
	std::vector<wallmark> marks;
	std::vector<wallmark_vertex> vertices;

	void load(xr_reader& r);
	void save(xr_writer& w) const;
	void shift(const vec3f& by);
	friend bool operator==(const wallmark_set&, const wallmark_set&) = default;
};

// level.wallmarks: the set count and the sets, in chunk 1 (older files: chunk 0). A file with
// neither holds no wallmarks.
class xr_level_wallmarks : public xr_record_list<wallmark_set> {
public:
	void load(xr_reader& r);
	// Always chunk 1.
	void save(xr_writer& w) const;
};
