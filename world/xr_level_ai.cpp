/*
 * Loads, saves and examines a level's navigation grid. A version number steers both directions: it
 * decides whether an identifier is present and whether node records are narrow or wide, and load
 * and save must agree on that. Positions are not stored as coordinates but worked out from a
 * packed cell number, the box, the cell size and a row length, so the row length has to be renewed
 * whenever the box or cell size changes. The border search and the link check look at the main
 * node list alone, so appended nodes count for them only after they have been joined to it.
 */
#include "world/xr_level_ai.h"

#include <cmath>
#include <cstring>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_nodes_beyond_file = {"xr_level_ai", 106};
constexpr fatal_site k_too_many_nodes = {"xr_level_ai", 120};
constexpr fatal_site k_no_rows = {"xr_level_ai", 146};
constexpr fatal_site k_link_beyond_nodes = {"xr_level_ai", 178};
constexpr fatal_site k_bad_version = {"xr_level_ai", 186};

[[noreturn]] void refuse_version(uint32_t version, const char* action, uint32_t lowest)
{
	log_msg("level.ai: version %u cannot be %s; versions %u to %u can", version, action, lowest,
		k_ai_newest_version);
	report_fatal_at(k_assertion_failed, k_bad_version);
}

// A stored node: the links, one or two first attributes, the third, a 24-bit position, the height.
void load_node(const xr_record_bytes& in, xr_ai_node& node, bool wide)
{
	in.copy(0, node.link_data.data(), k_ai_link_bytes);
	node.attribute1 = in.u16(k_ai_link_bytes);
	// The narrow layout has one word for both first attributes, the wide one a word each, so the
	// fields after them lie two bytes further on.
	const size_t at = k_ai_link_bytes + (wide ? 2 : 0);
	// In the narrow layout this offset is that of attribute1, so both attributes receive the same
	// word.
	node.attribute2 = in.u16(at);
	node.attribute3 = in.u16(at + 2);
	node.packed_position = in.u24(at + 4);
	node.height = in.u16(at + 7);
}

// Mirrors load_node. A narrow record has no room for attribute2, so a value that differs from
// attribute1 is lost there.
void save_node(uint8_t* out, const xr_ai_node& node, bool wide)
{
	std::memcpy(out, node.link_data.data(), k_ai_link_bytes);
	out += k_ai_link_bytes;
	store_u16_le(out, node.attribute1);
	if (wide) {
		out += 2;
		store_u16_le(out, node.attribute2);
	}
	store_u16_le(out + 2, node.attribute3);
	store_u24_le(out + 4, node.packed_position);
	store_u16_le(out + 7, node.height);
}

} // namespace

// Lists the fields by hand, so a field added to the class must be added here too or the copy
// silently keeps its default.
xr_level_ai copy_of(const xr_level_ai& map)
{
	xr_level_ai copy;
	copy.version = map.version;
	copy.cell_size = map.cell_size;
	copy.height_range = map.height_range;
	copy.box = map.box;
	copy.identifier = map.identifier;
	copy.row_length = map.row_length;
	copy.nodes = map.nodes;
	copy.appended_nodes = map.appended_nodes;
	copy.border_nodes = map.border_nodes;
	return copy;
}

uint32_t ai_row_length(const bbox3f& box, float cell_size)
{
	// A depth of 7 with cells of 0.7 gives floor(10 + 1.501) = 11 rows, one more than the cells
	// because both ends carry nodes.
	const float rows = std::floor((box.max.z - box.min.z) / cell_size + 1.501f);
	// Negated so that NaN, as from a zero depth over a zero cell size, also ends here.
	if (!(rows >= 1.0f))
		return 0;
	// Holding the value before the cast matters, since converting a float beyond the range of
	// uint32_t is undefined.
	return rows >= 4294967295.0f ? UINT32_MAX : uint32_t(rows);
}

void check_ai_output_version(uint32_t version)
{
	if (!is_ai_output_version(version))
		refuse_version(version, "written", k_ai_oldest_output_version);
}

void xr_level_ai::load(xr_reader& r)
{
	version = r.read_u32();
	if (version < k_ai_oldest_version || version > k_ai_newest_version)
		refuse_version(version, "read", k_ai_oldest_version);
	const uint32_t node_count = r.read_u32();
	cell_size = r.read_f32();
	height_range = r.read_f32();
	box = r.read_bbox3f();
	if (version >= k_ai_first_identifier_version) {
		for (uint32_t& word : identifier)
			word = r.read_u32();
	}
	// Done before the early return below, so a map without nodes has a row length that matches its
	// header too.
	update_row_length();
	nodes.clear();
	appended_nodes.clear();
	border_nodes.clear();
	if (version < k_ai_first_node_version)
		return;
	const bool wide = version >= k_ai_wide_node_version;
	const size_t node_bytes = wide ? k_ai_wide_node_bytes : k_ai_node_bytes;
	// Dividing the bytes left avoids a product that could overflow, and testing before the reserve
	// keeps a false count from asking for a huge allocation.
	if (node_count > r.remaining() / node_bytes) {
		log_msg("level.ai: %u nodes of %zu bytes do not fit in the %zu bytes left in the file", node_count,
			node_bytes, r.remaining());
		report_fatal_at(k_assertion_failed, k_nodes_beyond_file);
	}
	// Built node by node rather than filled with defaults and then overwritten.
	nodes.reserve(node_count);
	const xr_record_span stored = read_records(r, node_count, node_bytes);
	for (size_t i = 0; i < stored.size(); ++i)
		load_node(stored[i], nodes.emplace_back(), wide);
}

void xr_level_ai::save(xr_writer& w) const
{
	// Checked before the first write, so a refused version leaves nothing in the writer.
	check_ai_output_version(version);
	const size_t first_appended = nodes.size();
	const size_t count = first_appended + appended_nodes.size();
	check_at(count <= UINT32_MAX, k_too_many_nodes);
	w.write_u32(version);
	w.write_u32(uint32_t(count));
	w.write_f32(cell_size);
	w.write_f32(height_range);
	w.write_bbox3f(box);
	if (version >= k_ai_first_identifier_version) {
		for (uint32_t word : identifier)
			w.write_u32(word);
	}
	const bool wide = version >= k_ai_wide_node_version;
	write_records(w, count, wide ? k_ai_wide_node_bytes : k_ai_node_bytes,
		[this, wide, first_appended](size_t i, uint8_t* out) {
			save_node(out, i < first_appended ? nodes[i] : appended_nodes[i - first_appended], wide);
		});
}

void xr_level_ai::join_appended_nodes()
{
	nodes.insert(nodes.end(), appended_nodes.begin(), appended_nodes.end());
	appended_nodes = {};
}

// The packed position counts along z first: with a row length of 11, position 25 is x cell 2 and z
// cell 3. A stale row length therefore puts nodes in the wrong place.
vec3f xr_level_ai::node_position(const xr_ai_node& node) const
{
	// A map whose box and cell size give no rows cannot place its nodes.
	check_at(row_length != 0, k_no_rows);
	vec3f p;
	p.x = box.min.x + float(node.packed_position / row_length) * cell_size;
	// The step is about 1/65535, so the largest 16-bit height reaches the full height range above
	// the box's floor.
	p.y = box.min.y + float(node.height) * k_ai_height_step * height_range;
	p.z = box.min.z + float(node.packed_position % row_length) * cell_size;
	return p;
}

void xr_level_ai::update_row_length() { row_length = ai_row_length(box, cell_size); }

void xr_level_ai::find_border_nodes()
{
	border_nodes.clear();
	for (size_t i = 0; i < nodes.size(); ++i) {
		if (!nodes[i].has_free_link())
			continue;
		const vec3f p = node_position(nodes[i]);
		// Within the border width of an edge of the box.
		if (near_box_edge(p, box))
			border_nodes.push_back(uint32_t(i));
	}
	log_progress("found %d border nodes", int(border_nodes.size()));
}

// The limit is the size of nodes alone, so a link to an appended node is fatal unless the lists
// were joined first.
void xr_level_ai::check_links(const char* which) const
{
	for (size_t i = 0; i < nodes.size(); ++i) {
		for (unsigned slot = 0; slot < k_ai_link_slots; ++slot) {
			const uint32_t target = nodes[i].link(slot);
			if (target != k_ai_no_link && target >= nodes.size()) {
				log_msg("level.ai: %s node %zu link %u names node %u, beyond the %zu nodes of the map", which, i,
					slot, target, nodes.size());
				report_fatal_at(k_assertion_failed, k_link_beyond_nodes);
			}
		}
	}
}

// Indices come out level by level, and a node that falls in two areas is listed twice.
void xr_level_ai::find_border_nodes(const std::vector<ai_level_area>& levels)
{
	border_nodes.clear();
	for (const ai_level_area& level : levels) {
		// An area reaching past the list is cut short: first 90 and count 20 over 100 nodes visits
		// 90 to 99. One that starts beyond the end visits nothing.
		const size_t end = level.first + level.count < nodes.size() ? level.first + level.count : nodes.size();
		for (size_t i = level.first; i < end; ++i) {
			if (nodes[i].has_free_link() && near_box_edge(node_position(nodes[i]), level.box))
				border_nodes.push_back(uint32_t(i));
		}
	}
	log_progress("found %d border nodes", int(border_nodes.size()));
}
