// Colour-shading (ECS) calibration and its simulation.
#include "isp_shading.h"

#include <stdio.h>

#include "ecs_grid.h"
#include "sat_math.h"

namespace {

constexpr uint64_t kRatioScale = 1000;     // colour ratios in thousandths
constexpr uint32_t kFirstCaseMark = 99;    // printed in place of a k value
// A node without green against its red or blue needs an unbounded gain;
// it is carried as this and ends at the cap like any other large gain.
constexpr uint64_t kUnbounded = uint64_t(1) << 40;

ecs::rgb g_avg[ECS_TBL_SIZE];

uint32_t gain_cap(uint64_t g)
{
	return g > ECS_GAIN_MAX ? ECS_GAIN_MAX : static_cast<uint32_t>(g);
}

int32_t node_error(const ecs::rgb &a, uint64_t gr, uint64_t gb, uint64_t KR, uint64_t KB, uint64_t k)
{
	printf("%d %d %d\r\n", static_cast<int>(a.r), static_cast<int>(a.g), static_cast<int>(a.b));
	printf("%d %d %d %d %d\r\n", static_cast<int>(gr), static_cast<int>(gb), static_cast<int>(KR),
	       static_cast<int>(KB), static_cast<int>(k));
	return SHADING_ERR;
}

// Gains that give a node (averages a, none 0) the colour ratios KR, KB of
// the brightest point, the smallest gain being 1.0; -10 when they fall
// outside what the table can hold.
int32_t node_gains(const ecs::rgb &a, uint64_t KR, uint64_t KB, uint32_t *entry)
{
	uint64_t gr = kRatioScale * a.g / a.r, gb = kRatioScale * a.g / a.b;
	uint64_t rg, gg, bg;
	if (gr > KR && gb > KB) {
		// The 32-bit product is the format's own overflow check; a zero
		// reference (a black frame) has no colour to match either.
		if (KR == 0 || KB == 0 || static_cast<uint32_t>(256u * gr) < KR)
			return node_error(a, gr, gb, KR, KB, kFirstCaseMark);
		gg = ECS_GAIN_ONE;
		rg = 256 * gr / KR;
		bg = 256 * gb / KB;
	} else {
		uint64_t kR = gr ? kRatioScale * KR / gr : kUnbounded;
		uint64_t kB = gb ? kRatioScale * KB / gb : kUnbounded;
		if (kB <= kR) {
			if (256 * kR < kRatioScale || KB == 0)
				return node_error(a, gr, gb, KR, KB, kR);
			rg = ECS_GAIN_ONE;
			gg = 256 * kR / kRatioScale;
			bg = sat_mul_u64(256 * kR, a.g) / KB / a.b;
		} else {
			if (256 * kB < kRatioScale || KR == 0)
				return node_error(a, gr, gb, KR, KB, kB);
			uint64_t t = sat_mul_u64(256 * kB, a.g) / KR;
			if (t < a.r)
				return node_error(a, gr, gb, KR, KB, kB);
			bg = ECS_GAIN_ONE;
			gg = 256 * kB / kRatioScale;
			rg = t / a.r;
		}
	}
	*entry = ECS_ENTRY(gain_cap(rg), gain_cap(gg), gain_cap(bg));
	return 0;
}

} // namespace

extern "C" {

int32_t shading_ecs_calibrate(ecs_calib_param *p)
{
	if (!p || !p->raw_in || p->bayer_start > ecs::kBayerCodeMax)
		return SHADING_ERR;
	uint32_t rmax = 0, gmax = 0, bmax = 0;
	for (uint32_t r = 0; r < ecs::kNodes; r++) {
		ecs::span row = ecs::node_row(r, p->height);
		for (uint32_t c = 0; c < ecs::kNodes; c++) {
			ecs::span col = ecs::node_col(c, p->width);
			ecs::rgb a = ecs::block_average(p->raw_in, p->width, p->height, col.start, row.start, col.len,
							row.len, p->bayer_start);
			g_avg[r * ecs::kNodes + c] = a;
			rmax = a.r > rmax ? a.r : rmax;
			gmax = a.g > gmax ? a.g : gmax;
			bmax = a.b > bmax ? a.b : bmax;
		}
	}
	uint64_t KR = rmax ? kRatioScale * gmax / rmax : 0;
	uint64_t KB = bmax ? kRatioScale * gmax / bmax : 0;
	for (uint32_t i = 0; i < ECS_TBL_SIZE; i++) {
		ecs::rgb a = g_avg[i];
		a.r = a.r ? a.r : 1;
		a.g = a.g ? a.g : 1;
		a.b = a.b ? a.b : 1;
		int32_t rc = node_gains(a, KR, KB, &p->ecs_tbl[i]);
		if (rc)
			return rc;
	}
	return 0;
}

int32_t shading_ecs_simulate(ecs_sim_param *p)
{
	if (!p || !p->raw_in || !p->raw_out || p->bayer_start > ecs::kBayerCodeMax)
		return SHADING_ERR;
	if (!ecs::apply_table(p->raw_in, p->raw_out, p->width, p->height, p->bayer_start, p->ecs_tbl))
		return SHADING_ERR;
	return 0;
}

static char shading_ver[64] = "isp_lib_shading_ver_1_0_0";

const char *isp_lib_get_shading_ver(void)
{
	return shading_ver;
}

} // extern "C"
