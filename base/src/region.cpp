// Region geometry: validation, quarter and half turns, flips, convexity.
#include "base_region.h"

#include <algorithm>
#include <cstdio>

#include "base_schedule.h"

namespace {

constexpr int W = REGION_COORD_MAX;

enum class turn { q1, q2, half, none };

// The direction swaps the two quarter turns, which undo each other. An unknown type gives none, so
// the rotating functions leave the values unchanged and still report success.
turn turn_of(int type, int direction)
{
	switch (type) {
	case 0:
		return direction ? turn::q1 : turn::q2;
	case 1:
		return direction ? turn::q2 : turn::q1;
	case 2:
		return turn::half;
	default:
		return turn::none;
	}
}

// Rotates the rectangle (x, y, w, h); points are rectangles of no size.
void rotate(turn t, int &x, int &y, int &w, int &h)
{
	// The new values are worked out from the old ones before any is stored, as each depends on
	// others. For q1, (10, 20, 30, 40) becomes (20, W - 40, 40, 30): the sizes swap, and x + w is
	// mirrored so that x, y stays the corner with the smallest coordinates. Applying q2 to that
	// gives (10, 20, 30, 40) again.
	int nx = x, ny = y, nw = w, nh = h;
	switch (t) {
	case turn::q1:
		nx = y, ny = W - x - w, nw = h, nh = w;
		break;
	case turn::q2:
		nx = W - y - h, ny = x, nw = h, nh = w;
		break;
	case turn::half:
		nx = W - x - w, ny = W - y - h;
		break;
	case turn::none:
		break;
	}
	x = nx, y = ny, w = nw, h = nh;
}

struct box {
	int min_x, min_y, max_x, max_y;
};

box bounds(const uint16_t *xs, const uint16_t *ys, int n)
{
	// No points give an all-zero box, so in check_polygon_sync an empty polygon matches only a
	// region whose four corners are all at 0, 0.
	if (n == 0)
		return {0, 0, 0, 0};
	box b{xs[0], ys[0], xs[0], ys[0]};
	for (int i = 1; i < n; i++) {
		b.min_x = std::min<int>(b.min_x, xs[i]);
		b.max_x = std::max<int>(b.max_x, xs[i]);
		b.min_y = std::min<int>(b.min_y, ys[i]);
		b.max_y = std::max<int>(b.max_y, ys[i]);
	}
	return b;
}

// Code 1 mirrors x, 2 mirrors y, 3 both, and other codes do nothing. Coordinates are expected
// within 0 to W; a larger one would wrap in 16 bits.
void flip(int code, uint16_t &x, uint16_t &y)
{
	if (code == 1 || code == 3)
		x = static_cast<uint16_t>(W - x);
	if (code == 2 || code == 3)
		y = static_cast<uint16_t>(W - y);
}

} // namespace

// Checks the range only: the corners may coincide or their edges cross.
int is_valid_quadrangle(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3)
{
	for (int v : {x0, y0, x1, y1, x2, y2, x3, y3})
		if (!integer_in_range(v, 0, W))
			return 0;
	return 1;
}

int rotate_xy_width_height(int type, int *x, int *y, int *width, int *height, int direction)
{
	if (!x || !y || !width || !height) {
		printf("%s: x or y or width or height is NULL\n", "rotate_xy_width_height");
		return -1;
	}
	rotate(turn_of(type, direction), *x, *y, *width, *height);
	return 0;
}

int rotate_points(int type, int *xs, int *ys, int capacity, int count, int direction)
{
	if (!xs || !ys || capacity <= 0 || count < 1 || count > REGION_MAX_POINTS) {
		printf("%s: x or y is NULL\n", "rotate_points");
		return -1;
	}
	if (capacity < count) {
		printf("%s: the points size is too small!", "rotate_points");
		return -1;
	}
	// The count was checked against REGION_MAX_POINTS above, which keeps these arrays from
	// overflowing.
	int nx[REGION_MAX_POINTS], ny[REGION_MAX_POINTS];
	turn t = turn_of(type, direction);
	for (int i = 0; i < count; i++) {
		int w = 0, h = 0;
		nx[i] = xs[i];
		ny[i] = ys[i];
		rotate(t, nx[i], ny[i], w, h);
	}
	std::copy(nx, nx + count, xs);
	std::copy(ny, ny + count, ys);
	return 0;
}

// Returns 0 when the bounding boxes are equal and -1 otherwise; the shapes inside them are not
// compared. The region arrays must hold four corners, whatever count is.
int check_polygon_sync(uint16_t count, uint16_t *polygon_xs, uint16_t *polygon_ys, uint16_t *region_xs,
		       uint16_t *region_ys)
{
	if (!polygon_xs || !polygon_ys || !region_xs || !region_ys) {
		printf("%s: polygon or region coor is NULL\n", "check_polygon_sync");
		return -1;
	}
	box p = bounds(polygon_xs, polygon_ys, count);
	box r = bounds(region_xs, region_ys, 4);
	return p.min_x == r.min_x && p.min_y == r.min_y && p.max_x == r.max_x && p.max_y == r.max_y ? 0 : -1;
}

int polygon_region_flip_convert(uint16_t count, uint16_t *xs, uint16_t *ys, int first_flip, int second_flip)
{
	if (!xs || !ys) {
		printf("%s:param is null", "polygon_region_flip_convert");
		return -1;
	}
	if (count > REGION_MAX_POINTS) {
		printf("%s:points num[%d] is exceed max", "polygon_region_flip_convert", count);
		return -1;
	}
	// The flips are applied in turn, so the same code twice restores the point, and 1 followed by
	// 2 equals 3.
	for (int i = 0; i < count; i++) {
		flip(first_flip, xs[i], ys[i]);
		flip(second_flip, xs[i], ys[i]);
	}
	return 0;
}

// Takes four corners in order around the outline and returns 0 for a convex shape, -1 otherwise.
// For each corner, the cross product of the vectors to the next two gives the side the outline
// turns to.
int is_convex(int *xs, int *ys)
{
	if (!xs || !ys) {
		printf("%s: polygon coor is NULL\n", "is_convex");
		return -1;
	}
	int pos = 0, neg = 0;
	for (int k = 0; k < 4; k++) {
		int a = (k + 1) % 4, b = (k + 2) % 4;
		// Wrapping 32-bit products, as the coordinates' range never needs more.
		auto diff = [](int p, int q) { return static_cast<uint32_t>(p) - static_cast<uint32_t>(q); };
		uint32_t ax = diff(xs[a], xs[k]), ay = diff(ys[a], ys[k]);
		uint32_t bx = diff(xs[b], xs[k]), by = diff(ys[b], ys[k]);
		auto c = static_cast<int32_t>(ax * by - ay * bx);
		pos += c > 0;
		neg += c < 0;
	}
	// All four turns must go the same way, in either winding. The square (0,0) (10,0) (10,10)
	// (0,10) gives 100 four times. Three neighbouring corners in a line give a 0, which counts for
	// neither side and fails.
	return pos == 4 || neg == 4 ? 0 : -1;
}
