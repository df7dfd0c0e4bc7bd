// Quarter turns of planes and NV12 or four-byte-pixel images, crop and
// rotate, the rotated-size and inverse-code helpers, points and boxes moved
// into the rotated image, and the intersection over union of two boxes.
//
// Code 0 turns clockwise (the rotate270 kernels), code 1 counter-clockwise
// (rotate90), code 3 copies; a half turn (code 2) is known to the size
// helpers only. Every turn and copy writes exactly the destination it is
// given, so a destination record of another size is refused before
// anything is written.
#include <math.h>
#include <string.h>

#include "image.h"
#include "log.h"

using namespace nnrun_image;

namespace {

// Turns pixel planes tile by tile, and builds the image entry points and the coordinate helpers
// around that one loop. The public image calls check their records, narrow the source to a region
// when cropping, and pass plane pointers to rotate_nv12, which turns luma first and then chroma as
// two-byte pixels; four-byte pixels go through a single plane. The fixed-direction kernels differ
// only in the direction, pixel size and tile function they hand to rotate_plane. Points and boxes
// are mapped by the same rules as pixels, so they stay on the content they marked. No state is
// kept between calls.
typedef void (*tile_fn)(const uint8_t *, ptrdiff_t, uint8_t *, ptrdiff_t, int32_t, int32_t, bool);

// The plane in tiles: source tile (j0, i0) of cols x rows pixels lands at
// destination row j0, column dw - i0 - rows for a clockwise turn and at
// row dh - j0 - cols, column i0 for a counter-clockwise one.
int rotate_plane(const uint8_t *src, int32_t sw, int32_t sh, int32_t sls, uint8_t *dst, int32_t dw,
		 int32_t dh, int32_t dls, bool cw, int bpp, int32_t tile, tile_fn fn)
{
	// The destination must be exactly the transposed size, because the tile positions below are
	// computed from dw and dh and would land outside the plane otherwise.
	if (sw < 0 || sh < 0 || dw != sh || dh != sw)
		return -1;
	// An empty plane succeeds before the pointers are looked at, so null buffers are accepted
	// here. The chroma plane of a one-row image is such a case, as its height halves to 0.
	if (sw == 0 || sh == 0)
		return 0;
	if (!src || !dst)
		return -1;
	for (int32_t i0 = 0; i0 < sh; i0 += tile) {
		// The last tile of each direction is cut to what remains: 20 source rows with a tile of 16
		// give 16 rows, then 4.
		int32_t rows = sh - i0 < tile ? sh - i0 : tile;
		const uint8_t *s = src + row_offset(i0, sls);
		for (int32_t j0 = 0; j0 < sw; j0 += tile) {
			int32_t cols = sw - j0 < tile ? sw - j0 : tile;
			// Source row i belongs in column dw - 1 - i for a clockwise turn, so a tile's leftmost
			// column comes from its last row. With dw = 20 the tile at i0 = 16 with 4 rows starts
			// at column 20 - 16 - 4 = 0. The counter-clockwise case mirrors the columns into rows
			// the same way.
			uint8_t *d = cw ? dst + row_offset(j0, dls) + static_cast<ptrdiff_t>(dw - i0 - rows) * bpp
					: dst + row_offset(dh - j0 - cols, dls) + static_cast<ptrdiff_t>(i0) * bpp;
			fn(s + static_cast<ptrdiff_t>(j0) * bpp, sls, d, dls, cols, rows, cw);
		}
	}
	return 0;
}

bool known_code(uint32_t code)
{
	// A half turn is absent on purpose of the callers: they read false as "no pixel kernel for
	// this code" and return -1.
	return code == NNRUN_ROTATE_CW || code == NNRUN_ROTATE_CCW || code == NNRUN_ROTATE_NONE;
}

// The size a destination must have for a w x h source and a known code.
bool rotated_size_fits(uint32_t w, uint32_t h, const NNRUN_IMG *dst, uint32_t code)
{
	if (code == NNRUN_ROTATE_NONE)
		return dst->width == w && dst->height == h;
	return dst->width == h && dst->height == w;
}

// The records hold unsigned sizes while the kernels take int32_t; anything above INT32_MAX would
// turn negative in the casts that follow this check.
bool kernel_sizes(const NNRUN_IMG *img)
{
	return img->width <= INT32_MAX && img->height <= INT32_MAX && img->line_offset <= INT32_MAX;
}

// NV12 planes of a w x h source area starting at y and uv, turned or
// copied into the destination image.
int rotate_nv12(const uint8_t *y, const uint8_t *uv, uint32_t w, uint32_t h, uint32_t sls,
		const NNRUN_IMG *dst, uint32_t code)
{
	if (!known_code(code))
		return -1;
	// The line offset of the source comes in as a bare number, so it is range-checked here; w and
	// h need no check of their own, since they must equal the destination's sizes, which are
	// checked.
	if (!rotated_size_fits(w, h, dst, code) || !kernel_sizes(dst) || sls > INT32_MAX)
		return -1;
	uint8_t *duv = nv12_chroma(dst);
	if (code == NNRUN_ROTATE_NONE) {
		copy_rows(dst->data, dst->line_offset, y, sls, dst->width, h);
		// A chroma row holds w / 2 pairs of two bytes, so it is copied with the luma width in
		// bytes but only half the rows.
		copy_rows(duv, dst->line_offset, uv, sls, dst->width, h / 2);
		return 0;
	}
	bool cw = code == NNRUN_ROTATE_CW;
	int32_t s = static_cast<int32_t>(sls), d = static_cast<int32_t>(dst->line_offset);
	int32_t dw = static_cast<int32_t>(dst->width), dh = static_cast<int32_t>(dst->height);
	int r = rotate_plane(y, static_cast<int32_t>(w), static_cast<int32_t>(h), s, dst->data, dw, dh, d, cw,
			     1, kRotateTileC1, rotate_tile_c1);
	if (r)
		return r;
	// Treating each U,V pair as one two-byte pixel keeps U ahead of V after the turn. A 640 x 480
	// source has 320 x 240 pairs, which land as 240 x 320 pairs with the destination's unchanged
	// line offset.
	return rotate_plane(uv, static_cast<int32_t>(w / 2), static_cast<int32_t>(h / 2), s, duv, dw / 2, dh / 2,
			    d, cw, 2, kRotateTileC2, rotate_tile_c2);
}

bool crop_rotate_args(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst, uint32_t code,
		      region *r)
{
	// The order matters: the pointers are tested before roi_region uses them, and r must be filled
	// before its size is compared below.
	if (!two_images(src, dst) || !roi || !roi_region(src, roi, r) || !kernel_sizes(src))
		return false;
	// An unknown code has no expected size, so it passes here and is refused later by rotate_nv12,
	// without the log message.
	return !known_code(code) || rotated_size_fits(r->w, r->h, dst, code);
}

// The point rules, in 16-bit unsigned arithmetic; out may be the source.
void rotate270_point(const uint16_t *p, uint16_t width, uint16_t height, uint16_t *out)
{
	(void)width;
	// Both coordinates are read before either is written, since update_bbox_after_rotate_img
	// passes the same array as input and output.
	uint16_t x = p[0], y = p[1];
	// With height 100, y = 30 becomes x = 69. A y of 100, one past the last row, wraps to 65535
	// instead of going negative.
	out[0] = static_cast<uint16_t>(height - 1 - y);
	out[1] = x;
}

void rotate90_point(const uint16_t *p, uint16_t width, uint16_t height, uint16_t *out)
{
	(void)height;
	uint16_t x = p[0], y = p[1];
	out[0] = y;
	out[1] = static_cast<uint16_t>(width - 1 - x);
}

// Indexed by the code itself, so the entry order must follow the code values: the two quarter
// turns undo each other and a half turn undoes itself.
const uint32_t g_dual_rotate[3] = {NNRUN_ROTATE_CCW, NNRUN_ROTATE_CW, NNRUN_ROTATE_HALF};

} // namespace

int rotate270_c1(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		 uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	// The tile size has to go with the tile function: rotate_tile_c1 takes its vector path only
	// when both sides equal kRotateTileC1, so a different size would still turn correctly but
	// entirely in scalar code.
	return rotate_plane(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, true, 1, kRotateTileC1, rotate_tile_c1);
}

int rotate270_c2(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		 uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	return rotate_plane(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, true, 2, kRotateTileC2, rotate_tile_c2);
}

int rotate270_c4(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		 uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	// Four-byte pixels have only the scalar tile form, so the tile size here affects the order of
	// memory access and not the choice of code.
	return rotate_plane(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, true, 4, kRotateTileC4, rotate_tile_c4);
}

int rotate90_c1(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	return rotate_plane(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, false, 1, kRotateTileC1, rotate_tile_c1);
}

int rotate90_c2(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	return rotate_plane(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, false, 2, kRotateTileC2, rotate_tile_c2);
}

int rotate90_c4(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
		uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset)
{
	return rotate_plane(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height,
			    dst_line_offset, false, 4, kRotateTileC4, rotate_tile_c4);
}

int rotate_img_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t code)
{
	// Only the source is checked here, as rotate_nv12 checks the destination. Both records are
	// dereferenced directly, so they must not be null.
	if (!kernel_sizes(src))
		return -1;
	return rotate_nv12(src->data, nv12_chroma(src), src->width, src->height, src->line_offset, dst, code);
}

int rotate_img(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t code)
{
	if (!two_images(src, dst) || (known_code(code) && !rotated_size_fits(src->width, src->height, dst, code))) {
		LOG_E("Invalid args.");
		return -1;
	}
	return rotate_img_yuv420sp(src, dst, code);
}

int rotate_img_rgba(const NNRUN_IMG *src, const NNRUN_IMG *dst, uint32_t code)
{
	if (!src || !dst || !known_code(code) || !kernel_sizes(src) || !kernel_sizes(dst))
		return -1;
	if (code == NNRUN_ROTATE_NONE) {
		if (!same_size(src, dst))
			return -1;
		// Rows are copied as four bytes per pixel, each side stepping by its own line offset, so
		// padding may differ between the images.
		copy_rows(dst->data, dst->line_offset, src->data, src->line_offset, static_cast<size_t>(dst->width) * 4,
			  src->height);
		return 0;
	}
	// Unknown codes and copies have already returned, so anything but clockwise is
	// counter-clockwise here. The transposed size is checked by the kernel itself.
	auto kernel = code == NNRUN_ROTATE_CW ? rotate270_c4 : rotate90_c4;
	return kernel(src->data, static_cast<int32_t>(src->width), static_cast<int32_t>(src->height),
		      static_cast<int32_t>(src->line_offset), dst->data, static_cast<int32_t>(dst->width),
		      static_cast<int32_t>(dst->height), static_cast<int32_t>(dst->line_offset));
}

int image_crop_and_rotate_yuv420sp(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst,
				   uint32_t code)
{
	region r;
	if (!crop_rotate_args(src, roi, dst, code, &r)) {
		LOG_E("Invalid args");
		return -1;
	}
	// The region keeps the line offset of the whole source image, because its rows lie inside that
	// image; only the start pointers and the size change.
	return rotate_nv12(region_luma(src, r), region_chroma(src, r), r.w, r.h, src->line_offset, dst, code);
}

int image_crop_and_rotate(const NNRUN_IMG *src, const float *roi, const NNRUN_IMG *dst, uint32_t code)
{
	if (!two_images(src, dst)) {
		LOG_E("Invalid args.");
		return -1;
	}
	return image_crop_and_rotate_yuv420sp(src, roi, dst, code);
}

int nnrun_image_crop_and_rotate(const uint8_t *src, const NNRUN_IMG_SIZE *src_size, uint8_t **dst,
				NNRUN_IMG_SIZE *dst_size, const float *roi, uint8_t code)
{
	// The buffer behind *dst must be supplied by the caller: it is only read as a pointer, and
	// nothing is allocated or replaced.
	if (!src || !src_size || !dst || !*dst || !dst_size || !roi) {
		LOG_E("Invalid args.");
		return -1;
	}
	NNRUN_IMG s = make_img(src, src_size), d = make_img(*dst, dst_size);
	return image_crop_and_rotate(&s, roi, &d, code);
}

int get_rotate_size(const void *width, const void *height, void *out_width, void *out_height, uint8_t code,
		    uint8_t value_size)
{
	if (code > NNRUN_ROTATE_NONE || (value_size != 2 && value_size != 4) || !width || !height ||
	    !out_width || !out_height)
		return -1;
	// A half turn and a copy both keep width and height in place; 640 x 480 becomes 480 x 640 only
	// for the quarter turns.
	bool swap = code == NNRUN_ROTATE_CW || code == NNRUN_ROTATE_CCW;
	// through a copy, so the outputs may be the inputs
	uint8_t w[4], h[4];
	memcpy(w, width, value_size);
	memcpy(h, height, value_size);
	memcpy(out_width, swap ? h : w, value_size);
	memcpy(out_height, swap ? w : h, value_size);
	return 0;
}

int nnrun_get_rotate_size(const NNRUN_IMG_SIZE *size, void *out_width, void *out_height, uint8_t code,
			  uint8_t value_size)
{
	if (!size)
		return -1;
	return get_rotate_size(&size->width, &size->height, out_width, out_height, code, value_size);
}

uint32_t get_dual_rotate_type(uint32_t code)
{
	// The bound keeps the index inside the table; a copy, or any larger code, yields the copy
	// code.
	return code < 3 ? g_dual_rotate[code] : static_cast<uint32_t>(NNRUN_ROTATE_NONE);
}

int update_points_u16_after_rotate_img(const uint16_t *points, uint16_t *out, uint32_t count, uint32_t width,
				       uint32_t height, uint32_t code)
{
	if (!known_code(code))
		return -1;
	// Null arrays are accepted when there are no points to move.
	if (count && (!points || !out))
		return -1;
	// Width and height are those of the image before the turn. Dropping their upper bits does not
	// alter a result, since the point rules keep only the low 16 bits anyway.
	uint16_t w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
	for (uint32_t i = 0; i < count; i++) {
		// Widened before doubling, as 2 * i would wrap in 32 bits from i = 2^31 on.
		const uint16_t *p = points + 2 * static_cast<size_t>(i);
		uint16_t *o = out + 2 * static_cast<size_t>(i);
		if (code == NNRUN_ROTATE_CW) {
			rotate270_point(p, w, h, o);
		} else if (code == NNRUN_ROTATE_CCW) {
			rotate90_point(p, w, h, o);
		} else {
			o[0] = p[0];
			o[1] = p[1];
		}
	}
	return 0;
}

int update_bbox_after_rotate_img(const float *box, float *out, int32_t width, int32_t height, uint32_t code)
{
	if (!known_code(code) || !box || !out)
		return -1;
	if (code == NNRUN_ROTATE_NONE) {
		memmove(out, box, 4 * sizeof(float));
		return 0;
	}
	float fw = static_cast<float>(width), fh = static_cast<float>(height);
	// The box holds two corners as fractions of the image. For 200 x 100 and box (0.25, 0.5, 0.75,
	// 1) the size is 100 x 50 pixels.
	uint16_t size[2] = {static_cast<uint16_t>(trunc_to_u32((box[2] - box[0]) * fw)),
			    static_cast<uint16_t>(trunc_to_u32((box[3] - box[1]) * fh))};
	uint16_t corner[2][2];
	corner[0][0] = static_cast<uint16_t>(trunc_to_u32(box[0] * fw));
	corner[0][1] = static_cast<uint16_t>(trunc_to_u32(box[1] * fh));
	// The second corner is the last pixel inside the box, not the edge after it, because the point
	// rules map pixel positions. In the example the corners are (50, 50) and (149, 99).
	corner[1][0] = static_cast<uint16_t>(corner[0][0] + size[0] - 1);
	corner[1][1] = static_cast<uint16_t>(corner[0][1] + size[1] - 1);
	uint16_t w16 = static_cast<uint16_t>(width), h16 = static_cast<uint16_t>(height);
	for (auto &c : corner) {
		if (code == NNRUN_ROTATE_CW)
			rotate270_point(c, w16, h16, c);
		else
			rotate90_point(c, w16, h16, c);
	}
	int32_t rw, rh;
	uint16_t rbw, rbh;
	// The results are not tested because these calls cannot fail: the code is known, the pointers
	// are valid and the value sizes are 4 and 2.
	get_rotate_size(&width, &height, &rw, &rh, static_cast<uint8_t>(code), 4);
	get_rotate_size(&size[0], &size[1], &rbw, &rbh, static_cast<uint8_t>(code), 2);
	// A turn changes which corner is upper left, so the minimum is taken per axis. Clockwise, the
	// example corners become (49, 50) and (0, 149), giving (0, 50).
	uint16_t mx = corner[0][0] < corner[1][0] ? corner[0][0] : corner[1][0];
	uint16_t my = corner[0][1] < corner[1][1] ? corner[0][1] : corner[1][1];
	float frw = static_cast<float>(rw), frh = static_cast<float>(rh);
	out[0] = mx / frw;
	out[1] = my / frh;
	// Adding the turned size to the minimum restores the edge after the last pixel; the sum is an
	// int, so it does not wrap at 16 bits. The example ends as (0, 0.25, 0.5, 0.75) in the 100 x
	// 200 image.
	out[2] = static_cast<float>(mx + rbw) / frw;
	out[3] = static_cast<float>(my + rbh) / frh;
	return 0;
}

float get_iou(const float *a, const float *b)
{
	float ix1 = fmaxf(a[0], b[0]), iy1 = fmaxf(a[1], b[1]);
	float ix2 = fminf(a[2], b[2]), iy2 = fminf(a[3], b[3]);
	// Boxes that are apart, merely touch or have no area return here, so past this point the
	// overlap is positive and the division has a nonzero union.
	if (ix1 >= ix2 || iy1 >= iy2)
		return 0.0f;
	float inter = (ix2 - ix1) * (iy2 - iy1);
	// The fused form rounds the first product and the sum once together; separate operations could
	// change the last bit of the result. Boxes (0, 0, 2, 2) and (1, 1, 3, 3) give areas 8 and
	// overlap 1, so 1 / 7.
	float areas = fmaf(a[2] - a[0], a[3] - a[1], (b[2] - b[0]) * (b[3] - b[1]));
	return inter / (areas - inter);
}

float nnrun_get_iou(float ax1, float ay1, float ax2, float ay2, float bx1, float by1, float bx2, float by2)
{
	const float a[4] = {ax1, ay1, ax2, ay2}, b[4] = {bx1, by1, bx2, by2};
	return get_iou(a, b);
}
