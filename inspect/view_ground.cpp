#include "inspect/view_ground.h"

#include <algorithm>
#include <cmath>

#include "world/xr_cform.h"

namespace {

struct flat_bounds {
	double min_x = INFINITY, min_z = INFINITY, max_x = -INFINITY, max_z = -INFINITY, min_y = INFINITY,
		   max_y = -INFINITY;
	void add(const vec3f& p)
	{
		if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
			return;
		min_x = std::min(min_x, double(p.x));
		max_x = std::max(max_x, double(p.x));
		min_y = std::min(min_y, double(p.y));
		max_y = std::max(max_y, double(p.y));
		min_z = std::min(min_z, double(p.z));
		max_z = std::max(max_z, double(p.z));
	}
	bool empty() const { return !(min_x <= max_x); }
	double area() const { return empty() ? 0.0 : (max_x - min_x) * (max_z - min_z); }
};

vec3f corner(const view_ground_input& in, const cform_face& face, unsigned k)
{
	const uint32_t v = face.v[k];
	if (v >= in.form->vertices.size())
		return {NAN, NAN, NAN};
	return in.form->vertices[v].p + in.shift;
}

flat_bounds bounds_of(const view_ground_input& in)
{
	flat_bounds b;
	if (!in.form)
		return b;
	for (size_t f = in.first_face; f < in.end_face && f < in.form->faces.size(); ++f)
		for (unsigned k = 0; k < 3; ++k)
			b.add(corner(in, in.form->faces[f], k));
	return b;
}

uint8_t quantized(const ground_rasters& g, double y)
{
	const double q = std::floor((y - g.min_y) / g.height_step + 0.5) + 1.0;
	return uint8_t(std::clamp(q, 1.0, double(k_ground_top_value)));
}

// The cells of the raster a face's outline from above spans, clipped to it: x from, x to, z from, z to.
struct cell_span {
	int64_t x_lo, x_hi, z_lo, z_hi;
	double cells() const { return x_hi < x_lo || z_hi < z_lo ? 0.0 : double(x_hi - x_lo + 1) * double(z_hi - z_lo + 1); }
};

cell_span span_of(const ground_raster& r, const ground_rasters& g, const vec3f (&p)[3])
{
	auto cell_of = [&](double v, double origin) {
		return int64_t(std::clamp(std::floor((v - origin) / g.cell), -1e15, 1e15));
	};
	return {std::max<int64_t>(cell_of(std::min({p[0].x, p[1].x, p[2].x}), g.origin_x), r.x0),
		std::min<int64_t>(cell_of(std::max({p[0].x, p[1].x, p[2].x}), g.origin_x), int64_t(r.x0) + r.width - 1),
		std::max<int64_t>(cell_of(std::min({p[0].z, p[1].z, p[2].z}), g.origin_z), r.z0),
		std::min<int64_t>(cell_of(std::max({p[0].z, p[1].z, p[2].z}), g.origin_z), int64_t(r.z0) + r.depth - 1)};
}

// Every cell centre inside the face's outline from above takes the face's height there, when higher.
void draw_face(ground_raster& r, const ground_rasters& g, const vec3f (&p)[3])
{
	const double ax = p[0].x, az = p[0].z, bx = p[1].x, bz = p[1].z, cx = p[2].x, cz = p[2].z;
	const double area = (bx - ax) * (cz - az) - (cx - ax) * (bz - az);
	// A wall seen from above covers no cell centre.
	if (!(std::abs(area) > 1e-12) || !std::isfinite(area))
		return;
	const cell_span span = span_of(r, g, p);
	for (int64_t x = span.x_lo; x <= span.x_hi; ++x) {
		const double px = g.origin_x + (double(x) + 0.5) * g.cell;
		// The weights are linear in z along the column: the centres inside form one run.
		const double w1_0 = ((px - ax) * (cz - az) - (cx - ax) * (0 - az)) / area, w1_dz = -(cx - ax) / area;
		const double w2_0 = ((bx - ax) * (0 - az) - (px - ax) * (bz - az)) / area, w2_dz = (bx - ax) / area;
		double lo = -INFINITY, hi = INFINITY;
		auto keep_positive = [&](double w0, double dz) {
			if (dz > 0)
				lo = std::max(lo, -w0 / dz);
			else if (dz < 0)
				hi = std::min(hi, -w0 / dz);
			else if (w0 < 0)
				hi = -INFINITY;
		};
		keep_positive(w1_0, w1_dz);
		keep_positive(w2_0, w2_dz);
		keep_positive(1.0 - w1_0 - w2_0, -w1_dz - w2_dz);
		if (!(lo <= hi))
			continue;
		const int64_t z_lo = std::max<int64_t>(span.z_lo, int64_t(std::ceil(std::max((lo - g.origin_z) / g.cell - 0.5, -1e15))));
		const int64_t z_hi = std::min<int64_t>(span.z_hi, int64_t(std::floor(std::min((hi - g.origin_z) / g.cell - 0.5, 1e15))));
		uint8_t* column = r.heights.data() + size_t(x - r.x0) * r.depth;
		for (int64_t z = z_lo; z <= z_hi; ++z) {
			const double pz = g.origin_z + (double(z) + 0.5) * g.cell;
			const double w1 = w1_0 + w1_dz * pz, w2 = w2_0 + w2_dz * pz;
			const double y = (1.0 - w1 - w2) * p[0].y + w1 * p[1].y + w2 * p[2].y;
			uint8_t& cell = column[z - r.z0];
			cell = std::max(cell, quantized(g, y));
		}
	}
}

bool is_wall(const vec3f (&p)[3])
{
	const double ux = p[1].x - p[0].x, uy = p[1].y - p[0].y, uz = p[1].z - p[0].z;
	const double vx = p[2].x - p[0].x, vy = p[2].y - p[0].y, vz = p[2].z - p[0].z;
	const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
	const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
	return length > 0 && std::abs(ny) < k_wall_slope * length;
}

// The cells a wall's outline from above passes through, sampled along its three edges at half a
// cell, take its lowest and highest height.
void draw_wall(ground_raster& r, const ground_rasters& g, const vec3f (&p)[3])
{
	const uint8_t low = quantized(g, std::min({p[0].y, p[1].y, p[2].y}));
	const uint8_t high = quantized(g, std::max({p[0].y, p[1].y, p[2].y}));
	const cell_span span = span_of(r, g, p);
	for (int k = 0; k < 3; ++k) {
		const vec3f& a = p[k];
		const vec3f& b = p[(k + 1) % 3];
		const double steps = std::ceil(std::hypot(double(b.x) - a.x, double(b.z) - a.z) / (g.cell / 2));
		// Never more samples than cells the face spans, whatever its edge's length.
		const double samples = std::min(steps, 2 * (span.cells() + 1));
		for (double i = 0; i <= samples; ++i) {
			const double t = samples > 0 ? i / samples : 0;
			const int64_t x = int64_t(std::floor((a.x + t * (double(b.x) - a.x) - g.origin_x) / g.cell));
			const int64_t z = int64_t(std::floor((a.z + t * (double(b.z) - a.z) - g.origin_z) / g.cell));
			if (x < span.x_lo || x > span.x_hi || z < span.z_lo || z > span.z_hi)
				continue;
			const size_t cell = size_t(x - r.x0) * r.depth + size_t(z - r.z0);
			r.wall_low[cell] = r.wall_low[cell] ? std::min(r.wall_low[cell], low) : low;
			r.wall_high[cell] = std::max(r.wall_high[cell], high);
			r.has_walls = true;
		}
	}
}

// Whether ground at height q stands within the band of the span low..high of a wall (none when 0).
bool within_wall(uint8_t q, uint8_t low, uint8_t high, uint32_t band)
{
	return q && low && uint32_t(q) + band >= low && q <= uint32_t(high) + band;
}

} // namespace

ground_rasters rasterize_ground(const view_ground_input (&levels)[2], double min_cell, const std::optional<bbox3f>& area)
{
	ground_rasters g;
	flat_bounds b[2] = {bounds_of(levels[0]), bounds_of(levels[1])};
	flat_bounds all;
	for (flat_bounds& one : b) {
		if (area) {
			one.min_x = std::max(one.min_x, double(area->min.x));
			one.max_x = std::min(one.max_x, double(area->max.x));
			one.min_z = std::max(one.min_z, double(area->min.z));
			one.max_z = std::min(one.max_z, double(area->max.z));
		}
		if (one.empty() || !(one.min_z <= one.max_z))
			continue;
		all.add({float(one.min_x), float(one.min_y), float(one.min_z)});
		all.add({float(one.max_x), float(one.max_y), float(one.max_z)});
	}
	if (all.empty())
		return g;
	g.origin_x = all.min_x;
	g.origin_z = all.min_z;
	g.min_y = all.min_y;
	g.height_step = std::max((all.max_y - all.min_y) / (k_ground_top_value - 1), 1e-6);
	g.band_steps = uint32_t(std::floor(k_ground_overlap_band / g.height_step));
	auto lay_out = [&]() {
		for (int i = 0; i < 2; ++i) {
			ground_raster& r = g.level[i];
			r = {};
			if (b[i].empty() || !(b[i].min_z <= b[i].max_z))
				continue;
			r.x0 = int32_t(std::floor((b[i].min_x - g.origin_x) / g.cell));
			r.z0 = int32_t(std::floor((b[i].min_z - g.origin_z) / g.cell));
			// Cells up to the one holding the far edge, the edge itself not starting one of its own.
			r.width = uint32_t(std::max<int64_t>(1, int64_t(std::ceil((b[i].max_x - g.origin_x) / g.cell)) - r.x0));
			r.depth = uint32_t(std::max<int64_t>(1, int64_t(std::ceil((b[i].max_z - g.origin_z) / g.cell)) - r.z0));
		}
	};
	auto faces = [&](int i, auto&& visit) {
		const view_ground_input& in = levels[i];
		if (!in.form)
			return;
		for (size_t f = in.first_face; f < in.end_face && f < in.form->faces.size(); ++f) {
			const cform_face& face = in.form->faces[f];
			const vec3f p[3] = {corner(in, face, 0), corner(in, face, 1), corner(in, face, 2)};
			visit(p);
		}
	};
	g.cell = std::max({min_cell, std::sqrt((b[0].area() + b[1].area()) / k_ground_raster_cells), 1e-3});
	lay_out();
	// Cells the faces span at this size: large faces over many cells coarsen the raster.
	double visits = 0;
	for (int i = 0; i < 2; ++i)
		faces(i, [&](const vec3f (&p)[3]) { visits += span_of(g.level[i], g, p).cells(); });
	if (visits > k_ground_raster_visits) {
		g.cell *= std::sqrt(visits / k_ground_raster_visits);
		lay_out();
	}
	for (int i = 0; i < 2; ++i) {
		ground_raster& r = g.level[i];
		const size_t cells = size_t(r.width) * r.depth;
		r.heights.assign(cells, 0);
		r.wall_low.assign(cells, 0);
		r.wall_high.assign(cells, 0);
		faces(i, [&](const vec3f (&p)[3]) {
			if (is_wall(p))
				draw_wall(r, g, p);
			else
				draw_face(r, g, p);
		});
	}
	// Overlap: cells of the parent's raster where the child's ground stands within the band of the
	// parent's, or either level's ground within the band of a wall of the other.
	const ground_raster &parent = g.level[0], &child = g.level[1];
	for (uint32_t x = 0; x < parent.width; ++x) {
		for (uint32_t z = 0; z < parent.depth; ++z) {
			const size_t cell = size_t(x) * parent.depth + z;
			const int64_t wx = int64_t(parent.x0) + x, wz = int64_t(parent.z0) + z;
			const uint8_t h_parent = parent.heights[cell], h_child = child.at(child.heights, wx, wz);
			const bool grounds = h_parent && h_child && uint32_t(std::abs(int(h_parent) - int(h_child))) <= g.band_steps;
			if (!grounds && !within_wall(h_parent, child.at(child.wall_low, wx, wz), child.at(child.wall_high, wx, wz), g.band_steps) &&
				!within_wall(h_child, parent.wall_low[cell], parent.wall_high[cell], g.band_steps))
				continue;
			if (!g.has_overlap) {
				g.has_overlap = true;
				g.first_overlap = {float(g.origin_x + (double(wx) + 0.5) * g.cell),
					float(g.min_y + ((h_parent ? h_parent : h_child) - 1) * g.height_step), float(g.origin_z + (double(wz) + 0.5) * g.cell)};
			}
			++g.overlap_cells;
		}
	}
	return g;
}
