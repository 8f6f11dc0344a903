/*
 * Draws an AI map as an SVG picture seen from above, with a square per node and a line per link.
 * Nodes below the parent count are taken as the parent's and the rest as the child's, and a link
 * between the two groups is a stitch. Path data is first collected in one string per kind while
 * the counts are taken, then written out in layers, followed by a legend that shows those counts.
 * Coordinates stay in map units; only the viewBox scales them to the picture.
 */
#include "inspect/map_svg.h"

#include <algorithm>
#include <cstdio>

#include "inspect/inspect_text.h"
#include "world/xr_level_ai.h"

namespace {

// The parent colours also serve a map drawn without a parent count, where every node falls in the
// parent group.
constexpr const char* k_parent_colour = "#1f5fa8";
constexpr const char* k_child_colour = "#e07b00";
constexpr const char* k_parent_link_colour = "#8fb3dd";
constexpr const char* k_child_link_colour = "#f2c080";
constexpr const char* k_stitch_colour = "#d7191c";
// The picture's width in pixels; the height follows the box.
constexpr double k_picture_width = 1200.0;

// Prints up to three decimals and trims what is not needed: 12.5 gives "12.5", 3 gives "3." and
// then "3", and -0.0001 gives "-0" and then "0". The zeros of 100 survive because trimming stops
// at the point. This relies on '.' as the decimal sign, which the "C" locale set in main provides.
std::string number(double v)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%.3f", v);
	std::string s = text;
	s.erase(s.find_last_not_of('0') + 1);
	if (s.back() == '.')
		s.pop_back();
	return s == "-0" ? "0" : s;
}

// Picture coordinates: x stays, z is flipped so that +z points up.
struct point {
	double x, y;
};

// Flipping z makes the largest z the smallest y, so the top of the picture is the box's max.z.
point to_picture(const vec3f& p) { return {p.x, -double(p.z)}; }

// Tells whether a link has a way back, by trying every slot of the node.
bool links_to(const xr_ai_node& node, uint32_t target)
{
	for (unsigned k = 0; k < k_ai_link_slots; ++k)
		if (node.link(k) == target)
			return true;
	return false;
}

// The square is centred on p and drawn with relative steps: side 2 at (5, 5) gives "M4 4h2v2h-2z".
void add_square(std::string& d, point p, double side)
{
	d += 'M';
	d += number(p.x - side / 2);
	d += ' ';
	d += number(p.y - side / 2);
	d += "h";
	d += number(side);
	d += "v";
	d += number(side);
	d += "h";
	d += number(-side);
	d += "z";
}

void add_line(std::string& d, point a, point b)
{
	d += 'M';
	d += number(a.x);
	d += ' ';
	d += number(a.y);
	d += 'L';
	d += number(b.x);
	d += ' ';
	d += number(b.y);
}

void add_path(std::string& svg, const char* id, const std::string& d, const char* fill, const char* stroke,
	double stroke_width)
{
	// A kind with nothing to draw leaves no element at all, so a reader of the SVG cannot count on
	// every id being there.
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
		svg += number(stroke_width);
		svg += "\" stroke-linecap=\"round\"";
	}
	svg += " d=\"";
	svg += d;
	svg += "\"/>\n";
}

} // namespace

map_svg render_map_svg(const xr_level_ai& ai, const std::string& title, std::optional<uint32_t> parent_nodes)
{
	map_svg result;
	// A box too shallow for one row places no node: nothing to draw but the box.
	const size_t n = ai.row_length ? ai.nodes.size() : 0;
	// Clamped to n so that the child count n - parents cannot wrap below zero. Without a parent
	// count all nodes are parents and the child and stitch strings stay empty.
	const size_t parents = parent_nodes ? std::min<size_t>(*parent_nodes, n) : n;
	// The fallback keeps squares, strokes and the smallest view from having no size.
	const double cell = ai.cell_size > 0 ? ai.cell_size : 1.0;

	std::vector<point> at(n);
	for (size_t i = 0; i < n; ++i)
		at[i] = to_picture(ai.node_position(ai.nodes[i]));

	std::string parent_squares, child_squares, parent_lines, child_lines, stitch_lines;
	// Less than half a cell, so the links between neighbouring squares stay visible.
	const double side = cell * 0.45;
	for (size_t i = 0; i < n; ++i)
		add_square(i < parents ? parent_squares : child_squares, at[i], side);
	// If nodes 3 and 7 link to each other, the line is drawn at i = 3 and skipped at i = 7. If
	// only 7 links to 3, it is drawn at i = 7.
	for (size_t i = 0; i < n; ++i) {
		for (unsigned k = 0; k < k_ai_link_slots; ++k) {
			const uint32_t j = ai.nodes[i].link(k);
			// The range test must come before at[j] and ai.nodes[j] are used.
			if (j == k_ai_no_link || j >= n || j == i)
				continue;
			// An undirected link once: from its lower end, or from this end when the other has no way back.
			if (j < i && links_to(ai.nodes[j], uint32_t(i)))
				continue;
			// With 10 parents, a link between nodes 9 and 10 is a stitch.
			const bool a_parent = i < parents, b_parent = j < parents;
			if (a_parent != b_parent) {
				add_line(stitch_lines, at[i], at[j]);
				++result.counts.stitch_links;
			} else if (a_parent) {
				add_line(parent_lines, at[i], at[j]);
				++result.counts.parent_links;
			} else {
				add_line(child_lines, at[i], at[j]);
				++result.counts.child_links;
			}
		}
	}
	result.counts.parent_nodes = parents;
	result.counts.child_nodes = n - parents;

	// The view: the map's box with a margin, and a band below it for the legend.
	const point top_left = to_picture({ai.box.min.x, 0, ai.box.max.z});
	// At least one cell each way, so a flat box still gives a visible frame and view_w is never
	// zero in the division below.
	const double width = std::max(double(ai.box.max.x) - ai.box.min.x, cell);
	const double depth = std::max(double(ai.box.max.z) - ai.box.min.z, cell);
	// Margin and text scale with the longer side, so they look alike on small and large maps. For
	// a box of 100 by 50 the margin is 4, the font 2.5 and the view 108 by 74.25, which makes the
	// picture 1200 by 825 pixels.
	const double margin = std::max(width, depth) * 0.04;
	const double font = std::max(width, depth) * 0.025;
	const double legend_height = font * 4.5;
	const double view_x = top_left.x - margin, view_y = top_left.y - margin - font * 2;
	const double view_w = width + 2 * margin, view_h = depth + 2 * margin + font * 2 + legend_height;

	std::string& svg = result.text;
	svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
	svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(k_picture_width) + "\" height=\"" +
		number(k_picture_width * view_h / view_w) + "\" viewBox=\"" + number(view_x) + " " + number(view_y) + " " +
		number(view_w) + " " + number(view_h) + "\">\n";
	svg += "<rect x=\"" + number(view_x) + "\" y=\"" + number(view_y) + "\" width=\"" + number(view_w) +
		"\" height=\"" + number(view_h) + "\" fill=\"white\"/>\n";
	svg += "<text x=\"" + number(top_left.x) + "\" y=\"" + number(top_left.y - margin * 0.6) + "\" font-family=\"sans-serif\" font-size=\"" +
		number(font) + "\">" + xml_escape(title) + " (x to the right, z up)</text>\n";
	svg += "<rect id=\"level-box\" x=\"" + number(top_left.x) + "\" y=\"" + number(top_left.y) + "\" width=\"" +
		number(width) + "\" height=\"" + number(depth) + "\" fill=\"none\" stroke=\"#444444\" stroke-width=\"" +
		number(cell * 0.15) + "\" stroke-dasharray=\"" + number(cell) + " " + number(cell * 0.5) + "\"/>\n";
	// Later paths cover earlier ones: links lie under the nodes, and the stitches go last, with a
	// thicker stroke, so that they stand out.
	add_path(svg, parent_nodes ? "parent-links" : "links", parent_lines, "none", k_parent_link_colour, cell * 0.12);
	add_path(svg, "child-links", child_lines, "none", k_child_link_colour, cell * 0.12);
	add_path(svg, parent_nodes ? "parent-nodes" : "nodes", parent_squares, k_parent_colour, "none", 0);
	add_path(svg, "child-nodes", child_squares, k_child_colour, "none", 0);
	add_path(svg, "stitch-links", stitch_lines, "none", k_stitch_colour, cell * 0.3);

	// Legend: a swatch and a label per kind drawn.
	struct entry {
		const char* colour;
		bool square;
		std::string label;
	};
	std::vector<entry> legend;
	const map_svg_counts& c = result.counts;
	if (parent_nodes) {
		legend.push_back({k_parent_colour, true, "parent nodes (" + std::to_string(c.parent_nodes) + ")"});
		legend.push_back({k_child_colour, true, "child nodes (" + std::to_string(c.child_nodes) + ")"});
		legend.push_back({k_parent_link_colour, false, "parent links (" + std::to_string(c.parent_links) + ")"});
		legend.push_back({k_child_link_colour, false, "child links (" + std::to_string(c.child_links) + ")"});
		legend.push_back({k_stitch_colour, false, "stitch links (" + std::to_string(c.stitch_links) + ")"});
	} else {
		// Here the parent counters hold the totals for the whole map.
		legend.push_back({k_parent_colour, true, "nodes (" + std::to_string(c.parent_nodes) + ")"});
		legend.push_back({k_parent_link_colour, false, "links (" + std::to_string(c.parent_links) + ")"});
	}
	legend.push_back({"#444444", false, "AI map box"});
	svg += "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"" + number(font) + "\">\n";
	const double column = (width) / 3.0;
	// The first baseline is one font size below the margin and rows are 1.8 apart. legend_height
	// has room for two rows, that is six entries; a third row would have its baseline at 4.6 font
	// sizes, past the 4.5 reserved.
	const double legend_top = top_left.y + depth + margin + font;
	for (size_t i = 0; i < legend.size(); ++i) {
		// Fills three columns row by row: entry 4 goes to the second column of the second row.
		const double x = top_left.x + column * double(i % 3);
		const double y = legend_top + font * 1.8 * double(i / 3);
		// y is the text baseline, so both kinds of swatch are placed above it to line up with the
		// label.
		if (legend[i].square)
			svg += "<rect x=\"" + number(x) + "\" y=\"" + number(y - font * 0.8) + "\" width=\"" + number(font * 0.8) +
				"\" height=\"" + number(font * 0.8) + "\" fill=\"" + legend[i].colour + "\"/>";
		else
			svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(y - font * 0.4) + "\" x2=\"" + number(x + font * 1.5) +
				"\" y2=\"" + number(y - font * 0.4) + "\" stroke=\"" + legend[i].colour + "\" stroke-width=\"" +
				number(font * 0.25) + "\"/>";
		svg += "<text x=\"" + number(x + font * 2) + "\" y=\"" + number(y) + "\">" + xml_escape(legend[i].label) +
			"</text>\n";
	}
	svg += "</g>\n</svg>\n";
	return result;
}
