/* Image toolkit of libnnrun: resize, crop, copy and padding, box expansion,
 * affine warp with face correction, lens undistortion and quarter-turn
 * rotation. The tasks use it to bring camera frames and crops to a
 * network's input; every function is exported for outside callers too.
 * Nothing here keeps state; every function is reentrant.
 *
 * Images are NNRUN_IMG records (nnrun.h): NV12 unless a function says
 * four-byte pixels, the interleaved U,V plane starting at line offset times
 * the height rounded up to even, with height / 2 rows of width / 2 pairs.
 * Kernel widths count pixels of the plane's own kind (bytes, U,V pairs or
 * four-byte pixels); line offsets count bytes. Results are 0 for success and
 * -1 for failure unless a function says otherwise.
 *
 * Boxes and regions are four floats x1, y1, x2, y2 given as fractions of an
 * image's width and height. */
#ifndef NNRUN_IMG_H
#define NNRUN_IMG_H

#include <stdint.h>

#include "nnrun.h"
#include "nnrun_export.h"

NNRUN_BEGIN_DECLS

/* Size of an image whose data pointer travels apart from it. */
typedef struct NNRUN_IMG_SIZE {
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
} NNRUN_IMG_SIZE;

/* Rotation codes. A half turn is known to the size helpers only. */
enum {
	NNRUN_ROTATE_CW = 0,	/* (x, y) goes to (height - 1 - y, x) */
	NNRUN_ROTATE_CCW = 1,	/* (x, y) goes to (y, width - 1 - x) */
	NNRUN_ROTATE_HALF = 2,
	NNRUN_ROTATE_NONE = 3,
};

/* Resize modes of img_resize and image_crop_and_resize. */
enum {
	NNRUN_RESIZE_BILINEAR = 0,
	NNRUN_RESIZE_NEAREST = 1,
};

/* ---- resize ---------------------------------------------------------- */

/* Bilinear resize of a plane of one-, two- or four-byte pixels, each byte
 * filtered on its own in 11-bit fixed point. -1 when the work block cannot
 * be allocated or a source size is not positive while the destination has
 * pixels; a one-pixel-wide or -high source is stretched. */
NNRUN_API int resize_bilinear_c1(const uint8_t *src, int32_t src_width, int32_t src_height,
				 int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
				 int32_t dst_height, int32_t dst_line_offset);
NNRUN_API int resize_bilinear_c2(const uint8_t *src, int32_t src_width, int32_t src_height,
				 int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
				 int32_t dst_height, int32_t dst_line_offset);
NNRUN_API int resize_bilinear_c4(const uint8_t *src, int32_t src_width, int32_t src_height,
				 int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
				 int32_t dst_height, int32_t dst_line_offset);

/* Nearest-neighbour resize: destination pixel (x, y) takes source pixel
 * (x * src_width / dst_width, y * src_height / dst_height). x_table holds
 * dst_width entries and receives the source columns. -1 when the source is
 * empty and the destination is not. */
NNRUN_API int resize_nn_c1(const uint8_t *src, uint32_t src_width, uint32_t src_height,
			   uint32_t src_line_offset, uint8_t *dst, uint32_t dst_width,
			   uint32_t dst_height, uint32_t dst_line_offset, uint32_t *x_table);
NNRUN_API int resize_nn_c2(const uint8_t *src, uint32_t src_width, uint32_t src_height,
			   uint32_t src_line_offset, uint8_t *dst, uint32_t dst_width,
			   uint32_t dst_height, uint32_t dst_line_offset, uint32_t *x_table);
NNRUN_API int resize_nn_c4(const uint8_t *src, uint32_t src_width, uint32_t src_height,
			   uint32_t src_line_offset, uint8_t *dst, uint32_t dst_width,
			   uint32_t dst_height, uint32_t dst_line_offset, uint32_t *x_table);

/* Whole images; equal sizes copy. The NV12 nearest one checks nothing. */
NNRUN_API int img_resize_bl_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst);
NNRUN_API int img_resize_bl_rgba(const NNRUN_IMG *src, const NNRUN_IMG *dst);
NNRUN_API int img_resize_nn_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst);
NNRUN_API int img_resize_nn_rgba_nnrun(const NNRUN_IMG *src, const NNRUN_IMG *dst);

/* NV12 to a destination of at most 512 x 512 pixels. */
#define NNRUN_RESIZE_MAX 512
NNRUN_API int img_resize_bl(const NNRUN_IMG *src, const NNRUN_IMG *dst);
NNRUN_API int img_resize_nn(const NNRUN_IMG *src, const NNRUN_IMG *dst);
NNRUN_API int img_resize(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t mode);
NNRUN_API int nnrun_img_resize_bl(const uint8_t *src, const NNRUN_IMG_SIZE *src_size, uint8_t *dst,
				  const NNRUN_IMG_SIZE *dst_size);
NNRUN_API int nnrun_img_resize_nn(const uint8_t *src, const NNRUN_IMG_SIZE *src_size, uint8_t *dst,
				  const NNRUN_IMG_SIZE *dst_size);

/* ---- boxes ----------------------------------------------------------- */

/* Each edge moved out by the box's size times the factor, then clamped to
 * 0..1. */
NNRUN_API void bbox_expand(const float *box, float *out, float h_factor, float v_factor);
/* Expanded by the ratios, at least min_width x min_height and of the aspect
 * ratio (width / height) when those are above 0; a box crossing an edge is
 * shifted back inside with its size kept. */
NNRUN_API void bbox_expand_auto_pad(const float *box, float *out, float h_ratio, float v_ratio,
				    float min_width, float min_height, float aspect);
NNRUN_API void nnrun_bbox_expand_auto_pad(const float *box, float *out, float h_ratio, float v_ratio);
/* Scaled about its centre, never beyond the image's size, and moved inside. */
NNRUN_API void fas_bbox_expand(const float *box, float *out, float scale);

/* ---- crop, copy, padding --------------------------------------------- */

/* Cuts dst's size out of src at (roi x1, roi y1). Both images are packed:
 * rows of the width rounded up to even, the U,V plane after the height
 * rounded up to even rows; the line offsets are not read. */
NNRUN_API int crop_image(const NNRUN_IMG *src, const NNRUN_IMG *dst, const float *roi);
NNRUN_API int nnrun_crop_img(const uint8_t *src, const NNRUN_IMG_SIZE *src_size, uint8_t **dst,
			     NNRUN_IMG_SIZE *dst_size, const float *roi);

/* Scales the region roi of an NV12 image into the whole destination. */
NNRUN_API int image_crop_and_resize_bl_yuv420p(const NNRUN_IMG *src, const float *roi,
					       const NNRUN_IMG *dst);
NNRUN_API int image_crop_and_resize_bl(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst);
NNRUN_API int image_crop_and_resize_nn_yuv420p(const NNRUN_IMG *src, const float *roi,
					       const NNRUN_IMG *dst);
NNRUN_API int image_crop_and_resize_nn(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst);
NNRUN_API int image_crop_and_resize(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst,
				    uint32_t mode);

/* Copies between images of one size, each with its own line offset. */
NNRUN_API int image_copy_yuv420p(const NNRUN_IMG *src, const NNRUN_IMG *dst);
NNRUN_API int image_copy(const NNRUN_IMG *src, const NNRUN_IMG *dst);
NNRUN_API int image_copy_rgba(const NNRUN_IMG *src, const NNRUN_IMG *dst);

/* Source into the top-left corner of a grey destination. Here the U,V
 * plane starts right after height rows of each image. */
NNRUN_API int img_padding(const NNRUN_IMG *src, const NNRUN_IMG *dst);
/* Source centred across the width at the top of a black destination. Here
 * the U,V plane starts right after height rows and its rows are width bytes
 * apart. */
NNRUN_API int img_padding_center(const NNRUN_IMG *src, const NNRUN_IMG *dst);

/* ---- affine warp, face correction, undistortion ----------------------- */

/* Border modes of the warp: transparent leaves destination pixels whose
 * samples fall outside the source unchanged; any other value paints them
 * with the border value. */
#define NNRUN_WARP_BORDER_CONSTANT	0
#define NNRUN_WARP_BORDER_TRANSPARENT	1
/* NV12 border value: Y in byte 0, U in byte 1, V in byte 2. */
#define NNRUN_WARP_BORDER_BLACK		0x808000u

/* Bilinear affine warp in 10-bit fixed point. The six floats of matrix map
 * a destination pixel (x, y) to the source position (m0 x + m1 y + m2,
 * m3 x + m4 y + m5). scratch holds 2 x dst_width entries, or is null and
 * the kernel allocates it (-1 when it cannot). Two-byte planes take byte 0
 * and byte 1 of the border value for the two bytes of a pair. */
NNRUN_API int warpaffine_bilinear_c1(const uint8_t *src, int32_t src_width, int32_t src_height,
				     int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
				     int32_t dst_height, int32_t dst_line_offset, const float *matrix,
				     int32_t border_mode, uint32_t border_value, int32_t *scratch);
NNRUN_API int warpaffine_bilinear_c2(const uint8_t *src, int32_t src_width, int32_t src_height,
				     int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
				     int32_t dst_height, int32_t dst_line_offset, const float *matrix,
				     int32_t border_mode, uint32_t border_value, int32_t *scratch);
NNRUN_API int warpaffine_bilinear_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst,
					   const float *matrix, int32_t border_mode,
					   uint32_t border_value);

/* Warps the face whose five landmarks (x0, y0, ..., x4, y4, in src) are
 * given onto the five reference landmarks (in dst), by the similarity
 * fitted between the two sets. -1 on a null image, a failed allocation or
 * a landmark set whose points all coincide. */
NNRUN_API int fcr_face_correction(const NNRUN_IMG *src, const NNRUN_IMG *dst,
				  const uint16_t *landmarks, const uint16_t *ref_landmarks);

/* Fills the table (two int16 per pixel: source column, source row; rows in
 * order) that undistorts a width x height plane, for a fisheye lens
 * (coefficients k1..k4) or a radial-tangential one (k1, k2, p1, p2). The
 * camera matrix is nine doubles, row-major. */
NNRUN_API int calc_mapping_table(uint8_t fisheye, const double *camera_matrix,
				 const double *dist_coeffs, int16_t *table, uint32_t width,
				 uint32_t height);
/* Remaps one packed plane through the table; entries outside the plane
 * leave their destination byte unchanged. */
NNRUN_API int undistort_img(const uint8_t *src, uint8_t *dst, const int16_t *table, uint32_t width,
			    uint32_t height);

/* ---- rotation --------------------------------------------------------- */

/* Quarter turns of one-, two- and four-byte planes: rotate270 turns
 * clockwise (code 0), rotate90 counter-clockwise (code 1). The destination
 * must be src_height wide and src_width high; -1 otherwise, nothing
 * written. */
NNRUN_API int rotate270_c1(const uint8_t *src, int32_t src_width, int32_t src_height,
			   int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
			   int32_t dst_height, int32_t dst_line_offset);
NNRUN_API int rotate270_c2(const uint8_t *src, int32_t src_width, int32_t src_height,
			   int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
			   int32_t dst_height, int32_t dst_line_offset);
NNRUN_API int rotate270_c4(const uint8_t *src, int32_t src_width, int32_t src_height,
			   int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
			   int32_t dst_height, int32_t dst_line_offset);
NNRUN_API int rotate90_c1(const uint8_t *src, int32_t src_width, int32_t src_height,
			  int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
			  int32_t dst_height, int32_t dst_line_offset);
NNRUN_API int rotate90_c2(const uint8_t *src, int32_t src_width, int32_t src_height,
			  int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
			  int32_t dst_height, int32_t dst_line_offset);
NNRUN_API int rotate90_c4(const uint8_t *src, int32_t src_width, int32_t src_height,
			  int32_t src_line_offset, uint8_t *dst, int32_t dst_width,
			  int32_t dst_height, int32_t dst_line_offset);

/* NV12 and four-byte-pixel images by rotation code 0, 1 or 3 (a copy); the
 * destination must have the rotated size. */
NNRUN_API int rotate_img_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t code);
NNRUN_API int rotate_img(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t code);
NNRUN_API int rotate_img_rgba(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t code);

/* The region roi of an NV12 image, turned into the whole destination. */
NNRUN_API int image_crop_and_rotate_yuv420sp(const NNRUN_IMG *src, const float *roi,
					     const NNRUN_IMG *dst, uint32_t code);
NNRUN_API int image_crop_and_rotate(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst,
				    uint32_t code);
NNRUN_API int nnrun_image_crop_and_rotate(const uint8_t *src, const NNRUN_IMG_SIZE *src_size,
					  uint8_t **dst, NNRUN_IMG_SIZE *dst_size, const float *roi,
					  uint8_t code);

/* Size after rotation: width and height are unsigned integers of
 * value_size bytes (2 or 4); -1 for another size or a code above 3. */
NNRUN_API int get_rotate_size(const void *width, const void *height, void *out_width,
			      void *out_height, uint8_t code, uint8_t value_size);
NNRUN_API int nnrun_get_rotate_size(const NNRUN_IMG_SIZE *size, void *out_width, void *out_height,
				    uint8_t code, uint8_t value_size);
/* The code that undoes a rotation (3 for anything above 2). */
NNRUN_API uint32_t get_dual_rotate_type(uint32_t code);

/* Points (x, y pairs of 16-bit pixels) and normalised boxes of a width x
 * height image, moved to where the rotation puts them. */
NNRUN_API int update_points_u16_after_rotate_img(const uint16_t *points, uint16_t *out,
						 uint32_t count, uint32_t width, uint32_t height,
						 uint32_t code);
NNRUN_API int update_bbox_after_rotate_img(const float *box, float *out, int32_t width,
					   int32_t height, uint32_t code);

/* Intersection over union of two boxes; 0 when they do not overlap. */
NNRUN_API float get_iou(const float *a, const float *b);
NNRUN_API float nnrun_get_iou(float ax1, float ay1, float ax2, float ay2, float bx1, float by1,
			      float bx2, float by2);

NNRUN_END_DECLS

#endif
