#include "inspect/map_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "inspect/inspect_text.h"
#include "world/xr_level_ai.h"

namespace {

constexpr const char* k_parent_colour = "#1f5fa8";
constexpr const char* k_child_colour = "#e07b00";
constexpr const char* k_parent_link_colour = "#8fb3dd";
constexpr const char* k_child_link_colour = "#f2c080";
constexpr const char* k_stitch_colour = "#d7191c";
constexpr const char* k_box_colour = "#444444";
constexpr const char* k_seam_colours[] = {"#1a9850", "#c51b7d", "#111111"};
constexpr const char* k_seam_labels[] = {"seam pairs linked both ways", "seam pairs linked one way",
	"seam pairs not linked"};

// The map's largest size on the picture, in pixels; the other side follows the box.
constexpr double k_map_width = 1200.0;
constexpr double k_map_height = 1600.0;
// Room around the map for the title, the tick labels and the legend, in pixels.
constexpr double k_min_picture_width = 760.0;
constexpr double k_left = 90.0, k_right = 30.0, k_top = 44.0, k_below_map = 44.0;
constexpr double k_font = 14.0;
constexpr double k_line = 22.0;
// Ticks and the scale bar at least this far apart or long, in pixels.
constexpr double k_tick_spacing = 80.0;
constexpr double k_scale_bar = 150.0;
// Below this many pixels a cell, nodes are drawn in blocks of at least k_block_pixels.
constexpr double k_detail_cell_pixels = 8.0;
constexpr double k_block_pixels = 2.0;
// At most this many nodes are drawn one by one.
constexpr size_t k_detailed_nodes = 40'000;
// Links of one level are drawn on overview maps within this many cells of a seam node.
constexpr uint32_t k_seam_band_cells = 3;
// Bytes a kind of line may take before every second, third... one is left out; blocks grow
// instead when the nodes' paths would pass theirs.
constexpr size_t k_line_bytes = 1'000'000;
constexpr size_t k_node_bytes = 1'500'000;

// Three decimals at most, trailing zeros dropped: world units on the map.
std::string coordinate(double v)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%.3f", v);
	std::string s = text;
	s.erase(s.find_last_not_of('0') + 1);
	if (s.back() == '.')
		s.pop_back();
	return s == "-0" ? "0" : s;
}

// Picture coordinates of the map group: x stays, z is flipped so that +z points up.
struct point {
	double x, y;
};

// Flipping z makes the largest z the smallest y, so the top of the picture is the box's max.z.
point to_picture(const vec3f& p) { return {p.x, -double(p.z)}; }

void add_rect(std::string& d, double x, double y, double w, double h)
{
	d += 'M';
	d += coordinate(x);
	d += ' ';
	d += coordinate(y);
	d += "h";
	d += coordinate(w);
	d += "v";
	d += coordinate(h);
	d += "h";
	d += coordinate(-w);
	d += "z";
}

void add_line(std::string& d, point a, point b)
{
	d += 'M';
	d += coordinate(a.x);
	d += ' ';
	d += coordinate(a.y);
	d += 'L';
	d += coordinate(b.x);
	d += ' ';
	d += coordinate(b.y);
}

void add_path(std::string& svg, const char* id, const std::string& d, const char* fill, const char* stroke,
	double stroke_width)
{
	if (d.empty())
		return;
	svg += "<path id=\"";
	svg += id;
	svg += "\" fill=\"";
	svg += fill;
	svg += "\" stroke=\"";
	svg += stroke;
	svg += "\"";
	if (stroke_width > 0) {
		svg += " stroke-width=\"";
		svg += coordinate(stroke_width);
		svg += "\" stroke-linecap=\"round\"";
	}
	svg += " d=\"";
	svg += d;
	svg += "\"/>\n";
}

// A round step of 1, 2 or 5 times a power of ten, at least at_least.
double nice_step(double at_least)
{
	double power = std::pow(10.0, std::floor(std::log10(at_least)));
	for (;;) {
		for (double m : {1.0, 2.0, 5.0})
			if (m * power >= at_least)
				return m * power;
		power *= 10;
	}
}

// Lines of one kind, every stride-th drawn when all of them would pass the byte budget.
struct line_set {
	std::vector<std::pair<point, point>> lines;

	// The path, and the stride it was drawn with.
	std::pair<std::string, size_t> path() const
	{
		constexpr size_t k_bytes_per_line = 32;
		const size_t stride = std::max<size_t>(1, lines.size() * k_bytes_per_line / k_line_bytes + 1);
		std::string d;
		for (size_t i = 0; i < lines.size(); i += stride)
			add_line(d, lines[i].first, lines[i].second);
		return {d, stride};
	}
};

// Which nodes lie within the band around the seam: the ends of stitch links and seam pairs.
class seam_band {
public:
	explicit seam_band(uint32_t row_length) : row_length_(row_length) {}
	void add(uint32_t packed)
	{
		const uint64_t bx = packed / row_length_ / k_seam_band_cells, bz = packed % row_length_ / k_seam_band_cells;
		for (uint64_t dx = 0; dx < 3; ++dx)
			for (uint64_t dz = 0; dz < 3; ++dz)
				blocks_.insert((bx + dx) << 32 | (bz + dz));
	}
	bool holds(uint32_t packed) const
	{
		const uint64_t bx = packed / row_length_ / k_seam_band_cells + 1, bz = packed % row_length_ / k_seam_band_cells + 1;
		return blocks_.count(bx << 32 | bz) != 0;
	}

private:
	uint32_t row_length_;
	std::unordered_set<uint64_t> blocks_;
};

// The nodes of [first, last) as runs of occupied square blocks of block cells along z, one
// rectangle per run.
std::string block_runs(const xr_level_ai& ai, size_t first, size_t last, uint32_t block)
{
	if (first >= last)
		return {};
	uint32_t low_x = UINT32_MAX, top_x = 0, low_z = UINT32_MAX, top_z = 0;
	for (size_t i = first; i < last; ++i) {
		const uint32_t x = ai.nodes[i].packed_position / ai.row_length, z = ai.nodes[i].packed_position % ai.row_length;
		low_x = std::min(low_x, x);
		top_x = std::max(top_x, x);
		low_z = std::min(low_z, z);
		top_z = std::max(top_z, z);
	}
	const size_t columns = top_x / block + 1, rows = (ai.row_length - 1) / block + 1;
	std::vector<uint8_t> occupied(columns * rows, 0);
	for (size_t i = first; i < last; ++i) {
		const uint32_t p = ai.nodes[i].packed_position;
		occupied[(p / ai.row_length / block) * rows + p % ai.row_length / block] = 1;
	}
	// Blocks are cut at the level's outermost nodes, so that two levels side by side meet where their
	// nodes do rather than a block further on.
	const double cell = ai.cell_size;
	auto edge = [&](float min, double cells) { return double(min) + (cells - 0.5) * cell; };
	const double clip_x0 = edge(ai.box.min.x, low_x), clip_x1 = edge(ai.box.min.x, double(top_x) + 1);
	const double clip_z0 = edge(ai.box.min.z, low_z), clip_z1 = edge(ai.box.min.z, double(top_z) + 1);
	std::string d;
	for (size_t bx = 0; bx < columns; ++bx) {
		for (size_t bz = 0; bz < rows;) {
			if (!occupied[bx * rows + bz]) {
				++bz;
				continue;
			}
			size_t end = bz;
			while (end < rows && occupied[bx * rows + end])
				++end;
			const double x0 = std::max(edge(ai.box.min.x, double(bx * block)), clip_x0);
			const double x1 = std::min(edge(ai.box.min.x, double((bx + 1) * block)), clip_x1);
			const double z0 = std::max(edge(ai.box.min.z, double(bz * block)), clip_z0);
			const double z1 = std::min(edge(ai.box.min.z, double(end * block)), clip_z1);
			add_rect(d, x0, -z1, x1 - x0, z1 - z0);
			bz = end;
		}
	}
	return d;
}

struct legend_entry {
	const char* colour;
	bool square;
	std::string label;
};

} // namespace

map_svg render_map_svg(const xr_level_ai& ai, const std::string& title, std::optional<uint32_t> parent_nodes,
	const std::vector<seam_pair>& seam)
{
	map_svg result;
	// A box too shallow for one row places no node: nothing to draw but the box.
	const size_t n = ai.row_length ? ai.nodes.size() : 0;
	const size_t parents = parent_nodes ? std::min<size_t>(*parent_nodes, n) : n;
	const double cell = ai.cell_size > 0 ? ai.cell_size : 1.0;

	// The map's scale: pixels per world unit.
	const point top_left = to_picture({ai.box.min.x, 0, ai.box.max.z});
	const double width = std::max(double(ai.box.max.x) - ai.box.min.x, cell);
	const double depth = std::max(double(ai.box.max.z) - ai.box.min.z, cell);
	const double scale = std::min(k_map_width / width, k_map_height / depth);
	// Nodes stacked in a few cells would not be fewer for the cells being large.
	const bool detailed = cell * scale >= k_detail_cell_pixels && n <= k_detailed_nodes;
	if (!detailed)
		result.block_cells = uint32_t(std::ceil(k_block_pixels / (cell * scale)));
	// Line widths in world units, never thinner than a pixel.
	const double pixel = 1.0 / scale;
	const double link_width = std::max(cell * 0.12, pixel * 0.6), stitch_width = std::max(cell * 0.3, pixel * 1.5);
	const double seam_width = std::max(cell * 0.22, pixel * 2.5);

	std::vector<point> at(n);
	for (size_t i = 0; i < n; ++i)
		at[i] = to_picture(ai.node_position(ai.nodes[i]));

	seam_band band(ai.row_length ? ai.row_length : 1);
	line_set parent_lines, child_lines, stitch_lines;
	std::vector<std::pair<uint32_t, uint32_t>> level_links;
	for (size_t i = 0; i < n; ++i) {
		for (unsigned k = 0; k < k_ai_link_slots; ++k) {
			const uint32_t j = ai.nodes[i].link(k);
			if (j == k_ai_no_link || j >= n || j == i)
				continue;
			// An undirected link once: from its lower end, or from this end when the other has no way back.
			if (j < i && links_to(ai.nodes[j], uint32_t(i)))
				continue;
			const bool a_parent = i < parents, b_parent = j < parents;
			if (a_parent != b_parent) {
				stitch_lines.lines.push_back({at[i], at[j]});
				band.add(ai.nodes[i].packed_position);
				band.add(ai.nodes[j].packed_position);
				++result.counts.stitch_links;
			} else {
				level_links.push_back({uint32_t(i), j});
				++(a_parent ? result.counts.parent_links : result.counts.child_links);
			}
		}
	}
	result.counts.parent_nodes = parents;
	result.counts.child_nodes = n - parents;
	for (const seam_pair& pair : seam) {
		if (pair.parent_node < n && pair.child_node < n) {
			band.add(ai.nodes[pair.parent_node].packed_position);
			band.add(ai.nodes[pair.child_node].packed_position);
		}
	}
	for (const auto& [i, j] : level_links) {
		if (detailed || (band.holds(ai.nodes[i].packed_position) && band.holds(ai.nodes[j].packed_position)))
			(i < parents ? parent_lines : child_lines).lines.push_back({at[i], at[j]});
	}

	std::string parent_squares, child_squares;
	if (detailed) {
		const double side = cell * 0.45;
		for (size_t i = 0; i < n; ++i)
			add_rect(i < parents ? parent_squares : child_squares, at[i].x - side / 2, at[i].y - side / 2, side, side);
	} else {
		for (;;) {
			parent_squares = block_runs(ai, 0, parents, *result.block_cells);
			child_squares = block_runs(ai, parents, n, *result.block_cells);
			if (parent_squares.size() + child_squares.size() <= k_node_bytes)
				break;
			*result.block_cells *= 2;
		}
	}
	line_set seam_lines[3];
	for (const seam_pair& pair : seam)
		seam_lines[size_t(pair.state)].lines.push_back({to_picture(pair.parent_at), to_picture(pair.child_at)});

	// The picture: title, the map, its ticks, then the scale bar and the legend, each in its own band.
	const double map_w = width * scale, map_h = depth * scale;
	const double picture_w = std::max(k_left + map_w + k_right, k_min_picture_width);
	std::vector<legend_entry> legend;
	const map_svg_counts& c = result.counts;
	if (parent_nodes) {
		legend.push_back({k_parent_colour, true, "parent nodes (" + std::to_string(c.parent_nodes) + ")"});
		legend.push_back({k_child_colour, true, "child nodes (" + std::to_string(c.child_nodes) + ")"});
		legend.push_back({k_parent_link_colour, false, "parent links (" + std::to_string(c.parent_links) + ")"});
		legend.push_back({k_child_link_colour, false, "child links (" + std::to_string(c.child_links) + ")"});
		legend.push_back({k_stitch_colour, false, "stitch links (" + std::to_string(c.stitch_links) + ")"});
	} else {
		legend.push_back({k_parent_colour, true, "nodes (" + std::to_string(c.parent_nodes) + ")"});
		legend.push_back({k_parent_link_colour, false, "links (" + std::to_string(c.parent_links) + ")"});
	}
	for (size_t s = 0; s < 3; ++s)
		if (!seam_lines[s].lines.empty())
			legend.push_back({k_seam_colours[s], false,
				std::string(k_seam_labels[s]) + " (" + std::to_string(seam_lines[s].lines.size()) + ")"});
	legend.push_back({k_box_colour, false, "AI map box"});
	std::vector<std::string> notes;
	if (!detailed) {
		notes.push_back("nodes drawn in blocks of " + std::to_string(*result.block_cells) + " by " +
			std::to_string(*result.block_cells) + " cells");
		notes.push_back("links of one level drawn only within " + std::to_string(k_seam_band_cells) +
			" cells of the seam");
	}
	// The map's paths, lines under nodes under stitch links under seam pairs, the pairs not linked on
	// top, where a long seam's pairs fall on the same pixels; a kind of line thinned to its budget says
	// so in the legend.
	std::vector<std::string> line_paths;
	auto draw_lines = [&](const char* id, const line_set& lines, const char* colour, double stroke) {
		const auto [d, stride] = lines.path();
		add_path(line_paths.emplace_back(), id, d, "none", colour, stroke);
		if (stride > 1)
			notes.push_back(std::string(id) + ": one line in " + std::to_string(stride) + " drawn");
	};
	draw_lines(parent_nodes ? "parent-links" : "links", parent_lines, k_parent_link_colour, link_width);
	draw_lines("child-links", child_lines, k_child_link_colour, link_width);
	add_path(line_paths.emplace_back(), parent_nodes ? "parent-nodes" : "nodes", parent_squares, k_parent_colour,
		"none", 0);
	add_path(line_paths.emplace_back(), "child-nodes", child_squares, k_child_colour, "none", 0);
	draw_lines("stitch-links", stitch_lines, k_stitch_colour, stitch_width);
	const char* seam_ids[] = {"seam-both-ways", "seam-one-way", "seam-not-linked"};
	for (size_t s = 0; s < 3; ++s)
		draw_lines(seam_ids[s], seam_lines[s], k_seam_colours[s], seam_width);

	const double legend_top = k_top + map_h + k_below_map + k_line * 2;
	const double picture_h = legend_top + k_line * double(legend.size() + notes.size()) + k_line;

	std::string& svg = result.text;
	svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
	svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(picture_w) + "\" height=\"" +
		coordinate(picture_h) + "\" viewBox=\"0 0 " + coordinate(picture_w) + " " + coordinate(picture_h) +
		"\" font-family=\"sans-serif\" font-size=\"" + coordinate(k_font) + "\">\n";
	svg += "<rect width=\"" + coordinate(picture_w) + "\" height=\"" + coordinate(picture_h) + "\" fill=\"white\"/>\n";
	svg += "<text x=\"" + coordinate(k_left) + "\" y=\"" + coordinate(k_top - k_font) + "\" font-size=\"" +
		coordinate(k_font * 1.2) + "\">" + xml_escape(title) + " (x to the right, z up)</text>\n";

	// World units inside the group: x to the right, -z down the picture.
	svg += "<g id=\"map\" transform=\"matrix(" + coordinate(scale) + " 0 0 " + coordinate(scale) + " " +
		coordinate(k_left - top_left.x * scale) + " " + coordinate(k_top - top_left.y * scale) + ")\">\n";
	svg += "<rect id=\"level-box\" x=\"" + coordinate(top_left.x) + "\" y=\"" + coordinate(top_left.y) + "\" width=\"" +
		coordinate(width) + "\" height=\"" + coordinate(depth) + "\" fill=\"none\" stroke=\"" + k_box_colour +
		"\" stroke-width=\"" + coordinate(std::max(cell * 0.15, pixel)) + "\" stroke-dasharray=\"" +
		coordinate(std::max(cell, pixel * 6)) + " " + coordinate(std::max(cell * 0.5, pixel * 3)) + "\"/>\n";
	for (const std::string& path : line_paths)
		svg += path;
	svg += "</g>\n";

	// Ticks along the bottom (x) and the left (z) edge, labelled in world units.
	const double step = nice_step(k_tick_spacing / scale);
	const double map_bottom = k_top + map_h;
	std::string ticks, x_labels, z_labels;
	for (double x = std::ceil(ai.box.min.x / step) * step; x <= double(ai.box.min.x) + width + 1e-9; x += step) {
		const double px = k_left + (x - ai.box.min.x) * scale;
		add_line(ticks, {px, map_bottom}, {px, map_bottom + 6});
		x_labels += "<text x=\"" + coordinate(px) + "\" y=\"" + coordinate(map_bottom + 8 + k_font) + "\">" + coordinate(x) +
			"</text>";
	}
	for (double z = std::ceil(ai.box.min.z / step) * step; z <= double(ai.box.min.z) + depth + 1e-9; z += step) {
		const double py = k_top + (double(ai.box.min.z) + depth - z) * scale;
		add_line(ticks, {k_left - 6, py}, {k_left, py});
		z_labels += "<text x=\"" + coordinate(k_left - 9) + "\" y=\"" + coordinate(py + k_font * 0.35) + "\">" + coordinate(z) +
			"</text>";
	}
	add_path(svg, "ticks", ticks, "none", k_box_colour, 1);
	svg += "<g id=\"x-ticks\" text-anchor=\"middle\">" + x_labels + "</g>\n";
	svg += "<g id=\"z-ticks\" text-anchor=\"end\">" + z_labels + "</g>\n";

	// The scale bar, then one legend line per kind drawn and per note.
	const double bar = nice_step(k_scale_bar / scale);
	const double bar_y = map_bottom + k_below_map;
	svg += "<g id=\"scale-bar\"><path fill=\"none\" stroke=\"black\" stroke-width=\"2\" d=\"M" + coordinate(k_left) + " " +
		coordinate(bar_y - 5) + "v5h" + coordinate(bar * scale) + "v-5\"/><text x=\"" + coordinate(k_left + bar * scale + 10) +
		"\" y=\"" + coordinate(bar_y + k_font * 0.3) + "\">" + coordinate(bar) + " world units (cell " + coordinate(cell) +
		")</text></g>\n";
	svg += "<g id=\"legend\">\n";
	for (size_t i = 0; i < legend.size(); ++i) {
		const double x = k_left, y = legend_top + k_line * double(i);
		if (legend[i].square)
			svg += "<rect x=\"" + coordinate(x) + "\" y=\"" + coordinate(y - 11) + "\" width=\"11\" height=\"11\" fill=\"" +
				legend[i].colour + "\"/>";
		else
			svg += "<line x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(y - 5) + "\" x2=\"" + coordinate(x + 22) + "\" y2=\"" +
				coordinate(y - 5) + "\" stroke=\"" + legend[i].colour + "\" stroke-width=\"3\"/>";
		svg += "<text x=\"" + coordinate(x + 32) + "\" y=\"" + coordinate(y) + "\">" + xml_escape(legend[i].label) + "</text>\n";
	}
	for (size_t i = 0; i < notes.size(); ++i)
		svg += "<text x=\"" + coordinate(k_left) + "\" y=\"" + coordinate(legend_top + k_line * double(legend.size() + i)) +
			"\">" + xml_escape(notes[i]) + "</text>\n";
	svg += "</g>\n</svg>\n";
	return result;
}
