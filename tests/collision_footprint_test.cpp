#include <gtest/gtest.h>

#include <optional>

#include "inspect/collision_footprint.h"
#include "world/xr_cform.h"

namespace {

// A square floor from (x, z) to (x + side, z + side) at height y, as two triangles.
void add_floor(xr_cform& form, float x, float z, float side, float y)
{
	const uint32_t first = uint32_t(form.vertices.size());
	for (auto [dx, dz] : {std::pair{0.0f, 0.0f}, std::pair{side, 0.0f}, std::pair{side, side}, std::pair{0.0f, side}})
		form.vertices.push_back({{x + dx, y, z + dz}});
	form.faces.push_back({{first, first + 1, first + 2}});
	form.faces.push_back({{first, first + 2, first + 3}});
}

// A wall along x from x to x + side, from y up by side: no ground under it.
void add_wall(xr_cform& form, float x, float z, float side, float y)
{
	const uint32_t first = uint32_t(form.vertices.size());
	for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{side, 0.0f}, std::pair{side, side}})
		form.vertices.push_back({{x + dx, y + dy, z}});
	form.faces.push_back({{first, first + 1, first + 2}});
}

TEST(collision_footprint, faces_of_both_levels_over_the_same_cells_within_the_height_band)
{
	xr_cform parent, child;
	add_floor(parent, 0, 0, 10, 0);
	add_floor(child, 0, 0, 10, 0);
	struct overlap_case {
		const char* what;
		vec3f shift;
		// Cells of 1 shared, and their bounds along x and z; 0 for none.
		size_t cells;
		float min_x, min_z, max_x, max_z;
	};
	const overlap_case cases[] = {
		{"half over the parent", {5, 0, 0}, 50, 5, 0, 10, 10},
		{"a corner, raised within the band", {7, 1.5f, 6}, 12, 7, 6, 10, 10},
		{"raised beyond the band", {5, 2.5f, 0}, 0, 0, 0, 0, 0},
		{"side by side", {10, 0, 0}, 0, 0, 0, 0, 0},
		{"far away", {100, 0, 100}, 0, 0, 0, 0, 0},
	};
	for (const overlap_case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::optional<footprint_overlap> found = overlap_footprints(parent, child, c.shift, 1.0);
		if (c.cells == 0) {
			EXPECT_FALSE(found.has_value());
			continue;
		}
		ASSERT_TRUE(found.has_value());
		EXPECT_EQ(found->cells, c.cells);
		EXPECT_EQ(found->cell, 1.0);
		EXPECT_DOUBLE_EQ(found->area(), double(c.cells));
		EXPECT_EQ(found->where.min.x, c.min_x);
		EXPECT_EQ(found->where.min.z, c.min_z);
		EXPECT_EQ(found->where.max.x, c.max_x);
		EXPECT_EQ(found->where.max.z, c.max_z);
	}
}

TEST(collision_footprint, walls_cover_no_ground_and_a_wide_extent_takes_coarser_cells)
{
	xr_cform parent, child;
	add_floor(parent, 0, 0, 64, 0);
	add_wall(child, 0, 32, 64, 0);
	EXPECT_FALSE(overlap_footprints(parent, child, {}, 1.0).has_value());

	// The same floor in both: 65 by 65 cells of 1 over the shared extent are coarsened to 17 by 17 of 4
	// at most 400 cells, and the whole floor is still found.
	add_floor(child, 0, 0, 64, 0.5f);
	const std::optional<footprint_overlap> found = overlap_footprints(parent, child, {}, 1.0, 400);
	ASSERT_TRUE(found.has_value());
	EXPECT_EQ(found->cell, 4.0);
	EXPECT_EQ(found->cells, 16u * 16u);
	EXPECT_DOUBLE_EQ(found->area(), 64.0 * 64.0);
}

} // namespace
