// Run-time luma ratios between stitched sensors: the brightness on both
// sides of each seam, read from each sensor's statistics at the grid
// points its warp table maps into the overlap.
#include "isp_stitch.h"

#include <stdio.h>

#include "sat_math.h"
#include "stitch_debug.h"

namespace {

constexpr uint32_t kRatioOne = 256;
constexpr uint32_t kLaCells = STITCH_LA_W;

int32_t g_debug;

bool luma_debug()
{
	return g_debug == 1;
}

// Statistics cell of one grid point along an axis; false for a point
// outside the sensor frame.
bool cell_of(uint32_t v, uint32_t size, uint32_t *cell)
{
	if (size == 0) {
		*cell = 0;
		return true;
	}
	if (v >= size)
		return false;
	*cell = static_cast<uint32_t>(uint64_t(kLaCells) * v / size);
	return true;
}

void print_input(const stitch_luma_param *p)
{
	printf("frame num = %d\r\n", int(p->frame_num));
	printf("(W , H):\r\n");
	for (uint32_t j = 0; j < p->frame_num; j++)
		printf("(%d , %d) (%d, %d)\r\n", int(p->frm_w[j]), int(p->frm_h[j]), int(p->ovl_w[j]), int(p->ovl_h[j]));
	printf("2DLUT SIZE = %d:\r\n", int(p->lut_size));
	printf("2DLUT:\r\n");
	for (uint32_t j = 0; j < p->frame_num; j++) {
		const uint32_t *t = p->lut[j];
		if (t && p->lut_size > 0)
			printf("0x%x, 0x%x, 0x%x, 0x%x\r\n", t[0], t[1], t[2], t[3]);
	}
	printf("LA:\r\n");
	for (uint32_t j = 0; j < p->frame_num; j++)
		printf("%d, %d, %d, %d\r\n", p->la[j][0], p->la[j][1], p->la[j][2], p->la[j][3]);
}

// One seam's gain from the brighter side's over the darker side's level:
// at least 1.0, at most max_ratio (a max_ratio below 1.0 allows none).
uint64_t seam_gain(uint64_t bright, uint64_t dark, uint32_t max_ratio)
{
	uint64_t f = kRatioOne * bright / (dark ? dark : 1);
	uint64_t cap = max_ratio > kRatioOne ? max_ratio : kRatioOne;
	return f >= cap ? cap : f < kRatioOne ? kRatioOne : f;
}

} // namespace

int32_t stitch_debug_flag()
{
	return g_debug;
}

extern "C" {

void stitch_set_dbg_out(int32_t flag)
{
	g_debug = flag;
}

int32_t calc_overlap_luma(uint32_t id, const stitch_luma_param *p, uint32_t left_num, uint32_t right_start,
			  uint32_t luma[2])
{
	if (!p || !luma || id >= STITCH_MAX_SENSOR || p->lut_size > STITCH_LUT_PITCH)
		return -1;
	uint32_t n = p->lut_size;
	luma[0] = luma[1] = 0;
	if (n == 0)
		return 0;
	const uint32_t *lut = p->lut[id];
	if (!lut)
		return -1;
	uint64_t sum[2] = {0, 0};
	uint32_t cnt[2] = {0, 0};
	left_num = left_num > n ? n : left_num;
	for (uint32_t r = 0; r < n; r++)
		for (uint32_t c = 0; c < n; c++) {
			int side = c < left_num ? 0 : c >= right_start ? 1 : -1;
			if (side < 0)
				continue;
			uint32_t e = lut[r * STITCH_LUT_PITCH + c], cx, cy;
			if (!cell_of((e >> 2) & 0x3FFFu, p->src_w, &cx) || !cell_of(e >> 18, p->src_h, &cy))
				continue;
			uint32_t v = p->la[id][cy * kLaCells + cx];
			// A point in both ranges (they overlap) counts on both sides.
			if (c < left_num) {
				sum[0] += v;
				cnt[0]++;
			}
			if (c >= right_start) {
				sum[1] += v;
				cnt[1]++;
			}
		}
	for (int k = 0; k < 2; k++)
		luma[k] = cnt[k] ? static_cast<uint32_t>(sum[k] / cnt[k]) : 0;
	return 0;
}

int32_t stitch_auto_luma_ratio_proces(stitch_luma_param *p)
{
	if (!p) {
		printf("[AUTO_LUMA_RATIO_ERR] NULL data structure pointer!\n");
		return -1;
	}
	uint32_t num = p->frame_num, n = p->lut_size;
	if (num > STITCH_MAX_SENSOR || n > STITCH_LUT_PITCH)
		return -1;
	if (num == 0)
		return 0;
	if (luma_debug())
		print_input(p);

	uint32_t left_num[STITCH_MAX_SENSOR] = {}, right_start[STITCH_MAX_SENSOR] = {};
	for (uint32_t j = 0; j < num; j++) {
		if (p->frm_w[j] == 0)
			break;
		uint32_t prev = (j + num - 1) % num;
		left_num[j] = sat_u32(uint64_t(n) * p->ovl_w[prev] / p->frm_w[j]);
		uint64_t right = uint64_t(n) * p->ovl_w[j] / p->frm_w[j];
		right_start[j] = right > n ? 0 : n - static_cast<uint32_t>(right);
		if (luma_debug())
			printf("id = %d, left_num = %d, right_num = %d\r\n", int(j), int(left_num[j]), int(right_start[j]));
	}
	uint32_t side[STITCH_MAX_SENSOR][2];
	for (uint32_t j = 0; j < num; j++) {
		if (calc_overlap_luma(j, p, left_num[j], right_start[j], side[j]) < 0)
			return -1;
		if (luma_debug())
			printf("id = %d, left_luma = %d, right_luma = %d\r\n", int(j), int(side[j][0]), int(side[j][1]));
	}

	// Each seam compares the two sides as the ratios so far correct them,
	// so corrections chain along the sensors.
	uint64_t ratio[STITCH_MAX_SENSOR];
	for (uint32_t j = 0; j < num; j++)
		ratio[j] = kRatioOne;
	for (uint32_t i = 0; i + 1 < num; i++) {
		uint64_t a = side[i][1], b = side[i + 1][0];
		if (a * ratio[i] >= b * ratio[i + 1]) {
			uint64_t g = seam_gain(a * ratio[i], (b ? b : 1) * ratio[i + 1], p->max_ratio);
			ratio[i + 1] = sat_u32(g * ratio[i + 1] / kRatioOne);
		} else {
			uint64_t g = seam_gain(b * ratio[i + 1], (a ? a : 1) * ratio[i], p->max_ratio);
			for (uint32_t k = 0; k <= i; k++)
				ratio[k] = sat_u32(g * ratio[k] / kRatioOne);
		}
	}
	for (uint32_t j = 0; j < num; j++) {
		p->luma_ratio[j] = static_cast<uint32_t>(ratio[j]);
		if (luma_debug())
			printf("id = %d, luma_ratio = %d\r\n", int(j), int(p->luma_ratio[j]));
	}
	return 0;
}

} // extern "C"
