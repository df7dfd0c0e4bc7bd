// Bilinear affine warp of one-byte and two-byte planes and of NV12 images,
// in 10-bit fixed point: a destination pixel's source position is held as
// X, Y with 1024 to the pixel, sx = X >> 10 and fx = X & 1023.
//
// The x contributions (m0 x, m3 x) are computed once per call into the
// scratch, so a pixel costs two additions. Rows go in blocks of eight: a
// block whose first and last pixels have all four samples inside the
// source takes the formula without tests, a block whose two ends lie
// beyond the same edge is border (or left alone); the rest is decided
// pixel by pixel. X and Y are monotonic along a row, so the shortcuts give
// the per-pixel bytes; they are taken only while the positions fit the
// 16-bit column and row arithmetic of the per-pixel rules.
#include <math.h>
#include <stdlib.h>

#include "image.h"

using namespace nnrun_image;

namespace {

constexpr int kFracBits = 10;
constexpr int32_t kOne = 1 << kFracBits;
constexpr int32_t kBlock = kWarpBlock;

// Half away from zero, then truncated; values beyond 32 bits saturate (a
// plain conversion of them is undefined).
inline int32_t round_fixed(float v)
{
	if (!(v >= -2147483648.0f))
		return INT32_MIN;
	if (!(v <= 2147483520.0f))
		return INT32_MAX;
	return static_cast<int32_t>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

inline int32_t wrap_add(int32_t a, int32_t b)
{
	return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

template <int CH>
struct plane {
	const uint8_t *src;
	int32_t sw, sh;
	ptrdiff_t sls;
	bool transparent;
	uint8_t border[CH];

	const uint8_t *at(uint32_t col, uint32_t row) const
	{
		return src + static_cast<ptrdiff_t>(row) * sls + static_cast<ptrdiff_t>(col) * CH;
	}
};

inline uint8_t blend(int32_t p00, int32_t p10, int32_t p01, int32_t p11, int32_t fx, int32_t fy)
{
	int32_t a0 = kOne - fx, a1 = fx, b0 = kOne - fy, b1 = fy;
	return static_cast<uint8_t>((b1 * ((p01 * a0 + p11 * a1) >> 5) + b0 * ((p00 * a0 + p10 * a1) >> 5)) >> 15);
}

// The per-pixel rules.
template <int CH>
void warp_pixel(const plane<CH> &p, int32_t X, int32_t Y, uint8_t *d)
{
	int16_t sx = static_cast<int16_t>(X >> kFracBits), sy = static_cast<int16_t>(Y >> kFracBits);
	int32_t fx = X & (kOne - 1), fy = Y & (kOne - 1);
	uint16_t c0 = static_cast<uint16_t>(sx), c1 = static_cast<uint16_t>(sx + 1);
	uint16_t r0 = static_cast<uint16_t>(sy), r1 = static_cast<uint16_t>(sy + 1);
	if (p.transparent) {
		if (c0 >= p.sw - 1 || r0 >= p.sh - 1)
			return;
		const uint8_t *s0 = p.at(c0, r0), *s1 = p.at(c0, r1);
		for (int c = 0; c < CH; c++)
			d[c] = blend(s0[c], s0[c + CH], s1[c], s1[c + CH], fx, fy);
		return;
	}
	if (sx < -1 || sx >= p.sw || sy < -1 || sy >= p.sh) {
		for (int c = 0; c < CH; c++)
			d[c] = p.border[c];
		return;
	}
	bool in_c0 = c0 < p.sw, in_c1 = c1 < p.sw, in_r0 = r0 < p.sh, in_r1 = r1 < p.sh;
	for (int c = 0; c < CH; c++) {
		int32_t b = p.border[c];
		int32_t p00 = in_r0 && in_c0 ? p.at(c0, r0)[c] : b;
		int32_t p10 = in_r0 && in_c1 ? p.at(c1, r0)[c] : b;
		int32_t p01 = in_r1 && in_c0 ? p.at(c0, r1)[c] : b;
		int32_t p11 = in_r1 && in_c1 ? p.at(c1, r1)[c] : b;
		d[c] = blend(p00, p10, p01, p11, fx, fy);
	}
}

enum block_kind { BLOCK_MIXED, BLOCK_INSIDE, BLOCK_BEYOND };

// What a block is, from the full-width positions of its two ends.
inline block_kind classify(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int32_t sw, int32_t sh)
{
	int64_t sxa = xa >> kFracBits, sya = ya >> kFracBits, sxb = xb >> kFracBits, syb = yb >> kFracBits;
	auto fits = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
	if (!fits(sxa) || !fits(sya) || !fits(sxb) || !fits(syb))
		return BLOCK_MIXED;
	if (sxa >= 0 && sxb >= 0 && sxa < sw - 1 && sxb < sw - 1 && sya >= 0 && syb >= 0 && sya < sh - 1 &&
	    syb < sh - 1)
		return BLOCK_INSIDE;
	if ((sxa < -1 && sxb < -1) || (sxa >= sw && sxb >= sw) || (sya < -1 && syb < -1) ||
	    (sya >= sh && syb >= sh))
		return BLOCK_BEYOND;
	return BLOCK_MIXED;
}

// A block with every sample inside: its positions, then the blend.
template <int CH>
void warp_inside(const plane<CH> &p, int32_t x0, int32_t y0, const int32_t *col_x, const int32_t *col_y,
		 uint8_t *d)
{
	int32_t X[kWarpBlock], Y[kWarpBlock];
	for (int i = 0; i < kWarpBlock; i++) {
		X[i] = x0 + col_x[i];
		Y[i] = y0 + col_y[i];
	}
	if (CH == 1)
		warp_block_c1(p.src, p.sls, X, Y, d);
	else
		warp_block_c2(p.src, p.sls, X, Y, d);
}

template <int CH>
int warp(const uint8_t *src, int32_t sw, int32_t sh, int32_t sls, uint8_t *dst, int32_t dw, int32_t dh,
	 int32_t dls, const float *m, int32_t mode, uint32_t border, int32_t *scratch)
{
	if (dw <= 0 || dh <= 0)
		return 0;
	int32_t *owned = nullptr;
	if (!scratch) {
		owned = static_cast<int32_t *>(malloc(2 * static_cast<size_t>(dw) * sizeof(int32_t)));
		if (!owned)
			return -1;
		scratch = owned;
	}
	int32_t *col_x = scratch, *col_y = scratch + dw;
	for (int32_t x = 0; x < dw; x++) {
		col_x[x] = round_fixed((m[0] * static_cast<float>(x)) * static_cast<float>(kOne));
		col_y[x] = round_fixed((m[3] * static_cast<float>(x)) * static_cast<float>(kOne));
	}
	plane<CH> p{src, sw, sh, sls, mode == NNRUN_WARP_BORDER_TRANSPARENT, {}};
	for (int c = 0; c < CH; c++)
		p.border[c] = static_cast<uint8_t>(border >> (8 * c));
	// the shortcuts hold while columns and rows fit the 16-bit rules
	bool blocks = sw <= INT16_MAX && sh <= INT16_MAX;
	for (int32_t y = 0; y < dh; y++) {
		float fy = static_cast<float>(y);
		int32_t x0 = round_fixed(fmaf(m[1], fy, m[2]) * static_cast<float>(kOne));
		int32_t y0 = round_fixed(fmaf(m[4], fy, m[5]) * static_cast<float>(kOne));
		uint8_t *d = dst + row_offset(y, dls);
		int32_t x = 0;
		for (; blocks && x + kBlock <= dw; x += kBlock) {
			int32_t last = x + kBlock - 1;
			block_kind k = classify(static_cast<int64_t>(x0) + col_x[x], static_cast<int64_t>(y0) + col_y[x],
						static_cast<int64_t>(x0) + col_x[last],
						static_cast<int64_t>(y0) + col_y[last], sw, sh);
			uint8_t *b = d + static_cast<ptrdiff_t>(x) * CH;
			if (k == BLOCK_INSIDE) {
				warp_inside(p, x0, y0, col_x + x, col_y + x, b);
			} else if (k == BLOCK_BEYOND) {
				if (!p.transparent)
					for (int32_t i = 0; i < kBlock; i++)
						for (int c = 0; c < CH; c++)
							b[i * CH + c] = p.border[c];
			} else {
				for (int32_t i = 0; i < kBlock; i++)
					warp_pixel(p, wrap_add(x0, col_x[x + i]), wrap_add(y0, col_y[x + i]), b + i * CH);
			}
		}
		for (; x < dw; x++)
			warp_pixel(p, wrap_add(x0, col_x[x]), wrap_add(y0, col_y[x]), d + static_cast<ptrdiff_t>(x) * CH);
	}
	free(owned);
	return 0;
}

} // namespace

int warpaffine_bilinear_c1(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
			   uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset,
			   const float *matrix, int32_t border_mode, uint32_t border_value, int32_t *scratch)
{
	return warp<1>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height, dst_line_offset,
		       matrix, border_mode, border_value, scratch);
}

int warpaffine_bilinear_c2(const uint8_t *src, int32_t src_width, int32_t src_height, int32_t src_line_offset,
			   uint8_t *dst, int32_t dst_width, int32_t dst_height, int32_t dst_line_offset,
			   const float *matrix, int32_t border_mode, uint32_t border_value, int32_t *scratch)
{
	return warp<2>(src, src_width, src_height, src_line_offset, dst, dst_width, dst_height, dst_line_offset,
		       matrix, border_mode, border_value, scratch);
}

int warpaffine_bilinear_yuv420sp(const NNRUN_IMG *src, const NNRUN_IMG *dst, const float *matrix,
				 int32_t border_mode, uint32_t border_value)
{
	int32_t dw = static_cast<int32_t>(dst->width);
	int32_t *scratch = static_cast<int32_t *>(malloc(2 * static_cast<size_t>(dw > 0 ? dw : 1) * sizeof(int32_t)));
	if (!scratch)
		return -1;
	int32_t sls = static_cast<int32_t>(src->line_offset), dls = static_cast<int32_t>(dst->line_offset);
	int r = warpaffine_bilinear_c1(src->data, static_cast<int32_t>(src->width),
				       static_cast<int32_t>(src->height), sls, dst->data, dw,
				       static_cast<int32_t>(dst->height), dls, matrix, border_mode,
				       border_value & 0xff, scratch);
	if (r != -1) {
		const float half[6] = {matrix[0], matrix[1], matrix[2] / 2, matrix[3], matrix[4], matrix[5] / 2};
		r = warpaffine_bilinear_c2(nv12_chroma(src), static_cast<int32_t>(src->width / 2),
					   static_cast<int32_t>(src->height / 2), sls, nv12_chroma(dst), dw / 2,
					   static_cast<int32_t>(dst->height / 2), dls, half, border_mode,
					   (border_value >> 8) & 0xffff, scratch);
	}
	free(scratch);
	return r;
}
