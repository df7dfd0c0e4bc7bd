// Vignette calibration: brightness profiles, optical centre from a ring of
// equal brightness, radial gain curve, 17 nodes and the corrected frame.
#include "isp_shading.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ecs_grid.h"

extern "C" {
// Finds the optical centre of a raw frame, measures how green brightness falls with distance from
// it, and produces gain nodes plus a corrected frame. Brightness profiles supply the extremes
// declared here, whose ratios select bands in a coarse brightness map; the centroid of the first
// usable band becomes the centre. Each pixel is then given a scaled radius, and the mean level per
// radius is smoothed and inverted into a gain curve, which is sampled at the nodes. The steps hand
// data on through these globals and the static work tables, so their order is fixed and
// calibrations must not overlap.
int32_t g_max;
int32_t g_min;
int32_t g_min2;
int32_t g_min3;
}

namespace {

constexpr uint32_t kMap = 128;            // cells of the centre map per side
constexpr uint32_t kRadii = 1024;         // radius 1024 = uiRadius
constexpr uint32_t kMaxRadius = kRadii - 1;
constexpr uint32_t kProfileStep = 4;      // pixels per profile value
constexpr uint32_t kProfileHalf = 8;      // half width of a profile window
constexpr int32_t kCentreMargin = 32;     // the centre keeps this far from an edge
constexpr float kGainMax = 9.0f;
// Nodes store the gain above 1.0 in 1/1024 steps. The largest gain of 9.0 would be 8 * 1024 =
// 8192, one more than this limit.
constexpr int32_t kNodeMax = 8191;
constexpr uint32_t kSmoothPerTap = 136;   // radii per tap of the smoothing kernel
constexpr uint32_t kRawMax = 4095;
// At this size the range allowed for the centre shrinks to one position; a smaller frame would
// turn its limits around.
constexpr int kMinSize = 2 * kCentreMargin;

int32_t g_dbg;

// Work tables kept between calls.
float g_map[kMap][kMap];
// After find_ring succeeds this holds the accepted band, from which the centroid is taken.
uint8_t g_mask[kMap][kMap];
// Holds sums while pixels are being collected, then means.
double g_gain_tbl[kRadii];
int32_t g_smoothed[kRadii];
float g_vig_tblf[kRadii];

__attribute__((format(printf, 1, 2))) void vig_log(const char *fmt, ...)
{
	if ((g_dbg & SHADING_DBG_VIG) == 0)
		return;
	va_list ap;
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
}

void vig_rule()
{
	vig_log("========================================\r\n");
}

struct frame {
	const uint16_t *raw;
	// code is the low byte of the caller's bayer_start, checked before any pixel is classified.
	uint32_t w, h, code;
	bool green(uint32_t x, uint32_t y) const
	{
		uint32_t ph = ecs::phase(x, y, code);
		return ph == 1 || ph == 2;
	}
};

// Mean green value / 16 of a window, or false without green samples.
bool window_green(const frame &f, int x0, int x1, int y0, int y1, float *v)
{
	// Windows may reach over the frame edge, as the diagonal profiles do at their ends. One lying
	// wholly outside ends up with no samples and returns false.
	x0 = x0 < 0 ? 0 : x0;
	y0 = y0 < 0 ? 0 : y0;
	x1 = x1 >= int(f.w) ? int(f.w) - 1 : x1;
	y1 = y1 >= int(f.h) ? int(f.h) - 1 : y1;
	uint64_t sum = 0;
	uint32_t n = 0;
	for (int y = y0; y <= y1; y++)
		for (int x = x0; x <= x1; x++)
			if (f.green(x, y)) {
				sum += f.raw[size_t(y) * f.w + x];
				n++;
			}
	if (n == 0)
		return false;
	*v = static_cast<float>(double(sum) / n / 16.0);
	return true;
}

enum profile_kind { kFromTop, kFromLeft, kFromUpperLeft, kFromLowerLeft };

const char *const kProfileName[] = {"shading_vig_g_from_top", "shading_vig_g_from_left",
				    "shading_vig_g_from_upper_left", "shading_vig_g_from_lower_left"};

void profile(const frame &f, profile_kind kind)
{
	// Rounded up, so a partial step at the end still gets a window: 1082 rows give 271 steps.
	uint32_t steps = ((kind == kFromTop ? f.h : f.w) + kProfileStep - 1) / kProfileStep;
	float *v = static_cast<float *>(malloc(sizeof(float) * (steps ? steps : 1)));
	if (!v) {
		printf("get memory fail (%s, %d) \r\n", kProfileName[kind], __LINE__);
		return;
	}
	uint32_t n = 0;
	int cx = int(f.w / 2), cy = int(f.h / 2), half = int(kProfileHalf);
	for (uint32_t k = 0; k < steps; k++) {
		int a = int(k * kProfileStep), b = a + int(kProfileStep) - 1;
		int y0;
		float value;
		bool ok;
		switch (kind) {
		case kFromTop:
			ok = window_green(f, cx - half, cx + half - 1, a, b, &value);
			break;
		case kFromLeft:
			ok = window_green(f, a, b, cy - half, cy + half - 1, &value);
			break;
		case kFromUpperLeft:
			// The window follows the diagonal, centred on it. For a 1920 x 1080 frame, a = 960
			// gives 540 - 8 = 532, so rows 532 to 547 are read.
			y0 = int(float(a) * float(f.h) / float(f.w) - float(half));
			ok = window_green(f, a, b, y0, y0 + 2 * half - 1, &value);
			break;
		default:
			y0 = int(float(f.h) - float(a) * float(f.h) / float(f.w) - float(half));
			ok = window_green(f, a, b, y0, y0 + 2 * half - 1, &value);
			break;
		}
		// Steps without green samples are left out, so the positions below are fractions of the
		// kept values, not of the frame.
		if (ok)
			v[n++] = value;
	}
	if (n > 0) {
		// The extremes accumulate over all four profiles; the caller resets them before the first.
		for (uint32_t i = 0; i < n; i++)
			g_max = int32_t(v[i]) > g_max ? int32_t(v[i]) : g_max;
		// Samples two positions mirrored about the middle. With n = 270, 4 and 16 twentieths read
		// entries 54 and 216; a fraction below one keeps the index inside the array.
		auto low = [&](int32_t *m, uint32_t num_a, uint32_t num_b) {
			int32_t va = int32_t(v[n * num_a / 20]), vb = int32_t(v[n * num_b / 20]);
			*m = va < *m ? va : *m;
			*m = vb < *m ? vb : *m;
		};
		low(&g_min, 4, 16);   // 0.2 n and 0.8 n
		low(&g_min2, 7, 13);  // 0.35 n and 0.65 n
		low(&g_min3, 9, 11);  // 0.45 n and 0.55 n
	}
	free(v);
}

// Working memory of one calibration, released on every return.
struct vig_buffers {
	uint16_t *half = nullptr; // one green sample per quad
	float *green = nullptr;   // upsampled green image
	uint16_t *radius = nullptr;
	uint32_t *dx = nullptr, *dy = nullptr;
	// Freeing a null pointer does nothing, so a partly allocated set is released correctly. Pass
	// the struct by reference, since a copy would free the same memory twice.
	~vig_buffers()
	{
		free(half);
		free(green);
		free(radius);
		free(dx);
		free(dy);
	}
};

// Bilinear sample positions of one axis: the output pixel i of n reads the
// half plane of m entries at i * (m - 1) / (n - 1).
struct lerp_axis {
	// w is the weight of i1; i0 gets the rest.
	uint32_t i0, i1;
	float w;
};

lerp_axis axis_at(uint32_t i, uint32_t n, uint32_t m)
{
	// Maps the first and last pixel exactly onto the first and last sample. With n = 8 and m = 4,
	// pixel 1 lands at 0.43 and pixel 7 at 3, where i1 is held at 3 as well. n must be at least 2.
	double p = double(i) * double(m - 1) / double(n - 1);
	uint32_t i0 = uint32_t(p);
	i0 = i0 > m - 1 ? m - 1 : i0;
	return {i0, i0 + 1 < m ? i0 + 1 : m - 1, float(p - i0)};
}

void green_image(const frame &f, vig_buffers &b)
{
	// Selects the column of the green sample in the even rows; the green samples of the odd rows
	// are not used.
	uint32_t hw = f.w / 2, hh = f.h / 2, col = (f.code == 0 || f.code == 3) ? 1 : 0;
	for (uint32_t j = 0; j < hh; j++)
		for (uint32_t i = 0; i < hw; i++)
			b.half[size_t(j) * hw + i] = f.raw[size_t(2 * j) * f.w + 2 * i + col];
	// The table only saves repeated work: if it cannot be allocated, the loop below computes each
	// position directly.
	lerp_axis *ax = static_cast<lerp_axis *>(malloc(sizeof(lerp_axis) * f.w));
	for (uint32_t x = 0; ax && x < f.w; x++)
		ax[x] = axis_at(x, f.w, hw);
	for (uint32_t y = 0; y < f.h; y++) {
		lerp_axis ay = axis_at(y, f.h, hh);
		const uint16_t *r0 = b.half + size_t(ay.i0) * hw, *r1 = b.half + size_t(ay.i1) * hw;
		float *out = b.green + size_t(y) * f.w;
		for (uint32_t x = 0; x < f.w; x++) {
			lerp_axis a = ax ? ax[x] : axis_at(x, f.w, hw);
			float top = r0[a.i0] + (float(r0[a.i1]) - r0[a.i0]) * a.w;
			float bot = r1[a.i0] + (float(r1[a.i1]) - r1[a.i0]) * a.w;
			out[x] = top + (bot - top) * ay.w;
		}
	}
	free(ax);
}

// 128 x 128 box means of the green image; returns the largest.
float centre_map(const frame &f, const vig_buffers &b)
{
	// Half the cell spacing, cut to whole pixels: a width of 1920 gives 7, so boxes are 15 pixels
	// wide and about 15.1 apart.
	int hy = int(0.5 * (f.h - 1) / (kMap - 1)), hx = int(0.5 * (f.w - 1) / (kMap - 1));
	float m = 0;
	for (uint32_t j = 0; j < kMap; j++) {
		// Cell centres are counted from 1, so the last one falls on row f.h; the accesses below
		// subtract 1 again.
		int cy = int(1 + double(j) * (f.h - 1) / (kMap - 1) + 0.5);
		int y0 = cy - hy < 1 ? 1 : cy - hy, y1 = cy + hy > int(f.h) ? int(f.h) : cy + hy;
		for (uint32_t i = 0; i < kMap; i++) {
			int cx = int(1 + double(i) * (f.w - 1) / (kMap - 1) + 0.5);
			int x0 = cx - hx < 1 ? 1 : cx - hx, x1 = cx + hx > int(f.w) ? int(f.w) : cx + hx;
			double sum = 0;
			for (int y = y0; y <= y1; y++) {
				const float *row = b.green + size_t(y - 1) * f.w;
				for (int x = x0; x <= x1; x++)
					sum += row[x - 1];
			}
			// Boxes at the edges are clipped, so the divisor is the real pixel count rather than
			// the nominal one.
			g_map[j][i] = float(sum / (double(y1 - y0 + 1) * (x1 - x0 + 1)));
			m = g_map[j][i] > m ? g_map[j][i] : m;
		}
	}
	return m;
}

// Marks the cells between lo * m and hi * m; succeeds when cells are
// marked and none lies on the border of the map. (A band that marks
// nothing, as when two profile levels coincide, locates nothing: the next
// band is tried rather than giving up.)
bool run_donut(float lo, float hi, float m)
{
	float a = lo * m, b = hi * m;
	bool inside = true, any = false;
	for (uint32_t j = 0; j < kMap; j++)
		for (uint32_t i = 0; i < kMap; i++) {
			g_mask[j][i] = g_map[j][i] >= a && g_map[j][i] <= b;
			any |= g_mask[j][i] != 0;
			// A band touching the border may be cut off by the frame, and its centroid would then
			// be pulled to one side.
			if (g_mask[j][i] && (j == 0 || i == 0 || j == kMap - 1 || i == kMap - 1))
				inside = false;
		}
	if (g_dbg & SHADING_DBG_VIG) {
		for (uint32_t j = 0; j < kMap; j += 2) {
			for (uint32_t i = 0; i < kMap; i += 2)
				putchar('0' + g_mask[j][i]);
			printf("\r\n");
		}
	}
	return inside && any;
}

bool find_ring(float a1, float a2, float a3, float m)
{
	vig_log("step4, center run donut 1 \r\n");
	// The order matters: the first band that succeeds leaves its mask for the caller, and each
	// later attempt overwrites it.
	if (run_donut(a1, a2, m))
		return true;
	vig_log("step4, center run donut 2 \r\n");
	if (run_donut(a2, a3, m))
		return true;
	for (int k = 0; k < 5; k++) {
		vig_log("step4, center run %d (1~%d) \r\n", k + 1, 5);
		// The last attempts keep the upper limit at the maximum and raise the lower one. With a3 =
		// 0.9 they start at 0.90, 0.92, 0.94, 0.96 and 0.98.
		if (run_donut(a3 + k * (1 - a3) / 5, 1.0f, m))
			return true;
	}
	return false;
}

double clampd(double v, double lo, double hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

void print_table_f(const char *head, const double *t, uint32_t n)
{
	vig_log("%s", head);
	for (uint32_t r = 0; r < n; r++)
		vig_log("%6.1f, %s", t[r], r % 16 == 15 ? "\r\n" : "");
	vig_log("\r\n");
}

void smooth_gain_table(uint32_t top)
{
	int32_t *tmp = static_cast<int32_t *>(malloc(sizeof(int32_t) * kRadii));
	if (!tmp) {
		printf("get memory fail (%s, %d) \r\n", "shading_vig_conv", __LINE__);
		return;
	}
	// A top of 1023 gives 7 - 1 = 6, a window of 13 radii. Below 272 the half width is 0 and the
	// values are only cut to integers.
	int k = int(top / kSmoothPerTap) - 1;
	k = k < 0 ? 0 : k;
	for (int r = 0; r <= int(top); r++) {
		int64_t sum = 0;
		for (int i = r - k; i <= r + k; i++) {
			// Repeating the end values keeps the number of taps constant, so a single divisor fits
			// every radius.
			int at = i < 0 ? 0 : i > int(top) ? int(top) : i;
			sum += int64_t(g_gain_tbl[at]);
		}
		tmp[r] = int32_t(sum / (2 * k + 1));
	}
	// The averages go through tmp and only radii up to top are copied; entries above it are not
	// part of the curve.
	memcpy(g_smoothed, tmp, sizeof(int32_t) * (top + 1));
	free(tmp);
	vig_log("step13, smoothed gain_tbl = { \r\n");
	for (uint32_t r = 0; r < kRadii; r++)
		vig_log("%6d, %s", g_smoothed[r], r % 16 == 15 ? "\r\n" : "");
}

void print_vig_tblf(const char *head, uint32_t n)
{
	vig_log("%s", head);
	for (uint32_t r = 0; r < n; r++)
		vig_log("%6.3f, %s", double(g_vig_tblf[r]), r % 16 == 15 ? "\r\n" : "");
	vig_log("\r\n");
}

void apply_ratio(uint32_t top, int32_t ratio)
{
	vig_log("~~~~~~~~~~~~~~ shading_vig_apply_ratio ~~~~~~~~~~~~~~\r\n");
	float s0 = float(g_smoothed[0] ? g_smoothed[0] : 1);
	// The gain is centre brightness over local brightness. A zero level is replaced by 1 to keep
	// the division defined.
	for (uint32_t r = 0; r <= top; r++)
		g_vig_tblf[r] = s0 / float(g_smoothed[r] ? g_smoothed[r] : 1);
	for (uint32_t r = top + 1; r < kRadii; r++)
		g_vig_tblf[r] = g_vig_tblf[top];
	print_vig_tblf("step1. vig_tblf =\r\n", kRadii);
	float e = g_vig_tblf[top];
	// When the outermost radius is no darker than the centre, e - 1 would be zero or negative as a
	// divisor below; a value just above 1 replaces it.
	if (!(e > 1.0f)) {
		e = 1.000005f;
		g_vig_tblf[top] = e;
	}
	for (uint32_t r = 0; r <= top; r++) {
		// Stretches the curve so that the outermost gain becomes e * ratio / 100 while 1.0 stays
		// fixed. With e = 2 and ratio 80, a gain of 2 becomes 1.6 and 1.5 becomes 1.3.
		float v = ((e * float(ratio) / 100.0f - 1.0f) * (g_vig_tblf[r] - 1.0f)) / (e - 1.0f) + 1.0f;
		g_vig_tblf[r] = v < 1.0f ? 1.0f : v > kGainMax ? kGainMax : v;
	}
	print_vig_tblf("step2. vig_tblf =\r\n", kRadii);
}

} // namespace

extern "C" {

int32_t shading_set_dbg_out(int32_t flags)
{
	g_dbg = flags;
	return 0;
}

int32_t shading_vig_calibrate(vig_calib_param *p)
{
	if (!p || !p->raw_in || !p->raw_out)
		return SHADING_ERR;
	frame f = {p->raw_in, p->width, p->height, p->bayer_start & 0xFFu};
	if (f.code > ecs::kBayerCodeMax || f.w < uint32_t(kMinSize) || f.h < uint32_t(kMinSize))
		return SHADING_ERR;

	// profile only ever raises the maximum and lowers the minima, so values from an earlier call
	// must be cleared. 255 is the highest level a 12-bit sample reaches on its scale.
	g_max = 0;
	g_min = g_min2 = g_min3 = 255;
	for (int k = kFromTop; k <= kFromLowerLeft; k++)
		profile(f, static_cast<profile_kind>(k));
	vig_log("step1, g_max = %d, g_min = %d, g_min2 = %d, g_min3 = %d\r\n", g_max, g_min, g_min2, g_min3);
	// g_max divides the ratios below. It is also still 0 if no profile could be taken.
	if (g_max == 0)
		return SHADING_ERR;
	float a1 = float(g_min) / g_max, a2 = float(g_min2) / g_max, a3 = float(g_min3) / g_max;
	vig_log("step2, autocenter_rto = {%.2f, %.2f, %.2f}\r\n", double(a1), double(a2), double(a3));

	size_t px = size_t(f.w) * f.h;
	vig_buffers b;
	b.half = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * (px / 4)));
	b.green = static_cast<float *>(malloc(sizeof(float) * px));
	b.radius = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * px));
	b.dx = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * f.w));
	b.dy = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * f.h));
	if (!b.half || !b.green || !b.radius || !b.dx || !b.dy)
		return SHADING_ERR;

	green_image(f, b);
	float m = centre_map(f, b);
	vig_log("step3, max of (%dx%d) = %.2f\r\n", int(kMap), int(kMap), double(m));
	if (!find_ring(a1, a2, a3, m)) {
		printf("The center point is deviated, please confirm the lens assembly!! \r\n");
		return SHADING_ERR;
	}

	uint32_t cnt = 0;
	double sx = 0, sy = 0;
	for (uint32_t j = 0; j < kMap; j++)
		for (uint32_t i = 0; i < kMap; i++)
			if (g_mask[j][i]) {
				cnt++;
				sx += i;
				sy += j;
			}
	vig_log("step5, cnt = %d (/%d)\r\n", int(cnt), int(kMap * kMap));
	if (cnt == 0)
		return SHADING_ERR;
	double senx = sx / cnt, seny = sy / cnt;
	vig_log("step6, senx = %.2f(/%d), seny = %.2f(/%d) \r\n", senx, int(kMap), seny, int(kMap));
	double px_x = clampd((senx + 1) * f.w / kMap - 1, kCentreMargin, double(f.w) - kCentreMargin);
	double px_y = clampd((seny + 1) * f.h / kMap - 1, kCentreMargin, double(f.h) - kCentreMargin);
	int32_t mx = int32_t(px_x), my = int32_t(px_y);
	vig_log("step7, senx = %.2f, seny = %.2f \r\n", px_x, px_y);
	vig_rule();
	vig_log("step7, mx = %d, my = %d \r\n", mx, my);

	// Offsets from the centre to the near and far edges; bit 0 of k picks the x offset and bit 1
	// the y offset, which covers the four corners.
	double cxs[2] = {double(mx + 1), double(mx + 1) - f.w}, cys[2] = {double(my + 1), double(my + 1) - f.h};
	double corner[4];
	uint32_t ui_radius = 0;
	for (int k = 0; k < 4; k++) {
		corner[k] = sqrt(cxs[k & 1] * cxs[k & 1] + cys[k >> 1] * cys[k >> 1]);
		uint32_t r = uint32_t(corner[k]);
		ui_radius = r > ui_radius ? r : ui_radius;
	}
	vig_log("step8, r = {%.2f, %.2f, %.2f, %.2f} \r\n", corner[0], corner[1], corner[2], corner[3]);
	// A nonzero position from the caller replaces the detected one, per axis. Positions count from
	// 1, which is why 1 is added to pixel indices below.
	int64_t centre_x = p->iVigX ? p->iVigX : mx + 1, centre_y = p->iVigY ? p->iVigY : my + 1;
	vig_log("step9, uiRadius = %d, iVigX = %d, iVigY = %d\r\n", int(ui_radius), int(centre_x), int(centre_y));
	uint32_t ui_cx = uint32_t(1000 * centre_x / int64_t(f.w)), ui_cy = uint32_t(1000 * centre_y / int64_t(f.h));
	vig_log("step10, uiCenterX = %d(/1000), uiCenterY = %d(/1000) \r\n", int(ui_cx), int(ui_cy));
	vig_rule();

	// Radius map: uiRadius maps to 1024.
	uint64_t scale = 1048576u / ui_radius;
	scale = scale > 4095 ? 4095 : scale;
	// Scales a distance to map radii and squares it. With uiRadius 1100 the scale is 953, and a
	// distance of 1100 becomes 1023. The limit before squaring keeps the sum of both axes well
	// inside 32 bits.
	auto squared = [&](int64_t d) {
		uint64_t v = (uint64_t(d < 0 ? -d : d) * scale) >> 10;
		v = v > kMaxRadius ? kMaxRadius : v;
		return uint32_t(v * v);
	};
	for (uint32_t x = 0; x < f.w; x++)
		b.dx[x] = squared(int64_t(x) + 1 - centre_x);
	for (uint32_t y = 0; y < f.h; y++)
		b.dy[y] = squared(int64_t(y) + 1 - centre_y);
	uint32_t top = 0;
	for (uint32_t y = 0; y < f.h; y++) {
		uint16_t *row = b.radius + size_t(y) * f.w;
		for (uint32_t x = 0; x < f.w; x++) {
			uint32_t r = uint32_t(sqrt(double(b.dx[x] + b.dy[y])) + 0.5);
			// Two limited axes can still combine to more than 1023, and the radius serves as an
			// index into tables of 1024 entries.
			r = r > kMaxRadius ? kMaxRadius : r;
			row[x] = uint16_t(r);
			top = r > top ? r : top;
		}
	}
	vig_log("step11, uiMaxRadius = %d \r\n", int(top));

	// Mean green level per radius.
	uint32_t count[kRadii] = {};
	// The table is static and still holds the previous calibration, while the sums below add to
	// it.
	for (uint32_t r = 0; r < kRadii; r++)
		g_gain_tbl[r] = 0;
	for (size_t i = 0; i < px; i++) {
		g_gain_tbl[b.radius[i]] += b.green[i];
		count[b.radius[i]]++;
	}
	// A radius that no pixel falls on gets 0 instead of a division by zero.
	for (uint32_t r = 0; r <= top; r++)
		g_gain_tbl[r] = count[r] ? g_gain_tbl[r] / count[r] : 0;
	print_table_f("step12, gain_tbl = { \r\n", g_gain_tbl, top + 1);

	smooth_gain_table(top);
	apply_ratio(top, p->ratio);

	float node_gain[VIG_NODE_NUM];
	// With top = 1023 the step is 63.875, so node 8 reads radius 511 and node 16 reads 1022.
	float step = float(int32_t(top) - 1) / 16.0f;
	for (uint32_t k = 0; k < VIG_NODE_NUM; k++) {
		int at = int(float(k) * step);
		at = at < 0 ? 0 : at > int(kMaxRadius) ? int(kMaxRadius) : at;
		node_gain[k] = g_vig_tblf[at];
	}
	for (uint32_t k = 1; k < VIG_NODE_NUM; k++) {
		// Rounds to the nearest step: a gain of 1.5 is stored as 512.
		int32_t v = int32_t(floor((node_gain[k] - 1.0f) * 1024.0f + 0.5f));
		p->vig_tbl[k] = uint32_t(v < 0 ? 0 : v > kNodeMax ? kNodeMax : v);
	}

	// Corrected frame, the gain interpolated between nodes 64 radii apart.
	float gain[kRadii];
	for (uint32_t r = 0; r < kRadii; r++) {
		// Radius 100 lies in segment 1 at offset 36, so it takes 36/64 of node 2 and 28/64 of node
		// 1. The largest radius falls in segment 15, so k + 1 stays within the nodes.
		uint32_t k = r / 64, f64 = r % 64;
		gain[r] = (float(f64) * node_gain[k + 1] + float(64 - f64) * node_gain[k]) / 64.0f;
	}
	for (size_t i = 0; i < px; i++) {
		uint32_t v = uint32_t(float(p->raw_in[i]) * gain[b.radius[i]]);
		// Bright pixels are limited to the 12-bit maximum, since a gain above 1 can push them past
		// it.
		p->raw_out[i] = uint16_t(v > kRawMax ? kRawMax : v);
	}
	// All failure returns lie before the first write to the results, so a failed call leaves the
	// caller's structure and output frame unchanged.
	p->node_num = VIG_NODE_NUM;
	p->uiCenterX = ui_cx;
	p->uiCenterY = ui_cy;
	return 0;
}

} // extern "C"
