/* Pieces the image toolkit's files share: NV12 plane arithmetic, row
 * copies, guarded float conversions and the row loops that have a vector
 * form next to their scalar one. */
#ifndef NNRUN_IMAGE_H
#define NNRUN_IMAGE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "nnrun_img.h"

namespace nnrun_image {

inline uint32_t round_up_even(uint32_t v)
{
	return v + (v & 1u);
}

/* The U,V plane of an NV12 image starts after its height rounded up to
 * even rows. */
inline uint8_t *nv12_chroma(const NNRUN_IMG *img)
{
	return img->data + static_cast<size_t>(img->line_offset) * round_up_even(img->height);
}

/* Byte offset of row r of a plane (line offsets are byte counts; a signed
 * one may run upwards). */
inline ptrdiff_t row_offset(int64_t r, int64_t line_offset)
{
	return static_cast<ptrdiff_t>(r * line_offset);
}

inline void copy_rows(uint8_t *dst, size_t dst_line_offset, const uint8_t *src,
		      size_t src_line_offset, size_t row_bytes, uint32_t rows)
{
	for (uint32_t r = 0; r < rows; r++)
		memcpy(dst + r * dst_line_offset, src + r * src_line_offset, row_bytes);
}

/* Y rows, then height / 2 U,V rows, of row_bytes each, with each image's
 * own line offset and plane start. */
inline void copy_nv12(const NNRUN_IMG *src, const NNRUN_IMG *dst, size_t row_bytes, uint32_t rows)
{
	copy_rows(dst->data, dst->line_offset, src->data, src->line_offset, row_bytes, rows);
	copy_rows(nv12_chroma(dst), dst->line_offset, nv12_chroma(src), src->line_offset, row_bytes,
		  rows / 2);
}

inline bool same_size(const NNRUN_IMG *a, const NNRUN_IMG *b)
{
	return a->width == b->width && a->height == b->height;
}

/* Two records with data and a size each. */
inline bool two_images(const NNRUN_IMG *src, const NNRUN_IMG *dst)
{
	return src && dst && src->data && dst->data && src->width && src->height && dst->width &&
	       dst->height;
}

/* Unaligned loads of two and four bytes, as the row loops gather them. */
inline uint16_t load_pair(const uint8_t *p)
{
	uint16_t v;
	memcpy(&v, p, sizeof(v));
	return v;
}

inline uint32_t load_quad(const uint8_t *p)
{
	uint32_t v;
	memcpy(&v, p, sizeof(v));
	return v;
}

/* The record of an image whose data pointer travels apart from its size. */
inline NNRUN_IMG make_img(const uint8_t *data, const NNRUN_IMG_SIZE *size)
{
	return NNRUN_IMG{const_cast<uint8_t *>(data), size->line_offset, size->width, size->height};
}

/* A destination with a U,V plane needs a source with one: an NV12 image
 * or region less than 2 pixels wide or high has none to sample. */
inline bool chroma_sampleable(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh)
{
	return dw / 2 == 0 || dh / 2 == 0 || (sw / 2 && sh / 2);
}

/* A float truncated to unsigned 32 bits, negative and NaN values giving 0
 * and values beyond the range the largest one: a plain conversion of those
 * is undefined and differs between x86 and Arm. */
inline uint32_t trunc_to_u32(float v)
{
	if (!(v > 0.0f))
		return 0;
	if (v >= 4294967296.0f)
		return UINT32_MAX;
	return static_cast<uint32_t>(v);
}

/* A float truncated to unsigned 32 bits when it can be: false for NaN, for
 * values that truncate below 0 and for values beyond the range. */
inline bool trunc_checked_u32(float v, uint32_t *out)
{
	if (!(v > -1.0f) || !(v < 4294967296.0f))
		return false;
	*out = v > 0.0f ? static_cast<uint32_t>(v) : 0;
	return true;
}

/* Pixel region of a normalised ROI: x = width * x1, w = (x2 - x1) * width,
 * the same vertically, each truncated. */
struct region {
	uint32_t x, y, w, h;
};

/* False for a region that does not convert (NaN, negative, x2 below x1) or
 * is empty, or whose far edge is beyond the image (sums in 64 bits, so
 * none can wrap past the check). */
bool roi_region(const NNRUN_IMG *src, const float *roi, region *r);

/* Where a region's Y and U,V rows start in its NV12 source (the U,V
 * column rounded down to a whole pair). */
inline const uint8_t *region_luma(const NNRUN_IMG *src, const region &r)
{
	return src->data + static_cast<size_t>(r.y) * src->line_offset + r.x;
}

inline const uint8_t *region_chroma(const NNRUN_IMG *src, const region &r)
{
	return nv12_chroma(src) + static_cast<size_t>(r.y / 2) * src->line_offset + (r.x & ~1u);
}

/* ---- row loops with a vector form ------------------------------------ */

/* Vertical bilinear pass: out[i] = ((b0 r0[i] >> 16) + (b1 r1[i] >> 16) + 2) >> 2. */
void bl_vrow_scalar(const int16_t *r0, const int16_t *r1, uint8_t *out, int32_t n, int16_t b0,
		    int16_t b1);
void bl_vrow(const int16_t *r0, const int16_t *r1, uint8_t *out, int32_t n, int16_t b0, int16_t b1);

/* Horizontal bilinear pass of a one-byte row: out[i] = (s[x] a0 + s[x + 1] a1) >> 4
 * with x = xofs[i] and (a0, a1) = alpha[2i], alpha[2i + 1]. */
void bl_hrow_c1_scalar(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out,
		       int32_t n);
void bl_hrow_c1(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out, int32_t n);
/* The same for rows of U,V pairs: out[2i + c] = (s[x + c] a0 + s[x + 2 + c] a1) >> 4. */
void bl_hrow_c2_scalar(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out,
		       int32_t n);
void bl_hrow_c2(const uint8_t *s, const int32_t *xofs, const int16_t *alpha, int16_t *out, int32_t n);
/* Both passes for two source rows at once, sharing the taps. */
void bl_hrow2_c1(const uint8_t *s0, const uint8_t *s1, const int32_t *xofs, const int16_t *alpha, int16_t *out0,
		 int16_t *out1, int32_t n);
void bl_hrow2_c2(const uint8_t *s0, const uint8_t *s1, const int32_t *xofs, const int16_t *alpha, int16_t *out0,
		 int16_t *out1, int32_t n);

/* Tile sides of the rotation kernels; tiles of this size take the vector
 * path. */
constexpr int32_t kRotateTileC1 = 16;
constexpr int32_t kRotateTileC2 = 8;
constexpr int32_t kRotateTileC4 = 8;

/* Quarter turns of a tile of one-byte pixels: rows rows of cols pixels from
 * src become cols rows of rows pixels in dst. cw: source pixel (c, r) goes
 * to dst row c, column rows - 1 - r; otherwise to dst row cols - 1 - c,
 * column r. */
void rotate_tile_c1_scalar(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst,
			   ptrdiff_t dst_stride, int32_t cols, int32_t rows, bool cw);
void rotate_tile_c1(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
		    int32_t cols, int32_t rows, bool cw);
/* The same for two-byte pixels. */
void rotate_tile_c2_scalar(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst,
			   ptrdiff_t dst_stride, int32_t cols, int32_t rows, bool cw);
void rotate_tile_c2(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
		    int32_t cols, int32_t rows, bool cw);
void rotate_tile_c4(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
		    int32_t cols, int32_t rows, bool cw);

/* Eight warped pixels whose four samples all lie inside the source: X and
 * Y hold their source positions in 10-bit fixed point (1024 a pixel). */
constexpr int kWarpBlock = 8;
void warp_block_c1_scalar(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d);
void warp_block_c1(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d);
/* The same for U,V pairs. */
void warp_block_c2_scalar(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d);
void warp_block_c2(const uint8_t *src, ptrdiff_t sls, const int32_t *X, const int32_t *Y, uint8_t *d);

} // namespace nnrun_image

#endif
