// Synthetic flat-field RAW16 frames for the shading and stitch tests:
// each Bayer colour with its own level and radial fall-off around a
// centre, so calibration results have known answers.
#ifndef ISPALG_ASSIST_RAW_FIXTURE_H
#define ISPALG_ASSIST_RAW_FIXTURE_H

#include <math.h>
#include <stdint.h>

#include <vector>

namespace fixture {

// Colour of pixel (x, y) under start code `code`: 0 R, 1 G, 2 B.
inline int colour(uint32_t x, uint32_t y, uint32_t code)
{
	uint32_t ph = (((y & 1u) << 1) | (x & 1u)) ^ code;
	return ph == 0 ? 0 : ph == 3 ? 2 : 1;
}

struct falloff {
	double level[3];   // R, G, B at the centre
	double k[3];       // level * (1 - k * (r / rmax)^2)
	double cx, cy;     // centre, pixels
};

struct raw16 {
	uint32_t w, h, code;
	std::vector<uint16_t> px;
	raw16(uint32_t width, uint32_t height, uint32_t start = 0, uint16_t v = 0)
		: w(width), h(height), code(start), px(size_t(width) * height, v)
	{
	}
	uint16_t &at(uint32_t x, uint32_t y) { return px[size_t(y) * w + x]; }
	uint16_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * w + x]; }
};

inline double falloff_at(const falloff &f, int c, double x, double y, double rmax)
{
	double r2 = ((x - f.cx) * (x - f.cx) + (y - f.cy) * (y - f.cy)) / (rmax * rmax);
	return f.level[c] * (1.0 - f.k[c] * r2);
}

inline raw16 flat_field(uint32_t w, uint32_t h, uint32_t code, const falloff &f)
{
	raw16 r(w, h, code);
	double rmax = sqrt(double(w) * w + double(h) * h) / 2;
	for (uint32_t y = 0; y < h; y++)
		for (uint32_t x = 0; x < w; x++) {
			double v = falloff_at(f, colour(x, y, code), x, y, rmax);
			r.at(x, y) = static_cast<uint16_t>(v < 0 ? 0 : v > 4095 ? 4095 : v + 0.5);
		}
	return r;
}

// Mean of one colour over a window.
inline double window_mean(const raw16 &r, const std::vector<uint16_t> &px, int c, uint32_t x0, uint32_t y0,
			  uint32_t w, uint32_t h)
{
	double s = 0;
	int n = 0;
	for (uint32_t y = y0; y < y0 + h && y < r.h; y++)
		for (uint32_t x = x0; x < x0 + w && x < r.w; x++)
			if (colour(x, y, r.code) == c) {
				s += px[size_t(y) * r.w + x];
				n++;
			}
	return n ? s / n : 0;
}

} // namespace fixture

#endif
