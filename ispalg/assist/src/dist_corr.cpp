// Distortion-coordinate mapping through the GDC radial table.
#include "isp_dist_corr.h"

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr int64_t kTableSteps = GDC_LUT_NUM - 1; // entries per unit squared radius
constexpr uint32_t kQMax = 1023;

// Integer division truncates toward zero, so a remainder with opposite signs lowers the quotient
// by one: -5 / 256 gives -1, not 0.
int64_t floor_div(i128 a, int64_t b)
{
	i128 q = a / b;
	if ((a % b != 0) && ((a < 0) != (b < 0)))
		q--;
	return static_cast<int64_t>(q);
}

int32_t clamp_i32(int64_t v)
{
	return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// One coordinate: c moved by s * a / 65536 away from (up) or towards
// (down) the larger side, rounded to the nearest pixel.
int32_t move(int64_t c, int64_t v, int64_t s, int64_t a)
{
	i128 f = i128(s) * a;
	// step counts 1/256 pixels; at v == c the distance a is 0, so either branch yields 0.
	i128 step = v > c ? i128(floor_div(f, 256)) : i128(floor_div(-f, 256));
	return clamp_i32(floor_div(i128(256) * c + step + 128, 256));
}

} // namespace

extern "C" {

void get_gdc_distorted_coord_of_input_image(const uint32_t gdc_lut[GDC_LUT_NUM], int32_t width, int32_t height,
					    int32_t center_x, int32_t center_y, int32_t fov_ratio, int32_t pt_num,
					    const gdc_point *in, gdc_point *out)
{
	if (pt_num <= 0)
		return;
	// The centre is given in thousandths of the frame size.
	int64_t cx = int64_t(width) * center_x / 1000, cy = int64_t(height) * center_y / 1000;
	uint32_t mx = static_cast<uint32_t>(width - cx), my = static_cast<uint32_t>(height - cy);
	mx = mx > static_cast<uint32_t>(cx) ? mx : static_cast<uint32_t>(cx);
	my = my > static_cast<uint32_t>(cy) ? my : static_cast<uint32_t>(cy);
	u128 rx = uint64_t(mx) * 120 / 100, ry = uint64_t(my) * 120 / 100;
	u128 den = rx * rx + ry * ry;
	if (den == 0) {
		for (int32_t k = 0; k < pt_num; k++)
			out[k] = in[k];
		return;
	}
	uint32_t i = 0;
	u128 q;
	if (den <= 1) {
		q = 512 / den;
	} else {
		// Finds the smallest i with 2^i >= den, which keeps the reciprocal q within 512..1023.
		while ((u128(1) << i) < den)
			i++;
		q = (u128(1) << (i + 9)) / den;
	}
	q = q > kQMax ? kQMax : q;
	u128 f2 = u128(uint64_t(int64_t(fov_ratio) * fov_ratio)) >> 10;
	u128 fq = f2 * q;
	constexpr u128 kTEnd = u128(kTableSteps) << 8; // the table's last entry
	for (int32_t k = 0; k < pt_num; k++) {
		int64_t x = in[k].x, y = in[k].y;
		int64_t ax = x > cx ? x - cx : cx - x, ay = y > cy ? y - cy : cy - y;
		u128 d = u128(16 * ax) * u128(16 * ax) + u128(16 * ay) * u128(16 * ay);
		// Together with q's 2^(i + 9), this shift cancels i, leaving t as a table position with 8
		// fraction bits. A 1000 x 1000 frame centred at 500, fov_ratio 1024, has den 720000, i 20,
		// q 745; its corner gives t 11367, so entry 44, weight 103.
		d = i < 15 ? d << (14 - i) : d >> (i - 14);
		// Tested before multiplying, because fq * d could overflow 128 bits.
		u128 t = (fq != 0 && d > (~u128(0) >> 1) / fq) ? kTEnd : (fq * d) >> 27;
		int64_t v;
		// Stopping here also keeps kk + 1 inside the table.
		if (t >= kTEnd) {
			v = int64_t(gdc_lut[kTableSteps]) + 1;
		} else {
			uint32_t kk = uint32_t(t >> 8), w = uint32_t(t & 255);
			int64_t L = gdc_lut[kk], L1 = gdc_lut[kk + 1];
			v = L <= L1 ? L + 1 + (((L1 - L) * w) >> 8) : L + 1 - (((L - L1) * w) >> 8);
		}
		int64_t s = (int64_t(fov_ratio) * v) >> 10;
		// x and y were read beforehand, so out may equal in.
		out[k].x = move(cx, x, s, ax);
		out[k].y = move(cy, y, s, ay);
	}
}

static char dist_corr_ver[64] = "isp_lib_dist_corr_ver_1_0_0";

const char *isp_lib_get_dist_corr_ver(void)
{
	return dist_corr_ver;
}

} // extern "C"
