// SPDX-License-Identifier: GPL-2.0
/*
 * The simulated sensors behind the ISP driver stand-in, one per AF id: a
 * focus motor with a range, busy frames after each move, a play between
 * motor and lens, and refused moves; focus statistics drawn from a
 * sharpness curve over the lens position; brightness, sync items and the
 * frame rate. Integer arithmetic throughout, since it runs in the kernel
 * as well. One lock guards every sensor; the statistics a frame produced
 * stay put until the next frame of that id.
 */
#include <linux/kernel.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/errno.h>
#include <linux/export.h>

#include "crv_isp_sim.h"
#include "isp_int.h"

// One simulated sensor; the test's setters, the motor entries and the frame trigger meet in it
// under sim_lock. The tab lives inside the record, so the pointer handed to the AF module stays
// valid while set_lens rewrites its entries.
struct sim_sensor {
	struct crv_isp_lens lens;
	s32 motor, lens_pos;
	int last_dir;			/* of the last accepted move: -1, 0, +1 */
	u32 busy;			/* frames the motor still reports busy */
	u32 refuse_left;
	u32 rng;
	u32 frames;
	struct crv_isp_motor_log log;
	u32 ae_busy, scene_lv;
	bool sync_fail;
	bool fixed;			/* statistics given by the test */
	ISP_VA_RSLT va;
	ISP_VA_INDEP_RSLT indep;
	ISP_MTR_DRV_TAB tab;
};

static DEFINE_SPINLOCK(sim_lock);
static struct sim_sensor sensors[ISP_ID_MAX];

// Ids of ISP_ID_MAX and above give NULL, which callers turn into an error, a fallback value or no
// action.
static struct sim_sensor *sensor_of(u32 id)
{
	return id < ISP_ID_MAX ? &sensors[id] : NULL;
}

/* 65536 * 2^(-k/16), k = 0..16: exp() by table and linear steps. */
static const u32 exp2_neg_q16[17] = {
	65536, 62757, 60097, 57549, 55109, 52773, 50535, 48393, 46341,
	44376, 42495, 40693, 38968, 37316, 35734, 34219, 32768,
};
#define LOG2E_Q16	94548ULL	/* log2(e) * 65536 */

/* 65536 * exp(-d^2 / (2 w^2)): continuous, decreasing in |d|. */
static u32 gauss_q16(s64 d, u32 w)
{
	// The curve is even, so only the distance counts. The bound below keeps its square under 48
	// bits, and the shift by 16 then still fits in 64.
	u64 d2 = (u64)(d < 0 ? -d : d);
	u64 t, u;
	u32 n, frac, idx, rem, hi, lo;

	// A width of 0 would divide by zero; it is taken as 1, the narrowest bell.
	if (!w)
		w = 1;
	if (d2 > 0xFFFFFF)
		return 0;
	d2 *= d2;
	t = (d2 << 16) / (2ULL * w * w);	/* Q16 */
	if (t > 20ULL << 16)	/* below 2^-28: nothing left of it */
		return 0;
	// Turns exp(-t) into 2^-u: the whole part n becomes a right shift, and the fraction picks a
	// table step of 1/16 and a linear position inside it. For d = 60, w = 60, t is 32768 (0.5) and
	// u is 47274, so n = 0, idx = 11, rem = 2218 and the result is 40693 - 934 = 39759, about
	// 0.607 in Q16. The cut at t = 20 keeps n at 28 or less, a valid shift for 32 bits.
	u = (t * LOG2E_Q16) >> 16;		/* Q16 exponent of 2 */
	n = (u32)(u >> 16);
	frac = (u32)(u & 0xFFFF);
	idx = frac >> 12;
	rem = frac & 0xFFF;
	hi = exp2_neg_q16[idx];
	lo = exp2_neg_q16[idx + 1];
	return (hi - (u32)(((u64)(hi - lo) * rem) >> 12)) >> n;
}

// At d = 0 the Gauss factor is exactly 65536, so the peak reaches the full height. With height
// 4000 and d equal to w = 60 it gives 2426.
static u32 bell(u32 height, s64 d, u32 w)
{
	return (u32)(((u64)height * gauss_q16(d, w)) >> 16);
}

static u32 xorshift(u32 *state)
{
	// Zero would map to itself for ever, so a zero seed is replaced by a fixed nonzero start.
	// Equal seeds give equal noise, which keeps runs repeatable.
	u32 x = *state ? *state : 0x9E3779B9u;

	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	*state = x;
	return x;
}

static u32 sharpness(struct sim_sensor *s, s32 x, bool draw_noise)
{
	const struct crv_isp_lens *l = &s->lens;
	s64 d = (s64)x - l->peak;
	u32 v;

	switch (l->curve) {
	// Inside the plateau d becomes 0, and outside it is measured from the nearer edge, so the
	// flanks join without a step. With peak 500 and plateau 50, x = 530 gives d = 0 and x = 560
	// gives d = 10.
	case CRV_ISP_PLATEAU:
		if (d > (s64)l->plateau)
			d -= l->plateau;
		else if (d < -(s64)l->plateau)
			d += l->plateau;
		else
			d = 0;
		v = l->base + bell(l->height, d, l->width);
		break;
	case CRV_ISP_TWO_PEAKS:
		v = l->base + bell(l->height, d, l->width) +
		    bell(l->height2, (s64)x - l->peak2, l->width);
		break;
	default:
		v = l->base + bell(l->height, d, l->width);
		break;
	}
	// The percentage runs from 100 - noise_pct to 100 + noise_pct, both included: 5 gives 95 to
	// 105. Without draw_noise the random state stays untouched, so a test can look at the curve
	// and not shift the noise of later frames.
	if (l->curve == CRV_ISP_NOISE && l->noise_pct && draw_noise) {
		u32 span = 2 * l->noise_pct + 1;
		u32 pct = 100 - l->noise_pct + xorshift(&s->rng) % span;

		v = (u32)(((u64)v * pct) / 100);
	}
	return v;
}

/* The statistics of a frame with the lens where it is now. */
static void take_stats(struct sim_sensor *s)
{
	// The caller holds sim_lock. The sharpness is computed before the test for fixed statistics,
	// so on the noise curve a frame uses up a random number even when its result is dropped.
	u32 v = sharpness(s, s->lens_pos, true);
	int p, i;

	if (s->fixed)
		return;
	for (i = 0; i < ISP_VA_CELLS; i++) {
		/* each focus pair of planes sums to the cell's sharpness */
		s->va.va[0][i] = v / 2;
		// The second plane takes the remainder, so an odd value loses nothing: 2467 splits into
		// 1233 and 1234.
		s->va.va[1][i] = v - v / 2;
		s->va.va[2][i] = v / 2;
		s->va.va[3][i] = v - v / 2;
		for (p = 4; p < ISP_VA_PLANES; p++)
			s->va.va[p][i] = s->lens.brightness;
	}
	for (p = 0; p < ISP_VA_INDEP_PLANES; p++)
		for (i = 0; i < ISP_VA_INDEP_WINS; i++)
			s->indep.va[p][i] = (p & 1) ? v - v / 2 : v / 2;
}

/* The lens follows the motor through the play. */
static void lens_follow(struct sim_sensor *s)
{
	// The lens stays between motor - play and motor. With a play of 10 and both at 100, a move to
	// 200 brings the lens to 190; going back to 195 leaves it there, and 180 pulls it down to 180.
	s32 play = (s32)s->lens.backlash;

	if (s->lens_pos < s->motor - play)
		s->lens_pos = s->motor - play;
	if (s->lens_pos > s->motor)
		s->lens_pos = s->motor;
}

/* Motor-driver entries; the handle is the AF id. */
static __s32 mtr_get(__u32 handle, __u32 item, ISP_MTR_REC *rec)
{
	struct sim_sensor *s = sensor_of(handle);
	int ret = 0;

	if (!s || !rec)
		return -EINVAL;
	spin_lock(&sim_lock);
	switch (item) {
	case MTR_GET_RANGE:
		rec->out[0] = s->lens.min;
		rec->out[1] = s->lens.max;
		break;
	case MTR_GET_POSITION:
		// Clients get the position as 16 unsigned bits, so the value is cut to that width before
		// it is widened into the record.
		rec->out[0] = (u16)s->motor;
		break;
	case MTR_GET_BUSY:
		rec->out[0] = s->busy != 0;
		break;
	default:
		ret = -EINVAL;
		break;
	}
	spin_unlock(&sim_lock);
	return ret;
}

static __s32 mtr_set(__u32 handle, __u32 item, ISP_MTR_REC *rec)
{
	struct sim_sensor *s = sensor_of(handle);
	s32 target;
	int dir;

	if (!s || !rec || item != MTR_SET_POSITION)
		return -EINVAL;
	target = rec->in;
	spin_lock(&sim_lock);
	s->log.last_target = target;
	// A refusal is not an error code: the call returns 0 and out[0] is 0. Targets outside the
	// range are counted on their own and do not use up refuse_left, which only targets inside the
	// range consume.
	if (target < s->lens.min || target > s->lens.max || s->refuse_left) {
		if (target < s->lens.min || target > s->lens.max)
			s->log.refused_outside++;
		else
			s->refuse_left--;
		s->log.refused++;
		rec->out[0] = 0;
		spin_unlock(&sim_lock);
		return 0;
	}
	// A move to the present position has direction 0: it counts as a move and starts the busy
	// frames, but leaves last_dir alone. Moves up, stay, down therefore give one reversal, and the
	// first real move gives none.
	dir = target > s->motor ? 1 : target < s->motor ? -1 : 0;
	if (dir && s->last_dir && dir != s->last_dir)
		s->log.reversals++;
	if (dir)
		s->last_dir = dir;
	s->motor = target;
	lens_follow(s);
	// The lens has already moved; only the report is delayed. With busy_frames = 2, a move made in
	// one frame's callback reads busy in the next frame and idle in the one after.
	s->busy = s->lens.busy_frames;
	// The log starts zeroed, so the first accepted move must set both bounds whatever its target.
	// This relies on moves being incremented only afterwards.
	if (!s->log.moves || target < s->log.lowest)
		s->log.lowest = target;
	if (!s->log.moves || target > s->log.highest)
		s->log.highest = target;
	s->log.moves++;
	rec->out[0] = 1;
	spin_unlock(&sim_lock);
	return 0;
}

static __s32 mtr_query(__u32 handle, __u32 item, ISP_MTR_REC *rec)
{
	struct sim_sensor *s = sensor_of(handle);

	if (!s || !rec || (item != MTR_QUERY_GAIN_A && item != MTR_QUERY_GAIN_B))
		return -EINVAL;
	spin_lock(&sim_lock);
	// The item check above bounds the index: items 2 and 3 select gain[0] and gain[1].
	rec->out[0] = (s32)s->lens.gain[item - MTR_QUERY_GAIN_A];
	spin_unlock(&sim_lock);
	return 0;
}

static __s32 mtr_open(__u32 handle)
{
	return 0;
}

static __s32 mtr_close(__u32 handle)
{
	return 0;
}

// Fields not set here stay 0 from the memset, among them start, backlash, seed and refuse_next.
// The defaults thus pass the range check of set_lens with the motor at 0, far down the flank of
// the peak at 500.
void crv_isp_sim_default_lens(struct crv_isp_lens *l)
{
	memset(l, 0, sizeof(*l));
	l->min = 0;
	l->max = 1000;
	l->busy_frames = 1;
	l->curve = CRV_ISP_GAUSS;
	l->peak = 500;
	l->width = 60;
	l->height = 4000;
	l->base = 40;
	l->brightness = 2000;
	l->fps = 3000;
	l->gain[0] = 16;
	l->gain[1] = 24;
}
EXPORT_SYMBOL(crv_isp_sim_default_lens);

// Restarts the sensor with a new lens; bad arguments return -EINVAL and change nothing. Motor
// state, noise, frame count, log and fixed statistics are reset, while ae_busy, scene_lv and
// sync_fail keep their values.
int crv_isp_sim_set_lens(__u32 id, const struct crv_isp_lens *lens)
{
	struct sim_sensor *s = sensor_of(id);

	if (!s || !lens || lens->min > lens->max || lens->start < lens->min ||
	    lens->start > lens->max)
		return -EINVAL;
	spin_lock(&sim_lock);
	s->lens = *lens;
	s->motor = lens->start;
	s->lens_pos = lens->start;
	s->last_dir = 0;
	s->busy = 0;
	s->refuse_left = lens->refuse_next;
	s->rng = lens->seed;
	s->frames = 0;
	memset(&s->log, 0, sizeof(s->log));
	s->fixed = false;
	strscpy(s->tab.name, "sim_vcm", sizeof(s->tab.name));
	s->tab.open = mtr_open;
	s->tab.close = mtr_close;
	s->tab.get = mtr_get;
	// A motor without a set entry shows as a NULL pointer in the table, so a client has to test it
	// before calling.
	s->tab.set = lens->motor == CRV_ISP_MOTOR_NO_SET ? NULL : mtr_set;
	s->tab.query = mtr_query;
	// Gives the statistics valid content for the start position before the first frame arrives. It
	// must follow the reset of fixed, or the old figures would stay.
	take_stats(s);
	spin_unlock(&sim_lock);
	return 0;
}
EXPORT_SYMBOL(crv_isp_sim_set_lens);

void isp_sim_init(void)
{
	struct crv_isp_lens l;
	u32 id;

	crv_isp_sim_default_lens(&l);
	for (id = 0; id < ISP_ID_MAX; id++) {
		crv_isp_sim_set_lens(id, &l);
		// set_lens does not touch the scene light, so it gets its start value here: 1000, which is
		// 10 EV.
		sensors[id].scene_lv = 1000;
	}
}

// Evaluates expr under sim_lock with __s naming the sensor, so the expression may use __s but must
// not take the lock itself. An id out of range yields the fallback, whose type is also the type of
// the result.
#define SIM_READ(id, expr, fallback) ({					\
	struct sim_sensor *__s = sensor_of(id);				\
	__typeof__(fallback) __v = (fallback);				\
	if (__s) {							\
		spin_lock(&sim_lock);					\
		__v = (expr);						\
		spin_unlock(&sim_lock);					\
	}								\
	__v;								\
})

__s32 crv_isp_sim_motor_position(__u32 id)
{
	return SIM_READ(id, __s->motor, (s32)0);
}
EXPORT_SYMBOL(crv_isp_sim_motor_position);

__s32 crv_isp_sim_lens_position(__u32 id)
{
	return SIM_READ(id, __s->lens_pos, (s32)0);
}
EXPORT_SYMBOL(crv_isp_sim_lens_position);

__u32 crv_isp_sim_frames(__u32 id)
{
	return SIM_READ(id, __s->frames, (u32)0);
}
EXPORT_SYMBOL(crv_isp_sim_frames);

__u32 crv_isp_sim_sharpness(__u32 id, __s32 x)
{
	return SIM_READ(id, sharpness(__s, x, false), (u32)0);
}
EXPORT_SYMBOL(crv_isp_sim_sharpness);

void crv_isp_sim_motor_log(__u32 id, struct crv_isp_motor_log *log)
{
	struct sim_sensor *s = sensor_of(id);

	if (!s || !log)
		return;
	spin_lock(&sim_lock);
	*log = s->log;
	spin_unlock(&sim_lock);
}
EXPORT_SYMBOL(crv_isp_sim_motor_log);

// With va given, later frames leave the statistics alone until this is called with NULL or a new
// lens is set. A missing indep reads as zeros; with va NULL, indep is ignored.
void crv_isp_sim_set_stats(__u32 id, const ISP_VA_RSLT *va, const ISP_VA_INDEP_RSLT *indep)
{
	struct sim_sensor *s = sensor_of(id);

	if (!s)
		return;
	spin_lock(&sim_lock);
	s->fixed = va != NULL;
	if (va) {
		s->va = *va;
		if (indep)
			s->indep = *indep;
		else
			memset(&s->indep, 0, sizeof(s->indep));
	} else {
		// fixed is already false here; otherwise take_stats would return without refilling the
		// planes from the curve.
		take_stats(s);
	}
	spin_unlock(&sim_lock);
}
EXPORT_SYMBOL(crv_isp_sim_set_stats);

void crv_isp_sim_set_ae_busy(__u32 id, __u32 frames)
{
	struct sim_sensor *s = sensor_of(id);

	if (s) {
		spin_lock(&sim_lock);
		// Counted down before the frame's callback runs: with 3, the next two frames see AE busy
		// and the third sees it settled.
		s->ae_busy = frames;
		spin_unlock(&sim_lock);
	}
}
EXPORT_SYMBOL(crv_isp_sim_set_ae_busy);

void crv_isp_sim_set_scene_lv(__u32 id, __u32 lv)
{
	struct sim_sensor *s = sensor_of(id);

	if (s) {
		spin_lock(&sim_lock);
		s->scene_lv = lv;
		spin_unlock(&sim_lock);
	}
}
EXPORT_SYMBOL(crv_isp_sim_set_scene_lv);

void crv_isp_sim_fail_sync(__u32 id, int fail)
{
	struct sim_sensor *s = sensor_of(id);

	if (s) {
		spin_lock(&sim_lock);
		s->sync_fail = fail;
		spin_unlock(&sim_lock);
	}
}
EXPORT_SYMBOL(crv_isp_sim_fail_sync);

/* The sensor's side of a trigger: a frame settles the motor by one and takes the statistics. */
static int sensor_trigger(__u32 id, u32 event, af_trig_info *info)
{
	struct sim_sensor *s = sensor_of(id);

	if (!s)
		return -EINVAL;
	spin_lock(&sim_lock);
	// An operation change is not a frame: it moves no counter and leaves the statistics as they
	// are.
	if (event == AF_TRIG_EVENT_FRAME) {
		if (s->busy)
			s->busy--;
		if (s->ae_busy)
			s->ae_busy--;
		take_stats(s);
		s->frames++;
	}
	memset(info, 0, sizeof(*info));
	// Read after the increment, so the first frame after set_lens carries 1.
	info->frame_cnt = s->frames;
	info->event = event;
	spin_unlock(&sim_lock);
	return 0;
}

static int send_trigger(__u32 id, u32 event)
{
	ISP_AF_MODULE *desc;
	af_trig_info info;
	// The sensor advances first, so a frame is counted even when no module is registered and
	// -ENODEV comes back.
	int ret = sensor_trigger(id, event, &info);

	if (ret)
		return ret;
	desc = isp_af_get();
	if (!desc)
		return -ENODEV;
	// sim_lock is free at this point, which it must be, because the callback comes back through
	// the motor table and the sync items, and these take it. The record lives on this stack, so
	// the module may not keep the pointer past the call.
	desc->trig(id, &info);
	isp_af_put();
	return 0;
}

// Runs a frame on the sensor without calling the module and gives the record to the caller, who
// can pass it on to a trigger entry itself.
int crv_isp_sim_frame_record(__u32 id, af_trig_info *info)
{
	if (!info)
		return -EINVAL;
	return sensor_trigger(id, AF_TRIG_EVENT_FRAME, info);
}
EXPORT_SYMBOL(crv_isp_sim_frame_record);

int crv_isp_sim_frame(__u32 id)
{
	return send_trigger(id, AF_TRIG_EVENT_FRAME);
}
EXPORT_SYMBOL(crv_isp_sim_frame);

int crv_isp_sim_operation_change(__u32 id)
{
	return send_trigger(id, AF_TRIG_EVENT_OPERATION);
}
EXPORT_SYMBOL(crv_isp_sim_operation_change);

/* The calls the AF module makes. */
__s32 isp_dev_get_sync_item(__u32 id, __u32 idx, __u32 item, __u32 *value)
{
	struct sim_sensor *s = sensor_of(id);
	int ret = 0;

	if (!s || !value)
		return -EINVAL;
	// A forced failure comes before the item is looked at, so it hits known and unknown items
	// alike with -EIO. On failure *value is not written.
	spin_lock(&sim_lock);
	if (s->sync_fail)
		ret = -EIO;
	else if (item == ISP_SYNC_AE_BUSY)
		*value = s->ae_busy != 0;
	else if (item == ISP_SYNC_SCENE_LV)
		*value = s->scene_lv;
	else
		ret = -EINVAL;
	spin_unlock(&sim_lock);
	return ret;
}
EXPORT_SYMBOL(isp_dev_get_sync_item);

ISP_MTR_DRV_TAB *isp_dev_get_mtr_drv_tab(__u32 id, __u32 idx)
{
	struct sim_sensor *s = sensor_of(id);

	// Only index 0 has a motor. CRV_ISP_MOTOR_NONE hides the whole table, unlike
	// CRV_ISP_MOTOR_NO_SET, which leaves just its set entry NULL.
	if (!s || idx || s->lens.motor == CRV_ISP_MOTOR_NONE)
		return NULL;
	return &s->tab;
}
EXPORT_SYMBOL(isp_dev_get_mtr_drv_tab);

ISP_VA_RSLT *isp_dev_get_ipe_va(__u32 id)
{
	struct sim_sensor *s = sensor_of(id);

	// This is the sensor's own record, not a copy: the caller does not free it, and later frames
	// rewrite it at the same address.
	return s ? &s->va : NULL;
}
EXPORT_SYMBOL(isp_dev_get_ipe_va);

ISP_VA_INDEP_RSLT *isp_dev_get_ipe_va_indep(__u32 id)
{
	struct sim_sensor *s = sensor_of(id);

	return s ? &s->indep : NULL;
}
EXPORT_SYMBOL(isp_dev_get_ipe_va_indep);

__s32 isp_api_get_chg_fps(__u32 id, __u32 *fps)
{
	struct sim_sensor *s = sensor_of(id);
	int ret = -EIO;

	if (!s || !fps)
		return -EINVAL;
	spin_lock(&sim_lock);
	// A rate of 0 stands for a failing query: the result is -EIO and *fps keeps what it held.
	if (s->lens.fps) {
		*fps = s->lens.fps;
		ret = 0;
	}
	spin_unlock(&sim_lock);
	return ret;
}
EXPORT_SYMBOL(isp_api_get_chg_fps);
