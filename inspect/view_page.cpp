/*
 * Turns a view_scene into one HTML page that carries its own data. render_view_page builds two
 * outputs side by side: a JSON text with the names, counts and layout, and an array_block holding
 * the bulky numbers as base64. The encode helpers append to the array_block and return the JSON
 * that describes what they added, so each array and its description must change together. Both
 * outputs are then spliced into the embedded template at the data marker. Counts and the first
 * overlap are gathered in the view_page on the way, and the checks, written last, use that overlap
 * as a place to jump to.
 */
#include "inspect/view_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "inspect/inspect_text.h"
#include "merge/ai_grid_join.h"
#include "world/xr_cform.h"
#include "world/xr_level_ai.h"

// The page itself, embedded from inspect/view_page.html at build time.
extern const char k_view_page_html[];

namespace {

// The first place this text stands in the template is replaced by the data. A template without it
// gets the data after its last character.
constexpr std::string_view k_data_marker = "<!--view-data-->";
// A link slot's code: none, one of the eight neighbouring cells' first node, or listed apart.
constexpr uint16_t k_link_none = 0;
// The highest value four bits hold, which keeps it apart from the neighbour codes 1 to 8.
constexpr uint16_t k_link_listed = 15;
// World units of ground drawn beyond the AI map's box, at least.
constexpr double k_ground_margin = 20.0;
// Steps in x and z. An entry's index plus one is its link code, so the order is part of the page's
// data format: {0, 1} at index 3 is written as code 4.
constexpr int k_neighbours[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

// Standard base64 with padding: three bytes become four digits, and one or two bytes left over are
// filled up with "=". The two bytes of "Ma" give "TWE=". Empty input gives an empty string.
std::string base64(const void* data, size_t size)
{
	static constexpr char k_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	const auto* p = static_cast<const uint8_t*>(data);
	std::string out;
	out.reserve((size + 2) / 3 * 4);
	size_t i = 0;
	// Written as i + 2 < size because size - 2 would wrap around for sizes below 2.
	for (; i + 2 < size; i += 3) {
		const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
		out += k_digits[v >> 18];
		out += k_digits[v >> 12 & 63];
		out += k_digits[v >> 6 & 63];
		out += k_digits[v & 63];
	}
	if (i < size) {
		const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < size ? uint32_t(p[i + 1]) << 8 : 0);
		out += k_digits[v >> 18];
		out += k_digits[v >> 12 & 63];
		out += i + 1 < size ? k_digits[v >> 6 & 63] : '=';
		out += '=';
	}
	return out;
}

// Typed arrays, each in a script element of its own that the page decodes by id.
class array_block {
public:
	// Writes the values' bytes as they lie in memory, so type has to name the same element width
	// and kind as T. The name becomes part of an element id and goes in unescaped: it must be
	// unique within the page and free of quotes.
	template <class T> void add(const char* name, const char* type, const std::vector<T>& values)
	{
		text_ += "<script type=\"application/octet-stream\" id=\"array-";
		text_ += name;
		text_ += "\" data-type=\"";
		text_ += type;
		text_ += "\">";
		text_ += base64(values.data(), values.size() * sizeof(T));
		text_ += "</script>\n";
	}
	const std::string& text() const { return text_; }

private:
	std::string text_;
};

void push_point(std::vector<float>& out, const vec3f& p)
{
	out.push_back(p.x);
	out.push_back(p.y);
	out.push_back(p.z);
}

std::string box_json(const bbox3f& box)
{
	return "{\"min\": " + point_json(box.min) + ", \"max\": " + point_json(box.max) + "}";
}

// Joins what each returns with commas. The result of each must already be valid JSON, since
// nothing is quoted here.
template <class T, class F> std::string list_json(const std::vector<T>& items, F&& each)
{
	std::string s = "[";
	for (size_t i = 0; i < items.size(); ++i) {
		if (i)
			s += ",";
		s += each(items[i]);
	}
	return s + "]";
}

// Values that take few distinct forms (a map's link words mostly do): the distinct values as
// "<name>-palette", and each value's place in it in 4, 8 or 16 bits as "<name>", two 4-bit places a
// byte, the first in the low half. Returns the bits.
unsigned add_palette_coded(array_block& arrays, const char* name, const std::vector<uint16_t>& values)
{
	// Sorted and without duplicates, so that place can find a value by binary search. Every value
	// looked up comes from the same list, so the search always hits.
	std::vector<uint16_t> palette(values);
	std::sort(palette.begin(), palette.end());
	palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
	// Places count from 0, so 16 distinct values still fit 4 bits and 256 still fit 8. Empty input
	// ends up at 4 bits with two empty arrays.
	const unsigned bits = palette.size() <= 16 ? 4 : palette.size() <= 256 ? 8 : 16;
	auto place = [&](uint16_t v) { return uint16_t(std::lower_bound(palette.begin(), palette.end(), v) - palette.begin()); };
	const std::string palette_name = std::string(name) + "-palette";
	arrays.add(palette_name.c_str(), "u16", palette);
	if (bits == 16) {
		std::vector<uint16_t> places(values.size());
		for (size_t i = 0; i < values.size(); ++i)
			places[i] = place(values[i]);
		arrays.add(name, "u16", places);
	} else {
		// Rounded up for an odd count, whose last byte keeps a zero high half: places 3, 5, 7
		// become the bytes 0x53, 0x07. The zero fill matters because the halves are OR-ed in.
		std::vector<uint8_t> places(bits == 4 ? (values.size() + 1) / 2 : values.size(), 0);
		for (size_t i = 0; i < values.size(); ++i) {
			if (bits == 8)
				places[i] = uint8_t(place(values[i]));
			else
				places[i / 2] |= uint8_t(place(values[i]) << (4 * (i % 2)));
		}
		arrays.add(name, "u8", places);
	}
	return bits;
}

// The AI map: runs of consecutive cells, a height and a link code word per node, links the codes
// cannot say listed as (node, slot, target).
std::string encode_ai(const xr_level_ai& ai, array_block& arrays)
{
	// A row length of 0 counts as a map without nodes, since the positions below are divided by
	// it.
	const size_t n = ai.row_length ? ai.nodes.size() : 0;
	std::vector<uint32_t> runs, listed;
	std::vector<uint16_t> heights(n), links(n);
	uint32_t columns = 0;
	for (size_t i = 0; i < n; ++i) {
		const uint32_t p = ai.nodes[i].packed_position;
		columns = std::max(columns, p / ai.row_length + 1);
		// Runs are pairs of first cell and length, and a node extends the last run only when it
		// lies in the very next cell: cells 5, 6, 7, 9 give 5, 3, 9, 1. A second node in the same
		// cell starts a new run, so node order and stacked nodes survive.
		if (i && runs.size() >= 2 && runs[runs.size() - 2] + runs.back() == p)
			++runs.back();
		else {
			runs.push_back(p);
			runs.push_back(1);
		}
		heights[i] = ai.nodes[i].height;
	}
	// The first node of each cell, as the page finds it: cells up to the last node's, however long a
	// damaged box makes the rows.
	uint32_t last_cell = 0;
	for (size_t i = 0; i < n; ++i)
		last_cell = std::max(last_cell, ai.nodes[i].packed_position);
	// Indexed by cell, with -1 where no node lies.
	std::vector<int32_t> first(n ? size_t(last_cell) + 1 : 0, -1);
	for (size_t i = 0; i < n; ++i) {
		// Nodes are visited in index order, so the lowest index in a cell stays. A link to another
		// node of that cell has no short code and is listed.
		int32_t& cell = first[ai.nodes[i].packed_position];
		if (cell < 0)
			cell = int32_t(i);
	}
	for (size_t i = 0; i < n; ++i) {
		const uint32_t p = ai.nodes[i].packed_position;
		const int64_t x = p / ai.row_length, z = p % ai.row_length;
		uint16_t word = 0;
		// Each slot takes four bits, slot 0 lowest, so the 16-bit word has room for four slots.
		// With rows of 10, a node in cell 23 linked through slot 1 to the first node of cell 24
		// matches step {0, 1}, code 4, and adds 0x40.
		for (unsigned k = 0; k < k_ai_link_slots; ++k) {
			const uint32_t target = ai.nodes[i].link(k);
			uint16_t code = k_link_listed;
			if (target == k_ai_no_link) {
				code = k_link_none;
			} else {
				for (uint16_t d = 0; d < 8; ++d) {
					const int64_t nx = x + k_neighbours[d][0], nz = z + k_neighbours[d][1];
					const uint64_t cell = uint64_t(nx) * ai.row_length + uint64_t(nz);
					// The sign tests come before the lookup because a negative nx makes cell
					// meaningless. The test of nz against the row length stops a step off the end
					// of a column from landing in the next one.
					if (nx >= 0 && nz >= 0 && nz < ai.row_length && cell < first.size() && first[cell] == int64_t(target)) {
						code = uint16_t(d + 1);
						break;
					}
				}
			}
			// Also reached by links to the node itself and by targets beyond the last node, so the
			// page receives the target as stored.
			if (code == k_link_listed) {
				listed.push_back(uint32_t(i));
				listed.push_back(k);
				listed.push_back(target);
			}
			word |= uint16_t(code << (4 * k));
		}
		links[i] = word;
	}
	arrays.add("node-runs", "u32", runs);
	arrays.add("node-heights", "u16", heights);
	const unsigned link_bits = add_palette_coded(arrays, "node-links", links);
	arrays.add("listed-links", "u32", listed);
	return "{\"cell\": " + json_number(ai.cell_size) + ", \"box\": " + box_json(ai.box) + ", \"row_length\": " +
		std::to_string(n ? ai.row_length : 0) + ", \"columns\": " + std::to_string(columns) + ", \"height_factor\": " +
		json_number(double(k_ai_height_step) * ai.height_range) + ", \"nodes\": " + std::to_string(n) +
		", \"cells\": " + std::to_string(first.size()) + ", \"link_bits\": " + std::to_string(link_bits) + "}";
}

std::string encode_ground(const ground_rasters& g, array_block& arrays)
{
	std::string levels = "[";
	for (int i = 0; i < 2; ++i) {
		const ground_raster& r = g.level[i];
		levels += i ? ", " : "";
		// A level without a raster still takes its place as null, so index 0 stays the parent and
		// index 1 the child.
		if (r.heights.empty()) {
			levels += "null";
			continue;
		}
		const std::string name = i ? "ground-child" : "ground-parent";
		arrays.add(name.c_str(), "u8", r.heights);
		// Walls only when the level has any: most cells of most levels have none.
		if (r.has_walls) {
			arrays.add((name + "-wall-low").c_str(), "u8", r.wall_low);
			arrays.add((name + "-wall-high").c_str(), "u8", r.wall_high);
		}
		levels += "{\"x0\": " + std::to_string(r.x0) + ", \"z0\": " + std::to_string(r.z0) + ", \"width\": " +
			std::to_string(r.width) + ", \"depth\": " + std::to_string(r.depth) + ", \"walls\": " +
			(r.has_walls ? "true" : "false") + "}";
	}
	return "{\"origin_x\": " + json_number(g.origin_x) + ", \"origin_z\": " + json_number(g.origin_z) +
		", \"cell\": " + json_number(g.cell) + ", \"min_y\": " + json_number(g.min_y) + ", \"step\": " +
		json_number(g.height_step) + ", \"band\": " + json_number(k_ground_overlap_band) + ", \"band_steps\": " +
		std::to_string(g.band_steps) + ", \"levels\": " + levels + "]}";
}

// JSON inside a script element: no "</" may close it early.
std::string script_safe(std::string json)
{
	// JSON reads "\/" as a plain "/", so the parsed text is unchanged. The search resumes at the
	// slash of the replacement, which cannot begin another match.
	for (size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at + 2))
		json.replace(at, 2, "<\\/");
	return json;
}

// The first "<word> <number>" of the detail with one of the words.
std::optional<std::pair<std::string, size_t>> first_record(const std::string& detail)
{
	// The order of the words does not decide: the match that stands earliest in the detail wins,
	// so "object 12 near node 40" gives object 12.
	static constexpr const char* k_words[] = {"node", "face", "visual", "object", "entry"};
	std::optional<std::pair<std::string, size_t>> found;
	size_t found_at = std::string::npos;
	for (const char* word : k_words) {
		const std::string key = std::string(word) + " ";
		for (size_t at = detail.find(key); at != std::string::npos; at = detail.find(key, at + 1)) {
			// A word counts only when no letter precedes it and a digit follows its single space:
			// "subface 3" and "node count 3" are both passed over.
			const bool starts_word = at == 0 || !std::isalpha(static_cast<unsigned char>(detail[at - 1]));
			const size_t digits = at + key.size();
			if (!starts_word || digits >= detail.size() || !std::isdigit(static_cast<unsigned char>(detail[digits])))
				continue;
			if (at < found_at) {
				found_at = at;
				found = std::pair{std::string(word), size_t(std::strtoull(detail.c_str() + digits, nullptr, 10))};
			}
			// Later matches of the same word stand further right and cannot win.
			break;
		}
	}
	return found;
}

// The ground is drawn where the AI maps lie and a margin around them: the collision far from any
// node is seldom what a join is about, and its cells would crowd out the ones near the seam.
std::optional<bbox3f> ground_area(const view_scene& scene)
{
	if (!scene.ai || !scene.ai->row_length || scene.ai->nodes.empty())
		return std::nullopt;
	bbox3f box = scene.ai->box;
	// The margin grows with the shorter side: a map of 300 by 500 units gets 20 + 30 = 50 on each
	// side. Heights are left alone, as the raster is limited in x and z only.
	const double margin = k_ground_margin + 0.1 * std::min(box.max.x - box.min.x, box.max.z - box.min.z);
	box.min.x = float(box.min.x - margin);
	box.min.z = float(box.min.z - margin);
	box.max.x = float(box.max.x + margin);
	box.max.z = float(box.max.z + margin);
	return box;
}

// A world's links between nodes of two levels, each undirected link once, as the page counts them.
size_t links_between_levels(const xr_level_ai& ai, const std::vector<view_level>& levels)
{
	// Needs the levels in ascending order of first_node. With first nodes 0, 100 and 250, node 100
	// belongs to level 1 and node 249 does too.
	auto level_of = [&](uint32_t node) {
		size_t l = 0;
		while (l + 1 < levels.size() && node >= levels[l + 1].first_node)
			++l;
		return l;
	};
	size_t links = 0;
	const uint32_t n = uint32_t(ai.nodes.size());
	for (uint32_t i = 0; i < n; ++i) {
		for (unsigned k = 0; k < k_ai_link_slots; ++k) {
			const uint32_t j = ai.nodes[i].link(k);
			// A link stored at both ends is counted from the lower node, and skipped at the higher
			// one because the lower links back. A one-way link is counted from the end that has
			// it. Targets out of range and links to the node itself are left out.
			if (j == k_ai_no_link || j >= n || j == i || (j < i && links_to(ai.nodes[j], i)))
				continue;
			links += level_of(i) != level_of(j);
		}
	}
	return links;
}

} // namespace

// Finds the place of the record a check's detail names. For level 1 the number counts within the
// child and is moved past the parent's records; a negative level means numbers of the whole scene.
// Returns nothing when no record is named or its index is out of range.
std::optional<vec3f> check_location(const view_scene& scene, const std::string& detail, int level)
{
	const auto record = first_record(detail);
	if (!record)
		return std::nullopt;
	const auto& [word, number] = *record;
	const bool child = level == 1;
	if (word == "node" || word == "entry") {
		// Child node 5 behind 1000 parent nodes is node 1005 of the scene's map. An "entry" is
		// looked up as a node as well.
		const size_t index = number + (child ? scene.parent_nodes : 0);
		if (scene.ai && scene.ai->row_length && index < scene.ai->nodes.size())
			return scene.ai->node_position(scene.ai->nodes[index]);
	} else if (word == "face") {
		for (int i = 0; i < 2; ++i) {
			const view_ground_input& g = scene.ground[i];
			// With a level given, the number counts from that level's first face: face 7 with
			// first_face 400 is face 407 of the form. Without one it is an index into the form,
			// and the first input whose range holds it is taken.
			const size_t index = level < 0 ? number : number + g.first_face;
			if ((level >= 0 && level != i) || !g.form || index < g.first_face || index >= g.end_face ||
				index >= g.form->faces.size())
				continue;
			vec3f sum{0, 0, 0};
			for (uint32_t v : g.form->faces[index].v)
				if (v < g.form->vertices.size())
					sum += g.form->vertices[v].p;
			return vec3f{sum.x / 3, sum.y / 3, sum.z / 3} + g.shift;
		}
	} else if (word == "visual") {
		const size_t index = number + (child ? scene.child_visuals_from : 0);
		if (index < scene.visuals.size()) {
			const bbox3f& b = scene.visuals[index];
			return vec3f{(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
		}
	} else if (word == "object") {
		const size_t index = number + (child ? scene.child_objects_from : 0);
		if (index < scene.objects.size())
			return scene.objects[index].at;
	}
	return std::nullopt;
}

// Fills the JSON and the arrays section by section. The ground has to come before the checks,
// which fall back on page.first_overlap.
view_page render_view_page(const view_scene& scene)
{
	view_page page;
	array_block arrays;
	std::string meta = "{\"title\": " + json_string(scene.title) + ", \"two_levels\": " +
		(scene.two_levels ? "true" : "false") + ", \"parent_nodes\": " + std::to_string(scene.parent_nodes) +
		", \"stitch_distance\": " + json_number(k_ai_stitch_distance);
	meta += ", \"levels\": " + list_json(scene.levels, [](const view_level& l) {
		return "{\"name\": " + json_string(l.name) + ", \"first_node\": " + std::to_string(l.first_node) + "}";
	});
	meta += ", \"ai\": " + (scene.ai ? encode_ai(*scene.ai, arrays) : std::string("null"));
	// The same condition as in encode_ai, so the reported count agrees with the nodes written.
	page.counts.nodes = scene.ai && scene.ai->row_length ? scene.ai->nodes.size() : 0;

	// The map's cell size is the lower limit for the raster's. Without a map there is no such
	// limit and no area to clip to.
	const ground_rasters ground = rasterize_ground(scene.ground, scene.ai ? scene.ai->cell_size : 0.0, ground_area(scene));
	meta += ", \"ground\": " + encode_ground(ground, arrays);
	page.counts.overlap_cells = ground.overlap_cells;
	if (ground.has_overlap)
		page.first_overlap = ground.first_overlap;

	std::vector<uint32_t> seam;
	for (const seam_pair& p : scene.seam) {
		seam.push_back(p.parent_node);
		seam.push_back(p.child_node);
		// State in the low byte, reason from bit 8 up: state 1 with reason 2 is stored as 0x201.
		seam.push_back(uint32_t(p.state) | uint32_t(p.reason) << 8);
		page.counts.stitch_links += p.state != seam_state::not_linked;
	}
	arrays.add("seam", "u32", seam);
	// A scene with a list of levels counts the links in its map instead, replacing the sum over
	// the seam pairs.
	if (scene.ai && !scene.levels.empty())
		page.counts.stitch_links = links_between_levels(*scene.ai, scene.levels);

	std::vector<float> visuals;
	for (const bbox3f& b : scene.visuals) {
		push_point(visuals, b.min);
		push_point(visuals, b.max);
	}
	arrays.add("visuals", "f32", visuals);

	// Objects by class: the classes once, each object naming its class by index.
	std::vector<std::string> classes;
	std::vector<float> object_at;
	std::string objects = "[";
	for (size_t i = 0; i < scene.objects.size(); ++i) {
		const view_object& o = scene.objects[i];
		auto found = std::find(classes.begin(), classes.end(), o.kind);
		// Classes are numbered in order of first appearance. The result of insert is kept because
		// growing the vector invalidates the old iterator.
		if (found == classes.end())
			found = classes.insert(classes.end(), o.kind);
		objects += (i ? ",[" : "[") + json_string(o.name) + "," + std::to_string(found - classes.begin()) + "]";
		push_point(object_at, o.at);
	}
	objects += "]";
	arrays.add("object-at", "f32", object_at);
	page.counts.objects = scene.objects.size();
	meta += ", \"classes\": " + list_json(classes, [](const std::string& c) { return json_string(c); });
	meta += ", \"objects\": " + objects;

	std::vector<float> light_at, sound_at, way_points;
	for (const vec3f& p : scene.lights)
		push_point(light_at, p);
	for (const view_object& s : scene.sounds)
		push_point(sound_at, s.at);
	arrays.add("light-at", "f32", light_at);
	arrays.add("sound-at", "f32", sound_at);
	meta += ", \"sounds\": " +
		list_json(scene.sounds, [](const view_object& s) { return "[" + json_string(s.name) + "," + json_string(s.kind) + "]"; });
	std::string ways = "[";
	// Counted in points, not floats: after a way of 3 points the next has first 3, and its
	// coordinates begin at float 9.
	size_t first_point = 0;
	for (size_t i = 0; i < scene.ways.size(); ++i) {
		const view_way& w = scene.ways[i];
		for (const vec3f& p : w.points)
			push_point(way_points, p);
		ways += (i ? ",{" : "{") + std::string("\"name\": ") + json_string(w.name) + ", \"first\": " +
			std::to_string(first_point) + ", \"points\": " + std::to_string(w.points.size()) + ", \"links\": " +
			list_json(w.links, [](const std::pair<uint16_t, uint16_t>& l) {
				// Large enough for the longest pair, "[65535,65535]", which takes 14 bytes with
				// its terminator.
				char text[16];
				std::snprintf(text, sizeof(text), "[%u,%u]", unsigned(l.first), unsigned(l.second));
				return std::string(text);
			}) +
			"}";
		first_point += w.points.size();
	}
	arrays.add("way-points", "f32", way_points);
	meta += ", \"ways\": " + ways + "]";
	meta += ", \"boxes\": " + list_json(scene.boxes, [](const view_box& b) {
		return "{\"label\": " + json_string(b.label) + ", \"box\": " + box_json(b.box) + "}";
	});
	meta += ", \"summary\": " + list_json(scene.summary, [](const std::string& s) { return json_string(s); });
	// A check without a record to point at goes where its subject lies: overlaps to the first
	// overlapping cell, the stitching to the seam.
	meta += ", \"checks\": " + list_json(scene.checks, [&](const view_check& c) {
		// The record named in the detail comes first, as the most exact place. The searches for
		// "overlap" and "stitch" run only while no place is found, and a check that matches none
		// of them gets null.
		std::optional<vec3f> at = check_location(scene, c.detail, c.level);
		if (!at && c.detail.find("overlap") != std::string::npos)
			at = page.first_overlap;
		if (!at && c.detail.find("stitch") != std::string::npos && !scene.seam.empty())
			at = scene.seam.front().parent_at;
		return "{\"name\": " + json_string(c.name) + ", \"status\": " + json_string(c.status) + ", \"detail\": " +
			json_string(c.detail) + ", \"at\": " + (at ? point_json(*at) : std::string("null")) + "}";
	});
	meta += "}";

	// Only the JSON needs script_safe: the arrays' contents are base64, which has no "<".
	const std::string data = "<script type=\"application/json\" id=\"view-meta\">" + script_safe(meta) + "</script>\n" +
		arrays.text();
	const std::string_view html = k_view_page_html;
	const size_t marker = html.find(k_data_marker);
	page.html.reserve(html.size() + data.size());
	page.html.append(html.substr(0, marker));
	page.html += data;
	// Without this test, npos plus the marker's length would wrap to a small offset and append
	// most of the template a second time.
	if (marker != std::string_view::npos)
		page.html.append(html.substr(marker + k_data_marker.size()));
	return page;
}

// Megabytes are decimal, of the finished page: 2,340,000 bytes read "2.3 MB". Call it after
// render_view_page has filled both the html and the counts.
std::string view_written_text(const std::string& file, const view_page& page)
{
	char size[32];
	std::snprintf(size, sizeof(size), "%.1f MB", double(page.html.size()) / 1e6);
	const view_page_counts& c = page.counts;
	return "view written to " + file + " (" + size + "): " + std::to_string(c.nodes) + " nodes, " +
		std::to_string(c.stitch_links) + " stitch links, " + std::to_string(c.objects) + " objects, " +
		std::to_string(c.overlap_cells) + " overlap cells\n";
}
