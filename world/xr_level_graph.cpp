/*
 * Reads and writes level.graph in two layouts that differ in field widths and field order. The
 * header comes first and sets the version, from which the later steps choose their layout; levels,
 * vertices, edges and points follow in that order. Vertices refer to their edges and points by
 * offsets in the file but by list indices in memory, so loading converts offsets with the header's
 * counts and saving converts back with the sizes of the lists. Indices outside their list on load,
 * and values too wide for their field on save, are fatal.
 */
#include "world/xr_level_graph.h"

#include <cinttypes>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_bad_older_version = {"xr_level_graph", 29};
constexpr fatal_site k_index_out_of_range = {"xr_level_graph", 41};
constexpr fatal_site k_bad_newer_version = {"xr_level_graph", 48};
constexpr fatal_site k_value_beyond_layout = {"xr_level_graph", 55};
constexpr fatal_site k_offset_before_table = {"xr_level_graph", 67};
constexpr fatal_site k_unknown_saved_version = {"xr_level_graph", 159};
constexpr fatal_site k_newer_layout_without_vertices = {"xr_level_graph", 161};

// The older word and the lowest newer version are both 8, so the number alone cannot tell the
// layouts apart; load_header looks at the bytes after it instead.
constexpr uint32_t k_older_version_word = 8;
constexpr uint32_t k_min_newer_version = 8;
constexpr uint32_t k_max_newer_version = 10;

// A level record holds at least two empty strings, its floats, its id and its identifier.
size_t min_level_size(const xr_graph_layout& layout) { return 2 + 12 + (layout.older ? 4 : 1) + 16; }

// The low 16 bits come first, then the high byte: 0x2345 followed by 0x01 gives 0x12345. Reading
// the low part in its own statement fixes the order of the two reads.
uint32_t read_u24(xr_reader& r)
{
	const uint32_t low = r.read_u16();
	return low | uint32_t(r.read_u8()) << 16;
}

// Bits above the 24th are dropped, so callers pass the value through checked_fit first.
void write_u24(xr_writer& w, uint32_t v)
{
	w.write_u16(uint16_t(v));
	w.write_u8(uint8_t(v >> 16));
}

// Fatal unless index < count, naming the record, the index and the list's size.
void check_index(const char* record_kind, size_t record, const char* what, uint64_t index, uint64_t count,
	const char* list)
{
	if (index < count)
		return;
	log_msg("level.graph: %s %zu: %s %" PRIu64 " is out of range (%" PRIu64 " %s)", record_kind, record, what, index,
		count, list);
	report_fatal_at(k_assertion_failed, k_index_out_of_range);
}

// The writer's counterpart: a value the layout's field cannot hold is fatal rather than cut short.
// Without a record kind the value belongs to the header.
uint32_t checked_fit(const char* record_kind, size_t record, const char* what, uint64_t value, uint64_t max)
{
	// The cast loses nothing as long as max itself is no more than UINT32_MAX.
	if (value <= max)
		return uint32_t(value);
	if (record_kind)
		log_msg("level.graph: %s %zu: %s %" PRIu64 " does not fit the file's layout (at most %" PRIu64 ")",
			record_kind, record, what, value, max);
	else
		log_msg("level.graph: %s %" PRIu64 " does not fit the file's layout (at most %" PRIu64 ")", what, value, max);
	report_fatal_at(k_assertion_failed, k_value_beyond_layout);
}

uint32_t checked_fit(const char* what, uint64_t value, uint64_t max)
{
	return checked_fit(nullptr, 0, what, value, max);
}

[[noreturn]] void report_offset_before_table(size_t vertex, const char* what, uint64_t offset, uint64_t table_start)
{
	log_msg("level.graph: vertex %zu: %s offset %" PRIu64 " lies before its table at byte %" PRIu64, vertex, what,
		offset, table_start);
	report_fatal_at(k_assertion_failed, k_offset_before_table);
}

} // namespace

// The newer layout stores both the vertex count and an edge's target in 16 bits.
uint64_t xr_level_graph::max_vertices() const { return older_layout() ? UINT32_MAX : UINT16_MAX; }

void xr_level_graph::load(xr_reader& r)
{
	const counts n = load_header(r);
	// Valid only after load_header, which sets version.
	const xr_graph_layout layout = xr_graph_layout::of(version);
	// The vertices' offsets are read against these counts, so none may promise more than the file holds.
	r.check_count(n.vertices, layout.vertex_size);
	r.check_count(n.edges, layout.edge_size);
	r.check_count(n.points, k_graph_point_size);
	// Levels vary in length because of their strings, so the count is held against the shortest
	// possible record: 34 bytes in the older layout, 31 in the newer.
	r.check_count(n.levels, min_level_size(layout));
	levels.assign(n.levels, {});
	for (xr_graph_level& level : levels)
		load_level(r, level);
	// Repeated now that the reader stands past the variable-length levels, just before the count
	// sizes the vector.
	r.check_count(n.vertices, layout.vertex_size);
	vertices.assign(n.vertices, {});
	for (size_t i = 0; i < vertices.size(); ++i)
		load_vertex(r, vertices[i], i, n);
	// The edges vector is filled only here, after the vertices, which is why load_vertex takes its
	// limits from the header counts.
	r.check_count(n.edges, layout.edge_size);
	edges.assign(n.edges, {});
	for (size_t i = 0; i < edges.size(); ++i) {
		load_edge(r, edges[i]);
		check_index("edge", i, "target vertex", edges[i].target, n.vertices, "vertices");
	}
	r.check_count(n.points, k_graph_point_size);
	points.assign(n.points, {});
	for (xr_graph_point& point : points) {
		for (uint32_t& word : point.words)
			word = r.read_u32();
	}
}

// The lists must be in their final state: each vertex's offsets are computed from the sizes of the
// vertex and edge lists, which are written after the header and levels.
void xr_level_graph::save(xr_writer& w) const
{
	save_header(w);
	for (size_t i = 0; i < levels.size(); ++i)
		save_level(w, levels[i], i);
	for (size_t i = 0; i < vertices.size(); ++i)
		save_vertex(w, vertices[i], i);
	for (size_t i = 0; i < edges.size(); ++i)
		save_edge(w, edges[i], i);
	for (const xr_graph_point& point : points) {
		for (uint32_t word : point.words)
			w.write_u32(word);
	}
}

xr_level_graph::counts xr_level_graph::load_header(xr_reader& r)
{
	// A zero 16-bit vertex count at byte 1 is what tells the older layout's version word apart.
	const size_t start = r.tell();
	// Peeks at bytes 1 and 2, then goes back. The older word 8 is stored as 08 00 00 00, so they
	// are zero; a newer file of version 8 with 300 vertices starts 08 2C 01, so they are not.
	r.read_u8();
	const bool older = r.read_u16() == 0;
	r.seek(start);
	counts n;
	if (older) {
		if (r.read_u32() != k_older_version_word)
			report_fatal_at(k_assertion_failed, k_bad_older_version);
		// The word 8 itself is not kept, since version 8 also names a newer layout and later steps
		// choose the layout by this field.
		version = k_graph_version_older;
		n.levels = r.read_u32();
		n.vertices = r.read_u32();
		n.edges = r.read_u32();
		n.points = r.read_u32();
		r.read_raw(identifier.data(), identifier.size());
	} else {
		version = r.read_u8();
		if (version < k_min_newer_version || version > k_max_newer_version)
			report_fatal_at(k_assertion_failed, k_bad_newer_version);
		n.vertices = r.read_u16();
		n.edges = r.read_u32();
		n.points = r.read_u32();
		r.read_raw(identifier.data(), identifier.size());
		// Here the level count is one byte and comes last, after the identifier; the older header
		// has it first, in 32 bits.
		n.levels = r.read_u8();
	}
	return n;
}

void xr_level_graph::save_header(xr_writer& w) const
{
	if (older_layout()) {
		w.write_u32(k_older_version_word);
		w.write_u32(checked_fit("level count", levels.size(), UINT32_MAX));
		w.write_u32(checked_fit("vertex count", vertices.size(), UINT32_MAX));
		w.write_u32(checked_fit("edge count", edges.size(), UINT32_MAX));
		w.write_u32(checked_fit("point count", points.size(), UINT32_MAX));
		w.write_raw(identifier.data(), identifier.size());
	} else {
		// The accepted range is the one load_header takes, so a version written here can be read
		// again, and it fits the single byte below.
		check_at(version >= k_min_newer_version && version <= k_max_newer_version, k_unknown_saved_version);
		// Without vertices the file would read back as the older layout.
		check_at(!vertices.empty(), k_newer_layout_without_vertices);
		w.write_u8(uint8_t(version));
		w.write_u16(uint16_t(checked_fit("vertex count", vertices.size(), UINT16_MAX)));
		w.write_u32(checked_fit("edge count", edges.size(), UINT32_MAX));
		w.write_u32(checked_fit("point count", points.size(), UINT32_MAX));
		w.write_raw(identifier.data(), identifier.size());
		w.write_u8(uint8_t(checked_fit("level count", levels.size(), UINT8_MAX)));
	}
}

void xr_level_graph::load_level(xr_reader& r, xr_graph_level& level) const
{
	level.name = r.read_cstr();
	level.position = r.read_vec3f();
	// Only the id's width depends on the layout, so version must already be set.
	level.id = older_layout() ? r.read_u32() : r.read_u8();
	level.second_name = r.read_cstr();
	r.read_raw(level.identifier.data(), level.identifier.size());
}

void xr_level_graph::save_level(xr_writer& w, const xr_graph_level& level, size_t index) const
{
	w.write_cstr(level.name);
	w.write_vec3f(level.position);
	if (older_layout())
		w.write_u32(level.id);
	else
		w.write_u8(uint8_t(checked_fit("level", index, "id", level.id, UINT8_MAX)));
	w.write_cstr(level.second_name);
	w.write_raw(level.identifier.data(), level.identifier.size());
}

// Turns the stored edge and point offsets into indices of the first edge and first point, and
// checks that the whole run of each lies inside its list.
void xr_level_graph::load_vertex(xr_reader& r, xr_graph_vertex& v, size_t index, const counts& n) const
{
	const xr_graph_layout layout = xr_graph_layout::of(version);
	v.first_position = r.read_vec3f();
	v.second_position = r.read_vec3f();
	v.level_byte = r.read_u8();
	v.node_reference = read_u24(r);
	for (uint8_t& b : v.type_bytes)
		b = r.read_u8();
	uint32_t edge_offset, point_offset;
	// The older layout pairs each 8-bit count with a 24-bit offset; the newer one stores both
	// 32-bit offsets and then both counts.
	if (layout.older) {
		v.edge_count = r.read_u8();
		edge_offset = read_u24(r);
		v.point_count = r.read_u8();
		point_offset = read_u24(r);
	} else {
		edge_offset = r.read_u32();
		point_offset = r.read_u32();
		v.edge_count = r.read_u8();
		v.point_count = r.read_u8();
	}

	uint64_t first = 0;
	// Unlike the point offset, this one is checked even when the vertex has no edges.
	if (!layout.first_edge_at(edge_offset, n.vertices, first))
		report_offset_before_table(index, "edge", edge_offset, layout.edges_start(n.vertices));
	// Checking the last index covers the whole run: with first 10 and 3 edges the last is 12, so
	// at least 13 edges are needed. A count of zero is left out, as first 0 would wrap around to a
	// huge index.
	if (v.edge_count)
		check_index("vertex", index, "last edge", first + v.edge_count - 1, n.edges, "edges");
	v.first_edge = uint32_t(first);

	// Still holds the edge index; without the reset a vertex without points would take that as its
	// first point.
	first = 0;
	// A vertex without points stores no offset worth reading.
	if (v.point_count) {
		// The points' table start depends on both the vertex and the edge count.
		if (!layout.first_point_at(point_offset, n.vertices, n.edges, first))
			report_offset_before_table(index, "point", point_offset, layout.points_start(n.vertices, n.edges));
		check_index("vertex", index, "last point", first + v.point_count - 1, n.points, "points");
	}
	v.first_point = uint32_t(first);
}

// The inverse of load_vertex: offsets are worked out anew from the indices and the current list
// sizes, so adding vertices or edges needs no update of stored offsets.
void xr_level_graph::save_vertex(xr_writer& w, const xr_graph_vertex& v, size_t index) const
{
	const xr_graph_layout layout = xr_graph_layout::of(version);
	const uint64_t edge_offset = layout.edge_offset(vertices.size(), v);
	const uint64_t point_offset = layout.point_offset(vertices.size(), edges.size(), v);
	// The older layout's 24-bit offsets run out long before its 32-bit counts do, and a graph too
	// large for them is fatal here.
	const uint64_t offset_max = layout.older ? k_graph_u24_max : UINT32_MAX;
	w.write_vec3f(v.first_position);
	w.write_vec3f(v.second_position);
	w.write_u8(v.level_byte);
	// The node reference has 24 bits in both layouts, so its limit does not follow offset_max.
	write_u24(w, checked_fit("vertex", index, "node reference", v.node_reference, k_graph_u24_max));
	for (uint8_t b : v.type_bytes)
		w.write_u8(b);
	if (layout.older) {
		w.write_u8(v.edge_count);
		write_u24(w, checked_fit("vertex", index, "edge offset", edge_offset, offset_max));
		w.write_u8(v.point_count);
		write_u24(w, checked_fit("vertex", index, "point offset", point_offset, offset_max));
	} else {
		w.write_u32(checked_fit("vertex", index, "edge offset", edge_offset, offset_max));
		w.write_u32(checked_fit("vertex", index, "point offset", point_offset, offset_max));
		w.write_u8(v.edge_count);
		w.write_u8(v.point_count);
	}
}

void xr_level_graph::load_edge(xr_reader& r, xr_graph_edge& e) const
{
	// load checks the target against the vertex count after this returns.
	e.target = older_layout() ? r.read_u32() : r.read_u16();
	e.value = r.read_f32();
}

void xr_level_graph::save_edge(xr_writer& w, const xr_graph_edge& e, size_t index) const
{
	// A 32-bit target needs no check; in the newer layout one above 65535 is fatal rather than cut
	// to another vertex's index.
	if (older_layout())
		w.write_u32(e.target);
	else
		w.write_u16(uint16_t(checked_fit("edge", index, "target vertex", e.target, UINT16_MAX)));
	w.write_f32(e.value);
}
