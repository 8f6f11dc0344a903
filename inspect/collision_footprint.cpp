/*
 * Finds where the collision faces of two levels lie over the same ground at similar heights, and
 * words the finding. overlap_footprints first intersects the two extents seen from above, then
 * picks a cell size that bounds the work. It rasterises each level into its own ground_grid over
 * that shared rectangle, and shared_with compares the two cell by cell. Both grids must be built
 * from the same extent and cell size, because a cell is matched by its index alone.
 */
#include "inspect/collision_footprint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "inspect/inspect_text.h"
#include "world/xr_cform.h"

namespace {

struct point {
	double x, y, z;
};

struct extent {
	// Starts inverted, so the first point sets every bound. A form with no usable vertex stays
	// inverted and fails the shared extent test later.
	double min_x = INFINITY, max_x = -INFINITY, min_z = INFINITY, max_z = -INFINITY;
};

point moved(const vec3f& p, const vec3f& shift) { return {double(p.x) + shift.x, double(p.y) + shift.y, double(p.z) + shift.z}; }

extent extent_of(const xr_cform& form, const vec3f& shift)
{
	extent e;
	// Walks the faces rather than the vertex list, so vertices no face uses do not widen the
	// extent.
	for (const cform_face& face : form.faces) {
		for (uint32_t v : face.v) {
			if (v >= form.vertices.size())
				continue;
			const point p = moved(form.vertices[v].p, shift);
			e.min_x = std::min(e.min_x, p.x);
			e.max_x = std::max(e.max_x, p.x);
			e.min_z = std::min(e.min_z, p.z);
			e.max_z = std::max(e.max_z, p.z);
		}
	}
	return e;
}

// The height of the triangle's plane over (x, z); det is twice its signed area seen from above.
double height_at(const point& a, const point& b, const point& c, double det, double x, double z)
{
	// u and v are the weights of b and c, so det must not be zero. For a (0,0,0), b (4,2,0), c
	// (0,0,4), det is 16; at x 1, z 1 both weights are 0.25 and the height is 0.5.
	const double u = ((x - a.x) * (c.z - a.z) - (z - a.z) * (c.x - a.x)) / det;
	const double v = ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x)) / det;
	return a.y + u * (b.y - a.y) + v * (c.y - a.y);
}

// The area the form's faces cover seen from above.
double covered_area(const xr_cform& form)
{
	// Overlapping faces each add their area, as each costs its own cell visits. No shift is
	// needed, since moving a form leaves its area unchanged.
	double area = 0;
	for (const cform_face& face : form.faces) {
		if (face.v[0] >= form.vertices.size() || face.v[1] >= form.vertices.size() || face.v[2] >= form.vertices.size())
			continue;
		const vec3f& a = form.vertices[face.v[0]].p;
		const vec3f& b = form.vertices[face.v[1]].p;
		const vec3f& c = form.vertices[face.v[2]].p;
		area += std::fabs((double(b.x) - a.x) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.x) - a.x)) / 2;
	}
	return area;
}

// A grid of square cells over the shared extent; per cell the lowest and highest face of a level.
class ground_grid {
public:
	// first_x_ and first_z_ are cell indices counted from the origin, not coordinates. With cell 4
	// and x from -5 to 9, the first index is -2, the last is 2, and there are 5 columns.
	ground_grid(const extent& shared, double cell)
		: cell_(cell), first_x_(std::floor(shared.min_x / cell)), first_z_(std::floor(shared.min_z / cell)),
		  columns_(size_t(std::floor(shared.max_x / cell) - first_x_) + 1),
		  rows_(size_t(std::floor(shared.max_z / cell) - first_z_) + 1), low_(columns_ * rows_, INFINITY),
		  high_(columns_ * rows_, -INFINITY)
	{
	}

	// Each cell whose centre the triangle lies over takes the triangle's height there.
	void cover(const point& a, const point& b, const point& c)
	{
		const double det = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
		// A wall or a sliver has no ground under it.
		if (!(std::fabs(det) > 1e-9))
			return;
		const double top = std::max({a.z, b.z, c.z}), bottom = std::min({a.z, b.z, c.z});
		// Keeps the rows whose centre lies between bottom and top: with cell 4, bottom 3 and top
		// 11, indices 1 and 2, centred at 6 and 10. The clamping matters because a face may reach
		// beyond the shared extent.
		const double row_from = std::max(0.0, std::ceil(bottom / cell_ - 0.5) - first_z_);
		const double row_to = std::min(double(rows_) - 1, std::floor(top / cell_ - 0.5) - first_z_);
		for (double row = row_from; row <= row_to; ++row) {
			const double z = (row + first_z_ + 0.5) * cell_;
			double left = INFINITY, right = -INFINITY;
			// Finds the triangle's span along the row's centre line from the edges that cross or
			// touch it. An edge lying on the line gives both its ends.
			for (const auto& [p, q] : {std::pair{&a, &b}, std::pair{&b, &c}, std::pair{&c, &a}}) {
				if ((p->z < z) == (q->z < z) && p->z != z && q->z != z)
					continue;
				const double x = p->z == q->z ? p->x : p->x + (z - p->z) * (q->x - p->x) / (q->z - p->z);
				left = std::min(left, p->z == q->z ? std::min(p->x, q->x) : x);
				right = std::max(right, p->z == q->z ? std::max(p->x, q->x) : x);
			}
			const double column_from = std::max(0.0, std::ceil(left / cell_ - 0.5) - first_x_);
			const double column_to = std::min(double(columns_) - 1, std::floor(right / cell_ - 0.5) - first_x_);
			// True when the span falls between two centres or outside the grid. It must come
			// before the casts to size_t below.
			if (column_from > column_to)
				continue;
			const size_t row_start = size_t(row) * columns_;
			double y = height_at(a, b, c, det, (column_from + first_x_ + 0.5) * cell_, z);
			// Height is linear along a row, so one step between neighbouring centres replaces a
			// plane evaluation per cell.
			const double step = height_at(a, b, c, det, (column_from + first_x_ + 1.5) * cell_, z) - y;
			for (size_t at = row_start + size_t(column_from); at <= row_start + size_t(column_to); ++at, y += step) {
				low_[at] = std::min(low_[at], y);
				high_[at] = std::max(high_[at], y);
			}
		}
	}

	void cover(const xr_cform& form, const vec3f& shift)
	{
		for (const cform_face& face : form.faces) {
			if (face.v[0] >= form.vertices.size() || face.v[1] >= form.vertices.size() ||
				face.v[2] >= form.vertices.size())
				continue;
			cover(moved(form.vertices[face.v[0]].p, shift), moved(form.vertices[face.v[1]].p, shift),
				moved(form.vertices[face.v[2]].p, shift));
		}
	}

	// The cells both grids cover with faces within the band of each other.
	std::optional<footprint_overlap> shared_with(const ground_grid& other, double band) const
	{
		footprint_overlap found;
		found.cell = cell_;
		found.where = {{INFINITY, 0, INFINITY}, {-INFINITY, 0, -INFINITY}};
		for (size_t row = 0; row < rows_; ++row) {
			for (size_t column = 0; column < columns_; ++column) {
				const size_t at = row * columns_ + column;
				// An untouched cell still has low at infinity and high at minus infinity, so this
				// test fails for it.
				if (!(high_[at] >= low_[at] && other.high_[at] >= other.low_[at]))
					continue;
				// The gap between the two height ranges, negative when they overlap. Heights 0 to
				// 1 against 2.5 to 4 give 1.5, inside a band of 2; against 3.5 to 4 they give 2.5
				// and the cell is skipped.
				if (std::max(low_[at], other.low_[at]) - std::min(high_[at], other.high_[at]) > band)
					continue;
				++found.cells;
				const double x = (double(column) + first_x_) * cell_, z = (double(row) + first_z_) * cell_;
				found.where.min.x = std::min(found.where.min.x, float(x));
				found.where.min.z = std::min(found.where.min.z, float(z));
				found.where.max.x = std::max(found.where.max.x, float(x + cell_));
				found.where.max.z = std::max(found.where.max.z, float(z + cell_));
			}
		}
		if (found.cells == 0)
			return std::nullopt;
		return found;
	}

private:
	// Members are initialised in this order: the counts need the first indices, and the vectors
	// need the counts.
	double cell_;
	double first_x_, first_z_;
	size_t columns_, rows_;
	std::vector<double> low_, high_;
};

} // namespace

std::optional<footprint_overlap> overlap_footprints(const xr_cform& parent, const xr_cform& child, const vec3f& shift,
	double ground_cell, size_t max_cells)
{
	const extent p = extent_of(parent, {}), c = extent_of(child, shift);
	const extent shared = {std::max(p.min_x, c.min_x), std::min(p.max_x, c.max_x), std::max(p.min_z, c.min_z),
		std::min(p.max_z, c.max_z)};
	// Written as negated comparisons so that a NaN cell size is refused too.
	if (!(shared.min_x <= shared.max_x && shared.min_z <= shared.max_z) || !(ground_cell > 0))
		return std::nullopt;
	double cell = ground_cell;
	// Matches the grid constructor's columns times rows. A shared square from 0 to 1000 with cell
	// 0.7 needs 1429 by 1429 cells; with the default max_cells of 16384, four doublings reach 11.2
	// and 90 by 90.
	auto cells_of = [&](double size) {
		return (std::floor(shared.max_x / size) - std::floor(shared.min_x / size) + 1) *
			(std::floor(shared.max_z / size) - std::floor(shared.min_z / size) + 1);
	};
	// Faces far larger than a cell would each visit many: the cells grow until all faces visit at most
	// the budget in all.
	const double area = covered_area(parent) + covered_area(child);
	while (cells_of(cell) > double(max_cells) || area / (cell * cell) > double(k_footprint_cell_visits))
		cell *= 2;
	ground_grid under_parent(shared, cell), under_child(shared, cell);
	under_parent.cover(parent, {});
	under_child.cover(child, shift);
	return under_parent.shared_with(under_child, k_footprint_height_band);
}

namespace {

// Whole square units where there are many, so that the figure reads without an exponent.
std::string area_text(double area)
{
	if (area < 100)
		return number(area);
	char text[32];
	std::snprintf(text, sizeof(text), "%.0f", area);
	return text;
}

} // namespace

std::string footprint_text(const footprint_overlap& f)
{
	return "the collision faces of both levels lie over the same ground within " + number(k_footprint_height_band) +
		" in height: " + area_text(f.area()) + " square units (" + std::to_string(f.cells) + " cells of " +
		number(f.cell) + " by " + number(f.cell) + ") between x " + number(f.where.min.x) + ", z " +
		number(f.where.min.z) + " and x " + number(f.where.max.x) + ", z " + number(f.where.max.z);
}
