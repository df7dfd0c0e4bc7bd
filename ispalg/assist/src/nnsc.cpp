// Scene-classifier adjustment: score grouping, multi-scene boost, temporal
// smoothing, hysteresis remap, scene-change detection and the outputs.
#include "isp_nnsc.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Turns classifier scores into an on/off decision for each scene type and derives exposure,
// white-balance and image-quality adjustments from those decisions. The setters copy their input
// into one global state, and nnsc_adj_cal works on that state. A calculation first passes its
// gates (test mode, new scores, scene-change verdict), then groups the scores by type, boosts
// strong pairs, smooths across calls and applies hysteresis before the outputs are derived.
// Smoothed scores, decisions and the detector's reference persist between calls, so a result
// depends on the call history and calls must not overlap.
constexpr uint32_t kScoreSumMin = 91, kScoreSumMax = 109;
// kSensitiveMax is also the base of the frame counts in scd_auto, so raising it lengthens the runs
// needed there as well as widening the accepted range.
constexpr uint32_t kSensitiveMax = 10, kStrengthMax = 200, kDiffNumMax = 1024;
constexpr uint32_t kHysteresis = 10;
constexpr uint32_t kSmoothJump = 30;     // beyond this the smoothing takes 1/4 steps
constexpr uint32_t kRemapOn = 100;
constexpr uint32_t kDeviationBand = 19;  // per-cell structure change that counts
// This slot feeds no scene type; it only counts towards the score sum.
constexpr uint32_t kOtherSlot = 6;
constexpr uint32_t kStatCells = NNSC_STAT_W * NNSC_STAT_H;

// Names padded as the lines print them.
const char *const kTypeName[NNSC_TYPE_NUM] = {
	"NNSC_TYPE_BACKLIGHT", "NNSC_TYPE_FOGGY", "NNSC_TYPE_GRASS", "NNSC_TYPE_SKIN_COLOR",
	"NNSC_TYPE_SNOWFIELD",
};

struct nnsc_state {
	nnsc_score score;
	bool fresh; // new scores since the last calculation
	nnsc_param param;
	test_mode tmode;
	scd_control ctrl;
	scd_param sparam;
	int32_t dbg;
	uint32_t smooth[NNSC_TYPE_NUM];
	// Holds either 0 or kRemapOn. The previous value is an input to the next hysteresis step.
	uint32_t remap[NNSC_TYPE_NUM];
	uint32_t scene; // bit t: type t on
	nnsc_scd_statistic stat;
	// A zero in any plane means that no reference has been taken yet.
	uint32_t ref_total[3];
	uint16_t ref_dev[kStatCells];
	bool stable;
	// Lengths of the current runs of stable and of changed frames; in scd_auto, extending one
	// clears the other.
	uint32_t s_cnt, c_cnt;
};

nnsc_state make_state()
{
	nnsc_state s = {};
	// Putting the whole sum in the slot without a type passes the sum check while every type
	// scores 0, so a calculation before the first nnsc_set_score has valid input.
	s.score.score[kOtherSlot] = 100;
	s.fresh = true;
	for (uint32_t t = 0; t < NNSC_TYPE_NUM; t++)
		s.param.type[t] = nnsc_type_param{5, t == NNSC_TYPE_SKIN_COLOR ? 150u : 100u};
	s.ctrl = scd_control{1, 1, 0};
	s.sparam = scd_param{7, 5, 200};
	return s;
}

nnsc_state g = make_state();

__attribute__((format(printf, 2, 3))) void nnsc_log(int32_t bits, const char *fmt, ...)
{
	if ((g.dbg & bits) == 0)
		return;
	va_list ap;
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
}

// A 64-bit sum: eight 32-bit scores must not wrap into the valid band.
uint64_t score_sum(const nnsc_score &s)
{
	uint64_t sum = 0;
	for (uint32_t v : s.score)
		sum += v;
	return sum;
}

bool score_sum_ok(uint64_t sum)
{
	// Both ends are accepted. A passing sum also limits each single slot to 109, which keeps the
	// later 32-bit arithmetic small.
	return sum >= kScoreSumMin && sum <= kScoreSumMax;
}

uint32_t score_threshold(uint32_t s)
{
	// The two lines meet at s = 5: 0 gives 100, 5 gives 70, 6 gives 66 and 10 gives 50. The range
	// check in nnsc_set_param keeps the subtraction from wrapping.
	return s <= 5 ? 100 - 6 * s : 90 - 4 * s;
}

void dump_param()
{
	printf("nnsc_param : \r\n");
	for (uint32_t t = 0; t < NNSC_TYPE_NUM; t++)
		printf("  %-21s: sensitive = %d, adj_strength = %d \r\n", kTypeName[t],
		       static_cast<int>(g.param.type[t].sensitive), static_cast<int>(g.param.type[t].adj_strength));
	printf("test_mode : \r\n");
	printf("  enable            = %d \r\n", g.tmode.enable);
	printf("  mode_type         = %d \r\n", static_cast<int>(g.tmode.mode_type));
	printf("scd_control : \r\n");
	printf("  enable            = %d \r\n", g.ctrl.enable);
	printf("  auto_enable       = %d \r\n", g.ctrl.auto_enable);
	printf("  manual_stable     = %d \r\n", g.ctrl.manual_stable);
	printf("scd_param : \r\n");
	printf("  stable_sensitive  = %d \r\n", static_cast<int>(g.sparam.stable_sensitive));
	printf("  change_sensitive  = %d \r\n", static_cast<int>(g.sparam.change_sensitive));
	printf("  g_diff_num_th     = %d \r\n", static_cast<int>(g.sparam.g_diff_num_th));
}

// Per-cell deviation of G from its mean, in percent of the mean.
void g_deviation(const uint16_t *gp, uint32_t total_g, uint16_t *dev)
{
	uint32_t m = total_g / kStatCells;
	for (uint32_t i = 0; i < kStatCells; i++) {
		// The integer mean is 0 when the total is below the cell count; dividing by it must be
		// avoided.
		if (m == 0) {
			dev[i] = 0;
			continue;
		}
		uint32_t d = gp[i] > m ? gp[i] - m : m - gp[i];
		// With a mean of 200, a cell of 250 or of 150 gives 25.
		uint32_t pct = 100u * d / m;
		dev[i] = static_cast<uint16_t>(pct > UINT16_MAX ? UINT16_MAX : pct);
	}
}

// Colour-ratio change against the reference, 100 = unchanged; 0 when a
// reference ratio is 0.
uint32_t ratio_change(uint32_t g_cur, uint32_t c_cur, uint32_t g_ref, uint32_t c_ref)
{
	// Neither c_cur nor c_ref may be 0; scd_auto ensures this before calling. Ratios carry 8
	// fractional bits: 300/200 gives 384, a reference of 400/200 gives 512, and the result is
	// 38400 / 512 = 75.
	uint64_t cur = 256ull * g_cur / c_cur, ref = 256ull * g_ref / c_ref;
	if (ref == 0)
		return 0;
	uint64_t v = 100 * cur / ref;
	return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Automatic scene-change detector: 1 stable, 0 changed, or -32.
int32_t scd_auto()
{
	uint32_t total[3] = {0, 0, 0};
	const uint16_t *plane[3] = {g.stat.r, g.stat.g, g.stat.b};
	for (int p = 0; p < 3; p++)
		for (uint32_t i = 0; i < kStatCells; i++)
			total[p] += plane[p][i];
	// Red and blue totals are divisors in ratio_change. Returning here leaves the run counters and
	// the reference as they were.
	if (total[0] == 0 || total[1] == 0 || total[2] == 0) {
		nnsc_log(NNSC_DBG_SCD, "total_ca_r = %d, total_ca_g = %d, total_ca_b = %d \r\n",
			 static_cast<int>(total[0]), static_cast<int>(total[1]), static_cast<int>(total[2]));
		nnsc_log(NNSC_DBG_GENERAL, "nnsc_scd error !! \r\n");
		return NNSC_ERR_SCORE;
	}
	// Without a reference both ratio changes stay 0, which lies outside the window below, and the
	// frame counts as changed.
	bool have_ref = g.ref_total[0] != 0 && g.ref_total[1] != 0 && g.ref_total[2] != 0;
	uint32_t ca_g2r = 0, ca_g2b = 0;
	if (have_ref) {
		ca_g2r = ratio_change(total[1], total[0], g.ref_total[1], g.ref_total[0]);
		ca_g2b = ratio_change(total[1], total[2], g.ref_total[1], g.ref_total[2]);
	}
	uint16_t dev[kStatCells];
	g_deviation(g.stat.g, total[1], dev);
	uint32_t ac_cnt = 0;
	for (uint32_t i = 0; i < kStatCells; i++) {
		uint32_t d = dev[i] > g.ref_dev[i] ? dev[i] - g.ref_dev[i] : g.ref_dev[i] - dev[i];
		ac_cnt += d > kDeviationBand;
	}
	// The window is wider once the scene is stable, so a ratio wavering by 2 percent does not end
	// a stable state that it could not have started.
	uint32_t lo = g.stable ? 98 : 99, hi = g.stable ? 102 : 101;
	bool frame_stable = have_ref && ca_g2r >= lo && ca_g2r <= hi && ca_g2b >= lo && ca_g2b <= hi &&
			    ac_cnt <= g.sparam.g_diff_num_th;
	nnsc_log(NNSC_DBG_SCD, "temp scene_stable = %d, (ca_g2r = %d, ca_g2b = %d) (ac_cnt = %d)\r\n",
		 frame_stable ? 1 : 0, static_cast<int>(ca_g2r), static_cast<int>(ca_g2b), static_cast<int>(ac_cnt));
	int32_t verdict;
	if (frame_stable) {
		// Stops at the maximum instead of wrapping to 0, which would look like a new run.
		g.s_cnt += g.s_cnt < UINT32_MAX;
		g.c_cnt = 0;
		// A sensitivity of 7 asks for 10 - 7 = 3 stable frames in a row; 10 is satisfied by the
		// first. The limit in nnsc_set_scd_param prevents a negative difference.
		verdict = g.s_cnt >= kSensitiveMax - g.sparam.stable_sensitive ? 1 : 0;
	} else {
		g.c_cnt += g.c_cnt < UINT32_MAX;
		g.s_cnt = 0;
		// Until the run of changed frames is long enough the verdict remains 1, so a short
		// disturbance neither reports a change nor replaces the reference.
		verdict = g.c_cnt >= kSensitiveMax - g.sparam.change_sensitive ? 0 : 1;
	}
	if (verdict == 1) {
		g.stable = true;
	} else {
		// The reference moves only with a verdict of 0. While the scene is held stable, slow drift
		// therefore adds up against a fixed frame and is eventually noticed.
		memcpy(g.ref_total, total, sizeof(total));
		memcpy(g.ref_dev, dev, sizeof(dev));
		g.stable = false;
	}
	nnsc_log(NNSC_DBG_SCD, "auto : final scene_stable = %d (s_cnt = %d, c_cnt = %d)\r\n", verdict,
		 static_cast<int>(g.s_cnt), static_cast<int>(g.c_cnt));
	return verdict;
}

// Verdict of the scene-change stage: 1 stable, 0 changed, or -32.
int32_t scene_verdict()
{
	if (g.ctrl.enable == 1 && g.ctrl.auto_enable == 1)
		return scd_auto();
	// Outside automatic mode the stable run is dropped, so returning to it starts with the narrow
	// ratio window and a new count.
	g.s_cnt = 0;
	g.stable = false;
	if (g.ctrl.enable == 1 && g.ctrl.auto_enable == 0) {
		nnsc_log(NNSC_DBG_SCD, "manual : final scene_stable = %d\r\n", g.ctrl.manual_stable);
		// stored unchecked: any value but 1 is a changed scene, never a
		// failure code of the calculation
		return g.ctrl.manual_stable == 1 ? 1 : 0;
	}
	return 0;
}

// The two strongest types, scores and indices; earlier types win ties.
// Both start at score 0 with index 0.
struct pick {
	uint32_t score, index;
};

void strongest(const uint32_t *t, pick *first, pick *second)
{
	pick a = {0, 0}, b = {0, 0};
	for (uint32_t i = 0; i < NNSC_TYPE_NUM; i++) {
		if (t[i] > a.score) {
			// The old best must move down before it is overwritten. For {20, 50, 50, 0, 0} the
			// picks become 50 at index 1 and 50 at index 2.
			b = a;
			a = pick{t[i], i};
		} else if (t[i] > b.score) {
			b = pick{t[i], i};
		}
	}
	*first = a;
	*second = b;
}

uint32_t boosted(uint32_t v, uint32_t gain)
{
	// A score of 40 with gain 160 becomes 64; 70 would become 112 and is capped at 100.
	uint32_t n = v * gain / 100;
	return n > 100 ? 100 : n;
}

void multi_scene_boost(uint32_t *t)
{
	uint32_t ori[NNSC_TYPE_NUM];
	memcpy(ori, t, sizeof(ori));
	pick a, b;
	strongest(t, &a, &b);
	// Scores 45 and 40 add up to 85 and take gain 160, giving 72 and 64. Scores 35 and 30 miss the
	// first test but reach 65, so gain 130 gives 45 and 39. Since a gain needs both scores above
	// 20, the two indices are distinct whenever they are written.
	uint32_t gain = 0;
	if (a.score > 30 && b.score > 30 && a.score + b.score > 80)
		gain = 160;
	else if (a.score > 20 && b.score > 20 && a.score + b.score >= 61)
		gain = 130;
	if (gain) {
		t[a.index] = boosted(a.score, gain);
		t[b.index] = boosted(b.score, gain);
	}
	nnsc_log(NNSC_DBG_GENERAL, "Multi Scene detection, (%d and %d) \r\n", static_cast<int>(a.index),
		 static_cast<int>(b.index));
	for (uint32_t i = 0; i < NNSC_TYPE_NUM; i++)
		nnsc_log(NNSC_DBG_GENERAL, "NNSC %-23saddition score = %3d (ori score = %3d) \r\n", kTypeName[i],
			 static_cast<int>(t[i]), static_cast<int>(ori[i]));
}

uint32_t smooth_step(uint32_t s, uint32_t t)
{
	// Rising steps round up and falling ones round down, otherwise integer division would stall
	// short of the target: from 99 towards 100 gives 800 / 8 = 100. A jump from 0 to 80 uses
	// quarter steps and gives 83 / 4 = 20.
	if (t >= s)
		return t - s <= kSmoothJump ? (7 * s + t + 7) / 8 : (3 * s + t + 3) / 4;
	return s - t <= kSmoothJump ? (7 * s + t) / 8 : (3 * s + t) / 4;
}

uint32_t remap_step(uint32_t r, uint32_t s, uint32_t h)
{
	// With h = 70 a type that is off turns on at 81, and one that is on stays on down to 60 and
	// turns off at 59.
	if (s > h)
		return r == 0 && s - h <= kHysteresis ? 0 : kRemapOn;
	return r == kRemapOn && h - s <= kHysteresis ? kRemapOn : 0;
}

void derive_outputs(nnsc_adj_result *res)
{
	// Both callers must have filled g.remap for this call beforehand.
	const uint32_t *R = g.remap;
	uint32_t A[NNSC_TYPE_NUM];
	for (uint32_t t = 0; t < NNSC_TYPE_NUM; t++)
		A[t] = g.param.type[t].adj_strength;
	uint32_t exp_ratio = 50, scene_type = 0;
	// Snowfield wins when both types are on. At strength 100 it gives 100 * 50 / 200 + 50 = 75,
	// while foggy gives 12 + 50 = 62.
	if (R[NNSC_TYPE_SNOWFIELD]) {
		exp_ratio = R[NNSC_TYPE_SNOWFIELD] < 50 ? 50 : A[NNSC_TYPE_SNOWFIELD] * 50 / 200 + 50;
		scene_type = 2;
	} else if (R[NNSC_TYPE_FOGGY]) {
		exp_ratio = R[NNSC_TYPE_FOGGY] < 50 ? 50 : A[NNSC_TYPE_FOGGY] * 50 / 400 + 50;
		scene_type = 3;
	}
	res->exp_ratio = exp_ratio;
	nnsc_log(NNSC_DBG_AE, "NNSC AE  set exp_ratio =          %3d, scene_type = %3d \r\n",
		 static_cast<int>(exp_ratio), static_cast<int>(scene_type));
	res->green_remove = R[NNSC_TYPE_GRASS] > 50;
	res->skin_remove = R[NNSC_TYPE_SKIN_COLOR] > 50;
	nnsc_log(NNSC_DBG_AWB, "NNSC AWB set green_remove =       %3d, \r\n", static_cast<int>(res->green_remove));
	nnsc_log(NNSC_DBG_AWB, "NNSC AWB set skin_remove =        %3d, \r\n", static_cast<int>(res->skin_remove));
	// With the type on, strength 100 gives 50 and strength 200 gives 100; with it off the ratio is
	// 0.
	res->dark_enh_ratio = R[NNSC_TYPE_BACKLIGHT] * (A[NNSC_TYPE_BACKLIGHT] * 50 / 100) / 100;
	res->contrast_enh_ratio = R[NNSC_TYPE_FOGGY] * (A[NNSC_TYPE_FOGGY] * 50 / 100) / 100;
	res->green_enh_ratio = R[NNSC_TYPE_GRASS] * (A[NNSC_TYPE_GRASS] * 50 / 100) / 100;
	// Unlike its neighbours, this ratio depends on neither the remapped score nor the strength.
	res->skin_enh_ratio = 50;
	nnsc_log(NNSC_DBG_IQ, "NNSC IQ  set dark_enh_ratio =     %3d, remap score  = %3d, \r\n",
		 static_cast<int>(res->dark_enh_ratio), static_cast<int>(R[0]));
	nnsc_log(NNSC_DBG_IQ, "NNSC IQ  set contrast_enh_ratio = %3d, remap score  = %3d, \r\n",
		 static_cast<int>(res->contrast_enh_ratio), static_cast<int>(R[1]));
	nnsc_log(NNSC_DBG_IQ, "NNSC IQ  set green_enh_ratio =    %3d, remap score  = %3d, \r\n",
		 static_cast<int>(res->green_enh_ratio), static_cast<int>(R[2]));
	nnsc_log(NNSC_DBG_IQ, "NNSC IQ  set skin_enh_ratio =     %3d, remap score  = %3d, \r\n",
		 static_cast<int>(res->skin_enh_ratio), static_cast<int>(R[3]));
}

int32_t run_test_mode(nnsc_adj_result *res)
{
	memset(g.remap, 0, sizeof(g.remap));
	// A mode outside the type range leaves every type off and must not be used as an index.
	if (g.tmode.mode_type < NNSC_TYPE_NUM)
		g.remap[g.tmode.mode_type] = kRemapOn;
	nnsc_log(NNSC_DBG_GENERAL, "NNSC test mode enable, mode = %d \r\n", static_cast<int>(g.tmode.mode_type));
	derive_outputs(res);
	// Marking the scores as new and clearing the scene bits lets the first normal calculation
	// after test mode run through, rather than stop at the no-update gates.
	g.fresh = true;
	g.scene = 0;
	return 0;
}

} // namespace

extern "C" {

int32_t nnsc_set_score(const nnsc_score *score)
{
	uint64_t sum = score_sum(*score);
	if (!score_sum_ok(sum)) {
		nnsc_log(NNSC_DBG_GENERAL, "NNSC get score error, total sum = %" PRIu64 " !! \r\n", sum);
		return NNSC_ERR_SCORE;
	}
	// Reached only with a valid sum; a rejected set leaves the previous scores in force.
	g.score = *score;
	g.fresh = true;
	nnsc_log(NNSC_DBG_GENERAL, "NNSC nnsc_set_score OK !! \r\n");
	return 0;
}

int32_t nnsc_set_param(const nnsc_param *param)
{
	// Every type is checked before anything is stored, so one bad entry rejects the whole set and
	// the old parameters stay.
	for (uint32_t t = 0; t < NNSC_TYPE_NUM; t++) {
		if (param->type[t].sensitive > kSensitiveMax) {
			nnsc_log(NNSC_DBG_GENERAL, "NNSC param sensitive[%d] = %d, out of range(0~%d) !! \r\n",
				 static_cast<int>(t), static_cast<int>(param->type[t].sensitive), 10);
			return NNSC_ERR_RANGE;
		}
		if (param->type[t].adj_strength > kStrengthMax) {
			nnsc_log(NNSC_DBG_GENERAL, "NNSC param adj_strength[%d] = %d, out of range(0~%d) !! \r\n",
				 static_cast<int>(t), static_cast<int>(param->type[t].adj_strength), 200);
			return NNSC_ERR_RANGE;
		}
	}
	g.param = *param;
	nnsc_log(NNSC_DBG_GENERAL, "NNSC nnsc_set_param OK !! \r\n");
	return 0;
}

int32_t nnsc_set_test_mode(const test_mode *mode)
{
	g.tmode = *mode;
	return 0;
}

int32_t nnsc_set_scd_control(const scd_control *ctrl)
{
	// Stored as given; scene_verdict treats only an enable of exactly 1 as on.
	g.ctrl = *ctrl;
	return 0;
}

int32_t nnsc_set_scd_param(const scd_param *param)
{
	if (param->stable_sensitive > kSensitiveMax || param->change_sensitive > kSensitiveMax ||
	    param->g_diff_num_th > kDiffNumMax) {
		nnsc_log(NNSC_DBG_GENERAL, "NNSC scd param out of range(%d, %d, %d) !! \r\n",
			 static_cast<int>(param->stable_sensitive), static_cast<int>(param->change_sensitive),
			 static_cast<int>(param->g_diff_num_th));
		return NNSC_ERR_RANGE;
	}
	g.sparam = *param;
	return 0;
}

int32_t nnsc_set_scd_statistic(const nnsc_scd_statistic *stat)
{
	for (uint32_t i = 0; i < kStatCells; i++) {
		if (stat->r[i] > NNSC_STAT_MAX || stat->g[i] > NNSC_STAT_MAX || stat->b[i] > NNSC_STAT_MAX) {
			nnsc_log(NNSC_DBG_GENERAL | NNSC_DBG_SCD,
				 "NNSC SCD statis out of range, statis[%d] = {%d, %d, %d} !! \r\n", static_cast<int>(i),
				 stat->r[i], stat->g[i], stat->b[i]);
			return NNSC_ERR_RANGE;
		}
	}
	// Does not mark the scores as new: statistics alone never trigger a calculation, they wait for
	// the next one.
	g.stat = *stat;
	return 0;
}

int32_t nnsc_set_dbg_out(int32_t mask)
{
	g.dbg = mask;
	// The dump needs an exact match, not just a set bit, and the value also stays in force as the
	// log mask.
	if (mask == NNSC_DBG_DUMP)
		dump_param();
	return 0;
}

int32_t nnsc_get_version(void)
{
	return 256;
}

int32_t nnsc_adj_cal(nnsc_adj_result *result)
{
	if (g.tmode.enable == 1)
		return run_test_mode(result);
	// Tested ahead of the detector, so its run counters advance only on calls that have scores
	// pending.
	if (!g.fresh) {
		nnsc_log(NNSC_DBG_GENERAL, "NNSC score does not update !! \r\n");
		return NNSC_ERR_NO_UPDATE;
	}
	int32_t verdict = scene_verdict();
	if (verdict < 0)
		return verdict;
	// The result is left unwritten and the scores stay pending, so the next call consults the
	// detector again. With no type on, the calculation goes ahead even in a stable scene.
	if (verdict == 1 && g.scene != 0) {
		nnsc_log(NNSC_DBG_GENERAL, "NNSC scene does not change, 0x%x !! \r\n", g.scene);
		return NNSC_ERR_NO_UPDATE;
	}
	uint64_t sum = score_sum(g.score);
	if (!score_sum_ok(sum)) {
		nnsc_log(NNSC_DBG_GENERAL, "NNSC get score error, total sum = %" PRIu64 " !! \r\n", sum);
		return NNSC_ERR_SCORE;
	}
	uint32_t th[NNSC_TYPE_NUM];
	for (uint32_t t = 0; t < NNSC_TYPE_NUM; t++) {
		th[t] = score_threshold(g.param.type[t].sensitive);
		nnsc_log(NNSC_DBG_GENERAL, "NNSC %-23s(sensitive = %2d, score th = %3d) \r\n", kTypeName[t],
			 static_cast<int>(g.param.type[t].sensitive), static_cast<int>(th[t]));
	}
	// The sum check bounds every slot, so these cannot wrap.
	const uint32_t *s = g.score.score;
	// The order must match the type indices, because thresholds, smoothing and scene bits all use
	// the same index.
	uint32_t type_score[NNSC_TYPE_NUM] = {s[0] + s[1], s[2], s[3] + s[4], s[5], s[7]};
	multi_scene_boost(type_score);
	g.scene = 0;
	for (uint32_t t = 0; t < NNSC_TYPE_NUM; t++) {
		g.smooth[t] = smooth_step(g.smooth[t], type_score[t]);
		g.remap[t] = remap_step(g.remap[t], g.smooth[t], th[t]);
		nnsc_log(NNSC_DBG_GENERAL, "NNSC %-23sremap score = %3d (smooth score = %3d) \r\n", kTypeName[t],
			 static_cast<int>(g.remap[t]), static_cast<int>(g.smooth[t]));
		if (g.remap[t])
			g.scene |= 1u << t;
	}
	derive_outputs(result);
	// Cleared only after a complete calculation; any earlier return keeps the scores pending.
	g.fresh = false;
	return 0;
}

static char nnsc_ver[64] = "isp_lib_mmsc_ver_1_0_0";

const char *isp_lib_get_nnsc_ver(void)
{
	return nnsc_ver;
}

} // extern "C"
