/*
 * Distortion-coordinate mapping (dist_corr module): where a point of the
 * geometric-distortion-corrected output image comes from in the distorted
 * input image, by the radial correction table the image pipeline's GDC
 * engine is programmed with.
 *
 * gdc_lut[k] is the radial scale factor (x 65536, minus 1) at the squared
 * radius k/64 of the reference, whose squared radius rx^2 + ry^2 is that of
 * a box 1.2 times the larger centre-to-edge distance on each axis. A point
 * moves along its radius from the centre by the interpolated factor times
 * fov_ratio / 1024, rounded to the nearest pixel (halves away from the
 * centre's lower side, i.e. floor(c +- d + 0.5)). Points beyond the table
 * take its last entry. A frame of zero size has no radius to scale by:
 * its points are written back unchanged.
 *
 * Integer arithmetic only; no state.
 */
#ifndef ISP_DIST_CORR_H
#define ISP_DIST_CORR_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define GDC_LUT_NUM 65

typedef struct gdc_point {
	int32_t x;
	int32_t y;
} gdc_point;

/* center_x, center_y in thousandths of width and height; fov_ratio in
 * 1/1024. pt_num of 0 or below writes nothing. */
ISPALG_API void get_gdc_distorted_coord_of_input_image(const uint32_t gdc_lut[GDC_LUT_NUM], int32_t width,
						       int32_t height, int32_t center_x, int32_t center_y,
						       int32_t fov_ratio, int32_t pt_num, const gdc_point *in,
						       gdc_point *out);
ISPALG_API const char *isp_lib_get_dist_corr_ver(void);

ISPALG_END_DECLS

#endif
