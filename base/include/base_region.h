/*
 * Region geometry of libbase, in normalised image coordinates: 0 to 10000
 * across the image in each direction, origin at the top left, y downwards.
 * Point lists are parallel x and y arrays of at most 16 points.
 *
 * Rotation types: with direction flag 0, type 0 turns a quarter clockwise
 * on the image, type 1 a quarter the other way, type 2 half a turn; a
 * non-zero flag swaps the two quarter turns. Flip codes: 1 mirrors x, 2
 * mirrors y, 3 both, anything else nothing.
 */
#ifndef BASE_REGION_H
#define BASE_REGION_H

#include <stdint.h>
#include "base_export.h"

BASE_BEGIN_DECLS

#define REGION_COORD_MAX 10000
#define REGION_MAX_POINTS 16

BASE_API int is_valid_quadrangle(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);
BASE_API int rotate_xy_width_height(int type, int *x, int *y, int *width, int *height, int direction);
BASE_API int rotate_points(int type, int *xs, int *ys, int capacity, int count, int direction);
BASE_API int check_polygon_sync(uint16_t count, uint16_t *polygon_xs, uint16_t *polygon_ys,
				uint16_t *region_xs, uint16_t *region_ys);
BASE_API int polygon_region_flip_convert(uint16_t count, uint16_t *xs, uint16_t *ys, int first_flip,
					 int second_flip);
BASE_API int is_convex(int *xs, int *ys);

BASE_END_DECLS

#endif
