// Quarter turns of one tile of pixels, the inner step of the rotation
// kernels. A full tile (16 x 16 one-byte pixels, 8 x 8 two-byte ones) is
// transposed in vector registers (SSE2 on x86, NEON on Arm) with its rows
// read or written in reverse order for the direction of the turn; partial
// tiles at the plane's edges, and every tile where there is no vector
// unit, take the scalar form, which is the definition.
#include <string.h>

#include "image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace nnrun_image {

namespace {

template <int BPP>
void rotate_tile_scalar(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
			int32_t cols, int32_t rows, bool cw)
{
	for (int32_t r = 0; r < rows; r++) {
		const uint8_t *s = src + r * src_stride;
		for (int32_t c = 0; c < cols; c++) {
			uint8_t *d = cw ? dst + c * dst_stride + (rows - 1 - r) * BPP
					: dst + (cols - 1 - c) * dst_stride + r * BPP;
			memcpy(d, s + c * BPP, BPP);
		}
	}
}

// Source row k of the turn's input order: a clockwise turn reads the
// tile's rows bottom up, so that column c of the transpose is destination
// row c; a counter-clockwise one reads them top down and writes column c
// to destination row (last - c).
inline const uint8_t *input_row(const uint8_t *src, ptrdiff_t stride, int k, int last, bool cw)
{
	return src + (cw ? last - k : k) * stride;
}

inline uint8_t *output_row(uint8_t *dst, ptrdiff_t stride, int c, int last, bool cw)
{
	return dst + (cw ? c : last - c) * stride;
}

#if defined(__SSE2__)

void transpose_16x16_u8(__m128i *r)
{
	__m128i a[16], b[16], c[16];
	for (int i = 0; i < 8; i++) {
		a[2 * i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
		a[2 * i + 1] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
	}
	// a[2i]: columns 0-7 of rows 2i, 2i + 1; a[2i + 1]: columns 8-15
	for (int g = 0; g < 4; g++) {
		__m128i *x = a + 4 * g, *y = b + 4 * g;
		y[0] = _mm_unpacklo_epi16(x[0], x[2]);
		y[1] = _mm_unpackhi_epi16(x[0], x[2]);
		y[2] = _mm_unpacklo_epi16(x[1], x[3]);
		y[3] = _mm_unpackhi_epi16(x[1], x[3]);
	}
	// b[4g + q]: columns 4q .. 4q + 3 of rows 4g .. 4g + 3
	for (int h = 0; h < 2; h++)
		for (int q = 0; q < 4; q++) {
			c[8 * h + 2 * q] = _mm_unpacklo_epi32(b[8 * h + q], b[8 * h + 4 + q]);
			c[8 * h + 2 * q + 1] = _mm_unpackhi_epi32(b[8 * h + q], b[8 * h + 4 + q]);
		}
	// c[8h + p]: columns 2p, 2p + 1 of rows 8h .. 8h + 7
	for (int p = 0; p < 8; p++) {
		r[2 * p] = _mm_unpacklo_epi64(c[p], c[8 + p]);
		r[2 * p + 1] = _mm_unpackhi_epi64(c[p], c[8 + p]);
	}
}

void transpose_8x8_u16(__m128i *r)
{
	__m128i a[8], b[8];
	for (int i = 0; i < 4; i++) {
		a[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
		a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
	}
	// a[2i]: columns 0-3 of rows 2i, 2i + 1; a[2i + 1]: columns 4-7
	for (int h = 0; h < 2; h++)
		for (int q = 0; q < 2; q++) {
			b[4 * h + 2 * q] = _mm_unpacklo_epi32(a[4 * h + q], a[4 * h + 2 + q]);
			b[4 * h + 2 * q + 1] = _mm_unpackhi_epi32(a[4 * h + q], a[4 * h + 2 + q]);
		}
	// b[4h + p]: columns 2p, 2p + 1 of rows 4h .. 4h + 3
	for (int p = 0; p < 4; p++) {
		r[2 * p] = _mm_unpacklo_epi64(b[p], b[4 + p]);
		r[2 * p + 1] = _mm_unpackhi_epi64(b[p], b[4 + p]);
	}
}

void rotate_full_c1(const uint8_t *src, ptrdiff_t ss, uint8_t *dst, ptrdiff_t ds, bool cw)
{
	__m128i r[16];
	for (int k = 0; k < 16; k++)
		r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(input_row(src, ss, k, 15, cw)));
	transpose_16x16_u8(r);
	for (int c = 0; c < 16; c++)
		_mm_storeu_si128(reinterpret_cast<__m128i *>(output_row(dst, ds, c, 15, cw)), r[c]);
}

void rotate_full_c2(const uint8_t *src, ptrdiff_t ss, uint8_t *dst, ptrdiff_t ds, bool cw)
{
	__m128i r[8];
	for (int k = 0; k < 8; k++)
		r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(input_row(src, ss, k, 7, cw)));
	transpose_8x8_u16(r);
	for (int c = 0; c < 8; c++)
		_mm_storeu_si128(reinterpret_cast<__m128i *>(output_row(dst, ds, c, 7, cw)), r[c]);
}

#define HAVE_FULL_TILES 1

#elif defined(__ARM_NEON)

// 8 x 8 bytes: rows in, columns out.
void transpose_8x8_u8(uint8x8_t *r)
{
	uint8x8x2_t b0 = vtrn_u8(r[0], r[1]), b1 = vtrn_u8(r[2], r[3]);
	uint8x8x2_t b2 = vtrn_u8(r[4], r[5]), b3 = vtrn_u8(r[6], r[7]);
	uint16x4x2_t c0 = vtrn_u16(vreinterpret_u16_u8(b0.val[0]), vreinterpret_u16_u8(b1.val[0]));
	uint16x4x2_t c1 = vtrn_u16(vreinterpret_u16_u8(b0.val[1]), vreinterpret_u16_u8(b1.val[1]));
	uint16x4x2_t c2 = vtrn_u16(vreinterpret_u16_u8(b2.val[0]), vreinterpret_u16_u8(b3.val[0]));
	uint16x4x2_t c3 = vtrn_u16(vreinterpret_u16_u8(b2.val[1]), vreinterpret_u16_u8(b3.val[1]));
	uint32x2x2_t d0 = vtrn_u32(vreinterpret_u32_u16(c0.val[0]), vreinterpret_u32_u16(c2.val[0]));
	uint32x2x2_t d1 = vtrn_u32(vreinterpret_u32_u16(c1.val[0]), vreinterpret_u32_u16(c3.val[0]));
	uint32x2x2_t d2 = vtrn_u32(vreinterpret_u32_u16(c0.val[1]), vreinterpret_u32_u16(c2.val[1]));
	uint32x2x2_t d3 = vtrn_u32(vreinterpret_u32_u16(c1.val[1]), vreinterpret_u32_u16(c3.val[1]));
	r[0] = vreinterpret_u8_u32(d0.val[0]);
	r[4] = vreinterpret_u8_u32(d0.val[1]);
	r[1] = vreinterpret_u8_u32(d1.val[0]);
	r[5] = vreinterpret_u8_u32(d1.val[1]);
	r[2] = vreinterpret_u8_u32(d2.val[0]);
	r[6] = vreinterpret_u8_u32(d2.val[1]);
	r[3] = vreinterpret_u8_u32(d3.val[0]);
	r[7] = vreinterpret_u8_u32(d3.val[1]);
}

// 8 x 8 two-byte pixels.
void transpose_8x8_u16(uint16x8_t *r)
{
	uint16x8x2_t b0 = vtrnq_u16(r[0], r[1]), b1 = vtrnq_u16(r[2], r[3]);
	uint16x8x2_t b2 = vtrnq_u16(r[4], r[5]), b3 = vtrnq_u16(r[6], r[7]);
	uint32x4x2_t c0 = vtrnq_u32(vreinterpretq_u32_u16(b0.val[0]), vreinterpretq_u32_u16(b1.val[0]));
	uint32x4x2_t c1 = vtrnq_u32(vreinterpretq_u32_u16(b0.val[1]), vreinterpretq_u32_u16(b1.val[1]));
	uint32x4x2_t c2 = vtrnq_u32(vreinterpretq_u32_u16(b2.val[0]), vreinterpretq_u32_u16(b3.val[0]));
	uint32x4x2_t c3 = vtrnq_u32(vreinterpretq_u32_u16(b2.val[1]), vreinterpretq_u32_u16(b3.val[1]));
	auto join_low = [](uint32x4_t a, uint32x4_t b) {
		return vreinterpretq_u16_u32(vcombine_u32(vget_low_u32(a), vget_low_u32(b)));
	};
	auto join_high = [](uint32x4_t a, uint32x4_t b) {
		return vreinterpretq_u16_u32(vcombine_u32(vget_high_u32(a), vget_high_u32(b)));
	};
	r[0] = join_low(c0.val[0], c2.val[0]);
	r[4] = join_high(c0.val[0], c2.val[0]);
	r[2] = join_low(c0.val[1], c2.val[1]);
	r[6] = join_high(c0.val[1], c2.val[1]);
	r[1] = join_low(c1.val[0], c3.val[0]);
	r[5] = join_high(c1.val[0], c3.val[0]);
	r[3] = join_low(c1.val[1], c3.val[1]);
	r[7] = join_high(c1.val[1], c3.val[1]);
}

void rotate_8x8_c1(const uint8_t *src, ptrdiff_t ss, uint8_t *dst, ptrdiff_t ds, bool cw)
{
	uint8x8_t r[8];
	for (int k = 0; k < 8; k++)
		r[k] = vld1_u8(input_row(src, ss, k, 7, cw));
	transpose_8x8_u8(r);
	for (int c = 0; c < 8; c++)
		vst1_u8(output_row(dst, ds, c, 7, cw), r[c]);
}

// A 16 x 16 tile as four 8 x 8 ones, each put where the turn takes it.
void rotate_full_c1(const uint8_t *src, ptrdiff_t ss, uint8_t *dst, ptrdiff_t ds, bool cw)
{
	for (int br = 0; br < 16; br += 8)
		for (int bc = 0; bc < 16; bc += 8) {
			const uint8_t *s = src + br * ss + bc;
			uint8_t *d = cw ? dst + bc * ds + (8 - br) : dst + (8 - bc) * ds + br;
			rotate_8x8_c1(s, ss, d, ds, cw);
		}
}

void rotate_full_c2(const uint8_t *src, ptrdiff_t ss, uint8_t *dst, ptrdiff_t ds, bool cw)
{
	uint16x8_t r[8];
	for (int k = 0; k < 8; k++)
		r[k] = vreinterpretq_u16_u8(vld1q_u8(input_row(src, ss, k, 7, cw)));
	transpose_8x8_u16(r);
	for (int c = 0; c < 8; c++)
		vst1q_u8(output_row(dst, ds, c, 7, cw), vreinterpretq_u8_u16(r[c]));
}

#define HAVE_FULL_TILES 1

#endif

} // namespace

void rotate_tile_c1_scalar(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
			   int32_t cols, int32_t rows, bool cw)
{
	rotate_tile_scalar<1>(src, src_stride, dst, dst_stride, cols, rows, cw);
}

void rotate_tile_c2_scalar(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
			   int32_t cols, int32_t rows, bool cw)
{
	rotate_tile_scalar<2>(src, src_stride, dst, dst_stride, cols, rows, cw);
}

namespace {

typedef void (*full_tile_fn)(const uint8_t *, ptrdiff_t, uint8_t *, ptrdiff_t, bool);

// A whole tile of side `side` through the vector transpose, any other
// through the scalar form.
template <int BPP>
void rotate_tile(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride, int32_t cols,
		 int32_t rows, bool cw, int32_t side, full_tile_fn full)
{
	if (full && cols == side && rows == side)
		full(src, src_stride, dst, dst_stride, cw);
	else
		rotate_tile_scalar<BPP>(src, src_stride, dst, dst_stride, cols, rows, cw);
}

#if defined(HAVE_FULL_TILES)
const full_tile_fn g_full_c1 = rotate_full_c1, g_full_c2 = rotate_full_c2;
#else
const full_tile_fn g_full_c1 = nullptr, g_full_c2 = nullptr;
#endif

} // namespace

void rotate_tile_c1(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
		    int32_t cols, int32_t rows, bool cw)
{
	rotate_tile<1>(src, src_stride, dst, dst_stride, cols, rows, cw, kRotateTileC1, g_full_c1);
}

void rotate_tile_c2(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
		    int32_t cols, int32_t rows, bool cw)
{
	rotate_tile<2>(src, src_stride, dst, dst_stride, cols, rows, cw, kRotateTileC2, g_full_c2);
}

void rotate_tile_c4(const uint8_t *src, ptrdiff_t src_stride, uint8_t *dst, ptrdiff_t dst_stride,
		    int32_t cols, int32_t rows, bool cw)
{
	rotate_tile_scalar<4>(src, src_stride, dst, dst_stride, cols, rows, cw);
}

} // namespace nnrun_image
