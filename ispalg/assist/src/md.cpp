// Motion detection: per-channel masking, frame accumulation and comparison
// with the previous average.
#include "isp_md.h"

#include <string.h>

namespace {

// Decides, separately for each channel, whether a grid of cell values changed between two
// successive averages. md_trig_flow takes one frame: it refreshes a stale mask, scales and masks
// the values, then either adds them to the running sum or averages that sum and hands it to
// md_alg_start. The md_alg functions can also be called directly, but they work on the same g_ch
// entry and so share its mask, reference and warm-up count.
constexpr uint32_t kRegionSide = 4;     // cells per region side
constexpr uint32_t kRegionsAcross = 8;
constexpr uint32_t kRegionNum = 64;
constexpr uint16_t kWarmupEvaluations = 2;
constexpr uint32_t kMotionUnknown = 2;  // before the channel's first frame

struct md_channel {
	md_param param;
	md_rslt rslt;
	// Set when the parameters change; the next md_trig_flow rebuilds the mask, replacing one set
	// directly through md_alg_set_mask.
	bool mask_stale;
	uint8_t mask[MD_CELL_NUM];
	uint16_t ref[MD_CELL_NUM];
	uint16_t warmup;
	// Outcome of the last evaluation, kept so that motion holds its value while frames are being
	// accumulated.
	int32_t verdict;
	// Wide enough for 255 frames of 12-bit values: a 16-bit sum would wrap
	// from the 17th frame on and average garbage.
	uint32_t acc[MD_CELL_NUM];
	uint32_t frames;
};

md_channel make_channel()
{
	md_channel c = {};
	c.param = md_param{4, 0xFFFFFFFFu, 0xFFFFFFFFu, 15, 500, 10};
	c.rslt.motion = kMotionUnknown;
	c.mask_stale = true;
	return c;
}

md_channel g_ch[MD_CHANNEL_NUM] = {make_channel(), make_channel()};

bool region_enabled(uint32_t k, uint32_t lo, uint32_t hi)
{
	if (k >= kRegionNum)
		return false;
	// Two words are needed for 64 regions, since shifting a 32-bit value by 32 or more is
	// undefined: region 40 is bit 8 of hi.
	return ((k < 32 ? lo >> k : hi >> (k - 32)) & 1u) != 0;
}

} // namespace

extern "C" {

int32_t md_set_param(uint32_t ch, const md_param *param)
{
	if (ch >= MD_CHANNEL_NUM)
		return MD_ERR_CHANNEL;
	g_ch[ch].param = *param;
	g_ch[ch].mask_stale = true;
	return 0;
}

int32_t md_get_param(uint32_t ch, md_param *param)
{
	if (ch >= MD_CHANNEL_NUM)
		return MD_ERR_CHANNEL;
	*param = g_ch[ch].param;
	return 0;
}

int32_t md_get_rslt(uint32_t ch, md_rslt *rslt)
{
	if (ch >= MD_CHANNEL_NUM)
		return MD_ERR_CHANNEL;
	*rslt = g_ch[ch].rslt;
	return 0;
}

int32_t md_alg_set_mask(uint32_t ch, uint32_t mask_lo, uint32_t mask_hi, uint32_t width, uint32_t height)
{
	if (ch >= MD_CHANNEL_NUM || width > MD_CELL_W || uint64_t(width) * height > MD_CELL_NUM)
		return MD_ERR_CHANNEL;
	uint8_t *mask = g_ch[ch].mask;
	for (uint32_t r = 0; r < height; r += kRegionSide)
		for (uint32_t c = 0; c < width; c += kRegionSide) {
			// Regions are numbered row by row: the cell at row 8, column 12 lies in region 2 * 8 +
			// 3 = 19.
			uint8_t on = region_enabled((r / kRegionSide) * kRegionsAcross + c / kRegionSide,
						    mask_lo, mask_hi);
			// Both edges stop at the grid: a block past the right edge
			// would otherwise spill into the next row's first cells.
			for (uint32_t y = r; y < r + kRegionSide && y < height; y++)
				for (uint32_t x = c; x < c + kRegionSide && x < width; x++)
					mask[y * width + x] = on;
		}
	return 0;
}

int32_t md_alg_la_process(uint32_t ch, uint16_t *la, uint32_t count)
{
	if (ch >= MD_CHANNEL_NUM || count > MD_CELL_NUM)
		return MD_ERR_CHANNEL;
	const uint8_t *mask = g_ch[ch].mask;
	// Works in place, so a second call on the same buffer would shift the values again. A value of
	// 1000 becomes 62, or 0 where the mask is off.
	for (uint32_t i = 0; i < count; i++)
		la[i] = static_cast<uint16_t>((la[i] >> 4) * mask[i]);
	return 0;
}

int32_t md_alg_start(uint32_t ch, const md_alg_input *in, md_rslt *out)
{
	if (ch >= MD_CHANNEL_NUM)
		return MD_ERR_CHANNEL;
	md_channel &c = g_ch[ch];
	uint32_t cnt = 0, sum = 0;
	for (uint32_t i = 0; i < MD_CELL_NUM; i++) {
		uint32_t a = in->avg[i], r = c.ref[i];
		uint32_t d = a > r ? a - r : r - a;
		out->cell_flag[i] = d > in->cell_th;
		cnt += out->cell_flag[i];
		// The sum takes in every difference, even those too small to set a cell flag.
		sum += d;
	}
	memcpy(c.ref, in->avg, sizeof(c.ref));
	// The reference starts at zero, so the first comparison would see the whole picture as change.
	// The first two evaluations only update the reference and report nothing.
	if (c.warmup < kWarmupEvaluations) {
		c.warmup++;
		out->change_cnt = 0;
		out->change_sum = 0;
		memset(out->cell_flag, 0, sizeof(out->cell_flag));
		return 0;
	}
	out->change_cnt = static_cast<uint16_t>(cnt);
	out->change_sum = sum;
	// Both limits must be exceeded; reaching one exactly is not motion.
	return cnt > in->cnt_th && sum > in->sum_th ? 1 : 0;
}

int32_t md_trig_flow(uint32_t ch, uint16_t *la)
{
	if (ch >= MD_CHANNEL_NUM)
		return MD_ERR_CHANNEL;
	md_channel &c = g_ch[ch];
	if (c.mask_stale) {
		md_alg_set_mask(ch, c.param.mask_lo, c.param.mask_hi, MD_CELL_W, MD_CELL_H);
		c.mask_stale = false;
	}
	md_alg_la_process(ch, la, MD_CELL_NUM);
	if (c.frames == 0) {
		// Assigning instead of adding discards the previous sum, so nothing has to be cleared
		// after an evaluation.
		for (uint32_t i = 0; i < MD_CELL_NUM; i++)
			c.acc[i] = la[i];
		c.frames = 1;
	} else if (c.frames < c.param.acc_frames) {
		for (uint32_t i = 0; i < MD_CELL_NUM; i++)
			c.acc[i] += la[i];
		c.frames++;
	} else {
		// With acc_frames 4, calls 1 to 4 accumulate and call 5 evaluates without adding its own
		// values. frames is at least 1 here, so the division is defined even for acc_frames 0.
		uint16_t avg[MD_CELL_NUM];
		for (uint32_t i = 0; i < MD_CELL_NUM; i++)
			avg[i] = static_cast<uint16_t>(c.acc[i] / c.frames);
		md_alg_input in = {MD_CELL_W, MD_CELL_H, avg, c.param.cell_th, c.param.cnt_th, c.param.sum_th};
		c.verdict = md_alg_start(ch, &in, &c.rslt);
		c.frames = 0;
	}
	// Replaces the initial kMotionUnknown from the first frame on, even before an evaluation has
	// run.
	c.rslt.motion = c.verdict == 1 ? 1 : 0;
	return 0;
}

static char md_ver[64] = "isp_lib_md_ver_1_0_0";

const char *isp_lib_get_md_ver(void)
{
	return md_ver;
}

} // extern "C"
