// Slow scalar references of the toolkit's fixed-point formulas, written
// pixel by pixel from their definitions (no tables reused across pixels,
// no row reuse, no blocks): the kernels must give the same bytes.
#ifndef NNRUN_IMAGE_REFERENCE_H
#define NNRUN_IMAGE_REFERENCE_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace imgref {

// ---- bilinear resize ------------------------------------------------------

struct tap {
	int32_t s;	// first source index
	int32_t w0, w1;	// weights of s and s + 1, 2048 is 1.0
};

inline int32_t half_away(float v)
{
	return static_cast<int32_t>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

inline tap bilinear_tap(int32_t src, int32_t dst, int32_t d)
{
	double scale = static_cast<double>(src) / dst;
	float f = static_cast<float>(fma(d + 0.5, scale, -0.5));
	int32_t s = static_cast<int32_t>(floorf(f));
	f -= static_cast<float>(s);
	if (s < 0) {
		s = 0;
		f = 0.0f;
	}
	if (s >= src - 1) {
		s = src - 2;
		f = 1.0f;
	}
	return {s, half_away((1.0f - f) * 2048.0f), half_away(f * 2048.0f)};
}

// The formula with a tap of weight 0 not read: for a source one pixel wide
// or high the formula puts weight 0 on index -1, so this is also what such
// a source must give.
inline std::vector<uint8_t> bilinear(const uint8_t *src, int32_t sw, int32_t sh, ptrdiff_t sls, int bpp,
				     int32_t dw, int32_t dh)
{
	std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * bpp);
	auto sample = [&](int32_t col, int32_t row, int ch) {
		return static_cast<int32_t>(src[row * sls + col * bpp + ch]);
	};
	for (int32_t dy = 0; dy < dh; dy++) {
		tap ty = bilinear_tap(sh, dh, dy);
		for (int32_t dx = 0; dx < dw; dx++) {
			tap tx = bilinear_tap(sw, dw, dx);
			for (int ch = 0; ch < bpp; ch++) {
				auto row_value = [&](int32_t row) {
					int32_t v = 0;
					if (tx.w0)
						v += sample(tx.s, row, ch) * tx.w0;
					if (tx.w1)
						v += sample(tx.s + 1, row, ch) * tx.w1;
					return static_cast<int16_t>(v >> 4);
				};
				int32_t d = 2;
				if (ty.w0)
					d += (ty.w0 * row_value(ty.s)) >> 16;
				if (ty.w1)
					d += (ty.w1 * row_value(ty.s + 1)) >> 16;
				out[(static_cast<size_t>(dy) * dw + dx) * bpp + ch] = static_cast<uint8_t>(d >> 2);
			}
		}
	}
	return out;
}

// ---- nearest-neighbour resize --------------------------------------------

inline std::vector<uint8_t> nearest(const uint8_t *src, uint32_t sw, uint32_t sh, size_t sls, int bpp,
				    uint32_t dw, uint32_t dh)
{
	std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * bpp);
	for (uint32_t dy = 0; dy < dh; dy++)
		for (uint32_t dx = 0; dx < dw; dx++) {
			uint32_t sx = dx * sw / dw, sy = dy * sh / dh;
			for (int ch = 0; ch < bpp; ch++)
				out[(static_cast<size_t>(dy) * dw + dx) * bpp + ch] = src[sy * sls + sx * bpp + ch];
		}
	return out;
}

// ---- affine warp ----------------------------------------------------------

// R(v): half away from zero, truncated; beyond 32 bits saturated.
inline int32_t warp_round(float v)
{
	if (!(v >= -2147483648.0f))
		return INT32_MIN;
	if (!(v <= 2147483520.0f))
		return INT32_MAX;
	return half_away(v);
}

// The per-pixel rules of the warp for one destination pixel, channel ch;
// returns false when the pixel keeps its value (transparent mode).
inline bool warp_pixel(const uint8_t *src, int32_t sw, int32_t sh, ptrdiff_t sls, int bpp, const float *m,
		       bool transparent, uint8_t border, int32_t x, int32_t y, int ch, uint8_t *out)
{
	int32_t col = warp_round((m[0] * static_cast<float>(x)) * 1024.0f);
	int32_t coly = warp_round((m[3] * static_cast<float>(x)) * 1024.0f);
	int32_t row = warp_round(fmaf(m[1], static_cast<float>(y), m[2]) * 1024.0f);
	int32_t rowy = warp_round(fmaf(m[4], static_cast<float>(y), m[5]) * 1024.0f);
	int32_t X = static_cast<int32_t>(static_cast<uint32_t>(row) + static_cast<uint32_t>(col));
	int32_t Y = static_cast<int32_t>(static_cast<uint32_t>(rowy) + static_cast<uint32_t>(coly));
	int16_t sx = static_cast<int16_t>(X >> 10), sy = static_cast<int16_t>(Y >> 10);
	int32_t fx = X & 1023, fy = Y & 1023;
	int32_t a0 = 1024 - fx, a1 = fx, b0 = 1024 - fy, b1 = fy;
	auto px = [&](uint16_t c, uint16_t r) { return static_cast<int32_t>(src[r * sls + c * bpp + ch]); };
	uint16_t c0 = static_cast<uint16_t>(sx), c1 = static_cast<uint16_t>(sx + 1);
	uint16_t r0 = static_cast<uint16_t>(sy), r1 = static_cast<uint16_t>(sy + 1);
	int32_t p00, p10, p01, p11;
	if (transparent) {
		if (c0 >= sw - 1 || r0 >= sh - 1)
			return false;
		p00 = px(c0, r0);
		p10 = px(c1, r0);
		p01 = px(c0, r1);
		p11 = px(c1, r1);
	} else {
		if (sx < -1 || sx >= sw || sy < -1 || sy >= sh) {
			*out = border;
			return true;
		}
		auto in = [&](uint16_t c, uint16_t r) { return c < sw && r < sh ? px(c, r) : border; };
		p00 = in(c0, r0);
		p10 = in(c1, r0);
		p01 = in(c0, r1);
		p11 = in(c1, r1);
	}
	*out = static_cast<uint8_t>((b1 * ((p01 * a0 + p11 * a1) >> 5) + b0 * ((p00 * a0 + p10 * a1) >> 5)) >> 15);
	return true;
}

// The whole destination plane, starting from its current bytes.
inline void warp(const uint8_t *src, int32_t sw, int32_t sh, ptrdiff_t sls, uint8_t *dst, int32_t dw, int32_t dh,
		 ptrdiff_t dls, int bpp, const float *m, int32_t mode, uint32_t border)
{
	for (int32_t y = 0; y < dh; y++)
		for (int32_t x = 0; x < dw; x++)
			for (int ch = 0; ch < bpp; ch++)
				warp_pixel(src, sw, sh, sls, bpp, m, mode == 1, static_cast<uint8_t>(border >> (8 * ch)), x,
					   y, ch, dst + y * dls + x * bpp + ch);
}

} // namespace imgref

#endif
