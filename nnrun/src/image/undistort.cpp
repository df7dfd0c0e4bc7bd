// Lens undistortion: the per-pixel mapping table of a fisheye or a
// radial-tangential lens, computed once by its caller, and the remap of a
// packed plane through it, one lookup and one byte per pixel.
#include <math.h>

#include "nnrun_img.h"

namespace {

// Truncated toward zero and saturated to signed 16 bits: a position beyond
// them lies outside any plane the remap can address, and stays outside.
inline int16_t trunc_to_i16(double v)
{
	if (!(v > -32769.0))
		return INT16_MIN;
	if (!(v < 32768.0))
		return INT16_MAX;
	return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Distorted normalised position of the undistorted one (x, y).
void fisheye(float x, float y, const double *k, float *xs, float *ys)
{
	float r = sqrtf(x * x + y * y);
	if (r == 0.0f) {
		// the principal point maps onto itself: td / r tends to 1 there
		*xs = x;
		*ys = y;
		return;
	}
	float t = static_cast<float>(atan(static_cast<double>(r)));
	float t2 = t * t, t4 = t2 * t2, t6 = t4 * t2, t8 = t4 * t4;
	float td = static_cast<float>(static_cast<double>(t) *
				      (1.0 + k[0] * t2 + k[1] * t4 + k[2] * t6 + k[3] * t8));
	*xs = x * td / r;
	*ys = y * td / r;
}

void radial_tangential(float x, float y, const double *k, float *xs, float *ys)
{
	float r2 = x * x + y * y;
	double k1 = k[0], k2 = k[1], p1 = k[2], p2 = k[3];
	double radial = 1.0 + k1 * r2 + k2 * r2 * r2;
	double dx = x, dy = y;
	*xs = static_cast<float>(dx * radial + 2.0 * p1 * dx * dy + p2 * (r2 + 2.0 * dx * dx));
	*ys = static_cast<float>(dy * radial + p1 * (r2 + 2.0 * dy * dy) + 2.0 * p2 * dx * dy);
}

} // namespace

int calc_mapping_table(uint8_t is_fisheye, const double *camera_matrix, const double *dist_coeffs,
		       int16_t *table, uint32_t width, uint32_t height)
{
	if (!camera_matrix || !dist_coeffs || !table)
		return -1;
	double fx = camera_matrix[0], cx = camera_matrix[2], fy = camera_matrix[4], cy = camera_matrix[5];
	float whole_fx = static_cast<float>(trunc_to_i16(trunc(fx)));
	float whole_fy = static_cast<float>(trunc_to_i16(trunc(fy)));
	int16_t *e = table;
	for (uint32_t v = 0; v < height; v++) {
		float y = static_cast<float>((v - cy) / fy);
		for (uint32_t u = 0; u < width; u++) {
			float x = static_cast<float>((u - cx) / fx), xs, ys;
			if (is_fisheye)
				fisheye(x, y, dist_coeffs, &xs, &ys);
			else
				radial_tangential(x, y, dist_coeffs, &xs, &ys);
			*e++ = trunc_to_i16(static_cast<double>(whole_fx * xs) + cx);
			*e++ = trunc_to_i16(static_cast<double>(whole_fy * ys) + cy);
		}
	}
	return 0;
}

int undistort_img(const uint8_t *src, uint8_t *dst, const int16_t *table, uint32_t width, uint32_t height)
{
	if (!src || !dst || !table)
		return -1;
	size_t n = static_cast<size_t>(width) * height;
	for (size_t k = 0; k < n; k++) {
		int32_t mx = table[2 * k], my = table[2 * k + 1];
		if (mx >= 0 && static_cast<uint32_t>(mx) < width && my >= 0 && static_cast<uint32_t>(my) < height)
			dst[k] = src[static_cast<size_t>(my) * width + static_cast<uint32_t>(mx)];
	}
	return 0;
}
