// Region geometry tables.
#include <climits>

#include <gtest/gtest.h>

#include <array>

#include "base_region.h"

namespace {

// Checks geometry helpers on fixed numbers, mostly through tables that pair an input with the
// result expected. Rotations and flips work on a grid from 0 to 10000 on both axes, so a mirrored
// coordinate is 10000 minus itself. They rewrite their arguments in place, which is why the table
// loops build the input anew for each row. Calls with bad pointers or counts are judged by the
// return value and by the exact text caught from standard output.
TEST(Region, RectangleRotation)
{
	// Type 0 without the flag: the new x is 10000 - 2000 - 4000 = 4000, the old x 1000 becomes y,
	// and the sides swap to 4000 by 3000. The flag exchanges types 0 and 1 and leaves the half
	// turn, type 2, as it is; types 3 and -1 change nothing.
	struct row {
		int type, flag;
		std::array<int, 4> want;
	} rows[] = {
		{0, 0, {4000, 1000, 4000, 3000}}, {0, 1, {2000, 6000, 4000, 3000}}, {1, 0, {2000, 6000, 4000, 3000}},
		{1, 1, {4000, 1000, 4000, 3000}}, {2, 0, {6000, 4000, 3000, 4000}}, {2, 1, {6000, 4000, 3000, 4000}},
		{3, 0, {1000, 2000, 3000, 4000}}, {-1, 0, {1000, 2000, 3000, 4000}},
	};
	for (const row &r : rows) {
		int x = 1000, y = 2000, w = 3000, h = 4000;
		EXPECT_EQ(rotate_xy_width_height(r.type, &x, &y, &w, &h, r.flag), 0);
		EXPECT_EQ((std::array<int, 4>{x, y, w, h}), r.want) << r.type << " " << r.flag;
	}
	int x = 0;
	testing::internal::CaptureStdout();
	EXPECT_EQ(rotate_xy_width_height(0, &x, &x, &x, nullptr, 0), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotate_xy_width_height: x or y or width or height is NULL\n");
}

TEST(Region, PointRotation)
{
	int xs[4] = {0, 10000, 2500, 100}, ys[4] = {0, 300, 7000, 9999};
	const int x0[4] = {0, 10000, 2500, 100}, y0[4] = {0, 300, 7000, 9999};
	ASSERT_EQ(rotate_points(0, xs, ys, 4, 4, 0), 0);
	EXPECT_EQ(xs[1], 10000 - 300);
	EXPECT_EQ(ys[1], 10000);
	// With the call above these make four quarter turns, a full circle, so every point must be
	// back exactly where it began.
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(rotate_points(0, xs, ys, 4, 4, 0), 0);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(xs[i], x0[i]);
		EXPECT_EQ(ys[i], y0[i]);
	}
	ASSERT_EQ(rotate_points(1, xs, ys, 4, 4, 0), 0); // Q1: (x, y) -> (y, W - x)
	EXPECT_EQ(xs[2], 7000);
	EXPECT_EQ(ys[2], 7500);
	// The quarter turn left point 0 at (0, 10000); a half turn takes it to (10000, 0).
	ASSERT_EQ(rotate_points(2, xs, ys, 4, 1, 0), 0);
	EXPECT_EQ(xs[0], 10000);
	EXPECT_EQ(ys[0], 0);

	// A count of 17 or 0 gives the same message as a null pointer; room for 3 with 4 points gives
	// the other, which ends without a newline.
	int big[17] = {};
	testing::internal::CaptureStdout();
	EXPECT_EQ(rotate_points(0, big, big, 17, 17, 0), -1);
	EXPECT_EQ(rotate_points(0, big, big, 3, 4, 0), -1);
	EXPECT_EQ(rotate_points(0, big, big, 0, 0, 0), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "rotate_points: x or y is NULL\nrotate_points: the points size is too small!"
		  "rotate_points: x or y is NULL\n");
}

TEST(Region, PolygonAgainstRegion)
{
	uint16_t rx[4] = {100, 900, 900, 100}, ry[4] = {200, 200, 800, 800};
	// All three corners lie on the region's border, which counts as inside; x = 950 is then past
	// the right edge at 900.
	uint16_t px[3] = {100, 900, 500}, py[3] = {800, 800, 200};
	EXPECT_EQ(check_polygon_sync(3, px, py, rx, ry), 0);
	px[2] = 950;
	EXPECT_EQ(check_polygon_sync(3, px, py, rx, ry), -1);
	uint16_t zero[4] = {};
	EXPECT_EQ(check_polygon_sync(0, px, py, zero, zero), 0);
	testing::internal::CaptureStdout();
	EXPECT_EQ(check_polygon_sync(3, nullptr, py, rx, ry), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "check_polygon_sync: polygon or region coor is NULL\n");
}

TEST(Region, Flips)
{
	// In all rows but the last, bit 0 mirrors x, bit 1 mirrors y, and a bit set in both a and b
	// cancels: 1 with 2 gives (9900, 9800), 3 with 3 gives the point back. 4 with 7 leaves the
	// point alone.
	struct row {
		int a, b;
		uint16_t x, y;
	} rows[] = {{1, 1, 100, 200}, {3, 0, 9900, 9800}, {1, 0, 9900, 200}, {2, 0, 100, 9800},
		    {0, 2, 100, 9800}, {1, 2, 9900, 9800}, {3, 3, 100, 200}, {4, 7, 100, 200}};
	for (const row &r : rows) {
		uint16_t xs[2] = {100, 0}, ys[2] = {200, 10000};
		EXPECT_EQ(polygon_region_flip_convert(2, xs, ys, r.a, r.b), 0);
		EXPECT_EQ(xs[0], r.x) << r.a << r.b;
		EXPECT_EQ(ys[0], r.y) << r.a << r.b;
	}
	uint16_t xs[17] = {}, ys[17] = {};
	testing::internal::CaptureStdout();
	EXPECT_EQ(polygon_region_flip_convert(17, xs, ys, 1, 0), -1);
	EXPECT_EQ(polygon_region_flip_convert(1, nullptr, ys, 1, 0), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "polygon_region_flip_convert:points num[17] is exceed maxpolygon_region_flip_convert:param is null");
}

TEST(Region, ConvexityAndValidity)
{
	// In the last row INT_MAX - INT_MIN is 2^32 - 1, which wraps to -1. The sides become (-1, 0),
	// (0, -1), (1, 0), (0, 1), whose cross products are all 1, so the square still turns one way.
	struct row {
		std::array<int, 4> xs, ys;
		int want;
	} rows[] = {
		{{0, 100, 100, 0}, {0, 0, 100, 100}, 0},     // square, one winding
		{{0, 0, 100, 100}, {0, 100, 100, 0}, 0},     // the other
		{{0, 50, 100, 50}, {0, 0, 0, 100}, -1},      // three collinear points
		{{0, 50, 100, 50}, {0, 30, 0, 100}, -1},     // arrow head
		{{0, 100, 0, 100}, {0, 0, 100, 100}, -1},    // bow tie
		// Corners at the ends of int: the differences wrap in 32 bits
		// (as the products do) instead of overflowing.
		{{INT_MIN, INT_MAX, INT_MAX, INT_MIN}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0},
	};
	for (row &r : rows)
		EXPECT_EQ(is_convex(r.xs.data(), r.ys.data()), r.want);
	testing::internal::CaptureStdout();
	EXPECT_EQ(is_convex(nullptr, nullptr), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "is_convex: polygon coor is NULL\n");
	EXPECT_EQ(is_valid_quadrangle(0, 0, 10000, 0, 10000, 10000, 0, 10000), 1);
	// One step past either end of the grid, 10001 here and -1 below, makes the shape invalid.
	EXPECT_EQ(is_valid_quadrangle(0, 0, 10001, 0, 10000, 10000, 0, 10000), 0);
	EXPECT_EQ(is_valid_quadrangle(0, 0, 1, 0, 1, 1, 0, -1), 0);
}

} // namespace
