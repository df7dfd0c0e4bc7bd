// SPDX-License-Identifier: GPL-2.0
/*
 * The step search (method 0, and any method above 4) and the sweep
 * (method 3), one frame each.
 *
 * The step search climbs in rough steps until the focus value rises by
 * more than thres_rough percent or falls, then in fine steps until it
 * drops below thres_fine percent of the best, reverses in final steps
 * until it drops below thres_final percent of the final best, and goes to
 * the best final position (with backlash compensation: to a point
 * between the fine and the final best, approached from one side). A move
 * the motor refuses reverses the direction; a few reversals end a stage.
 * It asks beyond the motor range on purpose: the refusal is how it finds
 * the ends.
 *
 * The sweep steps through the whole range in final steps and returns to
 * the best position seen.
 */
#include <linux/kernel.h>

#include "oshim.h"
#include "af_int.h"

// Advances a focus search by one state per call, on frames where the motor is idle: a handler
// judges the sample at the current position, requests the next move and leaves the next state in
// info->state. Bests are kept per stage in crv_af_var (va_max0 rough, va_max1 fine, va_max2 final,
// each with a position and direction), while f->mem holds the step count and flags. The init state
// has to come first, because later comparisons rely on the values it seeds. A stage that exceeds
// max_search_cnt goes straight to converging on the best known position. The sweep shares these
// fields but uses only the init, final and converge states.
static void step_init(struct afalg_frame *f, u64 e)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;

	AF_DBG(info, AF_DBG_STATE, "step init\r\n");
	v->dir = info->search_dir == 0 ? 1 : -1;
	v->rough_dir = v->fine_dir = v->final_dir = v->dir;
	m->step_cnt = 0;
	m->done = false;
	m->bl_started = false;
	m->bright_ok = e > AF_BRIGHT_MIN;
	v->rough_max_pos = v->fine_max_pos = v->final_max_pos = v->pos;
	v->reverse_cnt = 0;
	if (v->va_prev == AF_VA_PREV_NONE)
		vos_perf_mark(&m->t_start);
	v->va_prev = v->va_max0 = v->va_max1 = f->va;
	v->va_max2 = 0;
	info->state = AF_STE_ROUGH_STAGE;
}

/* The best of the search so far: the rough one unless the fine one is better. */
static void take_best_of_rough(crv_af_var_t *v)
{
	// On a tie the fine position wins. During the rough stage the fine fields hold just the latest
	// rough sample, so a timeout there compares that sample with the rough best.
	if (v->va_max1 < v->va_max0) {
		v->final_max_pos = v->rough_max_pos;
		v->final_dir = v->rough_dir;
	} else {
		v->final_max_pos = v->fine_max_pos;
		v->final_dir = v->fine_dir;
	}
}

static void step_rough(struct afalg_frame *f, u64 e)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 va = f->va, band;
	s32 target;

	AF_DBG(info, AF_DBG_STATE, "step rough\r\n");
	// A timeout leaves step_cnt above the limit, so step_converge skips backlash compensation and
	// goes directly to final_max_pos.
	if (m->step_cnt > info->max_search_cnt) {
		take_best_of_rough(v);
		info->state = AF_STE_CONVERGE;
		AF_DBG(info, AF_DBG_STATE, "AF time out at rough search stage!\r\n");
		return;
	}
	// The fine best is overwritten on each rough frame, so the fine stage starts from the last
	// rough sample rather than from an older peak.
	v->fine_dir = v->dir;
	v->fine_max_pos = v->pos;
	v->va_max1 = va;
	if (va >= v->va_max0) {
		v->rough_dir = v->dir;
		v->rough_max_pos = v->pos;
		v->va_max0 = va;
	}
	/* 32-bit on purpose: a fall wraps to a large rise */
	band = v->va_prev * info->thres_rough / 100;
	// With va_prev 1000 and thres_rough 10 the band is 100: 1050 keeps rough steps, 1101 switches
	// to fine, and 990 also switches because the unsigned difference wraps.
	if (e > AF_BRIGHT_MIN && va - v->va_prev > band) {
		AF_DBG(info, AF_DBG_STATE, "close to peak => fine step\r\n");
		info->state = AF_STE_FINE_STAGE;
		target = crv_afalg_target(v->pos, v->dir, info->step_fine);
	} else if (m->bright_ok && v->flat_cnt > 2 && abs((s64)va - v->va_prev) <= band) {
		AF_DBG(info, AF_DBG_STATE, "close to flat => reverse dir\r\n");
		info->state = AF_STE_FINE_STAGE;
		v->dir = -v->dir;
		target = crv_afalg_target(v->pos, v->dir, info->step_fine);
	} else {
		target = crv_afalg_target(v->pos, v->dir, info->step_rough);
	}
	// The first two refusals turn round and continue with rough steps; the third one hands over to
	// the fine stage.
	if (!crv_afalg_set_focus(f->id, target)) {
		v->dir = -v->dir;
		v->reverse_cnt++;
		if (v->reverse_cnt > 2) {
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_fine));
			info->state = AF_STE_FINE_STAGE;
		} else {
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_rough));
		}
	}
	// Updated only after the comparisons above, which need the previous frame's value.
	v->va_prev = va;
	// The count is shared between stages, so it is cleared for the fine stage to count its own
	// refusals.
	if (info->state == AF_STE_FINE_STAGE)
		v->reverse_cnt = 0;
}

static void step_fine(struct afalg_frame *f, u64 e)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 va = f->va;
	s32 target;

	AF_DBG(info, AF_DBG_STATE, "step fine\r\n");
	if (m->step_cnt > info->max_search_cnt) {
		take_best_of_rough(v);
		info->state = AF_STE_CONVERGE;
		AF_DBG(info, AF_DBG_STATE, "AF time out at fine search stage!\r\n");
		return;
	}
	// Without backlash compensation the last fine sample becomes the starting final best. With it,
	// va_max2 keeps the 0 from step_init, so the first final sample is accepted whatever its
	// value.
	if (!info->bl) {
		v->final_max_pos = v->pos;
		v->va_max2 = va;
	}
	v->final_dir = v->dir;
	// An equal value also moves the best, so on a plateau the latest position is kept.
	if (va >= v->va_max1) {
		v->fine_dir = v->dir;
		v->fine_max_pos = v->pos;
		v->va_max1 = va;
	}
	// The product is formed in 64 bits so that a large focus value cannot overflow it. With
	// thres_fine 90 and a best of 2000 the limit is 1800, and 1799 ends the stage.
	if (e > AF_BRIGHT_MIN && va < (u64)info->thres_fine * v->va_max1 / 100) {
		info->state = AF_STE_FINAL_STAGE;
		v->dir = -v->dir;
		target = crv_afalg_target(v->pos, v->dir, info->step_final);
		AF_DBG(info, AF_DBG_STATE, "VA < crv_af_var.va_max1 * thres.thres_fine\r\n");
	} else {
		target = crv_afalg_target(v->pos, v->dir, info->step_fine);
	}
	if (!crv_afalg_set_focus(f->id, target)) {
		v->dir = -v->dir;
		v->reverse_cnt++;
		if (v->reverse_cnt > 1) {
			info->state = AF_STE_FINAL_STAGE;
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_final));
		} else {
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_fine));
			// After a first refusal the fine best restarts at this end position for the new
			// direction. If the drop above has already chosen the final stage, the best is kept.
			if (info->state != AF_STE_FINAL_STAGE) {
				v->fine_dir = v->dir;
				v->fine_max_pos = v->pos;
				v->va_max1 = va;
			}
		}
	}
	if (info->state == AF_STE_FINAL_STAGE)
		v->reverse_cnt = 0;
}

static void take_fine_as_final(AF_INFO *info)
{
	crv_af_var_t *v = &info->crv_af_var;

	v->final_dir = v->fine_dir;
	v->final_max_pos = v->fine_max_pos;
}

static void step_final(struct afalg_frame *f, u64 e)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 va = f->va;
	s32 target;

	AF_DBG(info, AF_DBG_STATE, "step final\r\n");
	if (m->step_cnt > info->max_search_cnt) {
		// The final stage may not have climbed back to the peak before time ran out, so the higher
		// fine best is used instead.
		if (v->va_max2 < v->va_max1)
			take_fine_as_final(info);
		info->state = AF_STE_CONVERGE;
		AF_DBG(info, AF_DBG_STATE, "AF time out at final search stage!\r\n");
		return;
	}
	if (va >= v->va_max2) {
		v->final_dir = v->dir;
		v->final_max_pos = v->pos;
		v->va_max2 = va;
	}
	// Stepping goes on while the scene is too dark to judge, while the final best is below 80
	// percent of the fine best (the peak is not reached yet), or while the value stays near the
	// final best. With va_max1 1000, va_max2 950 and thres_final 95 the limit is 902, so 901 ends
	// the stage.
	if (e < AF_BRIGHT_MIN + 1 || v->va_max2 < (u64)v->va_max1 * 8 / 10 ||
	    va >= (u64)v->va_max2 * info->thres_final / 100) {
		target = crv_afalg_target(v->pos, v->dir, info->step_final);
	} else {
		info->state = AF_STE_CONVERGE;
		v->dir = -v->dir;
		target = crv_afalg_target(v->pos, v->dir, info->step_final);
		AF_DBG(info, AF_DBG_STATE, "VA < crv_af_var.va_max2 * thres.thres_final goto %d\r\n",
		       target);
	}
	// The move is requested before the state is tested. A refusal while converging needs no
	// handling, since step_converge requests its own move.
	if (!crv_afalg_set_focus(f->id, target) && info->state != AF_STE_CONVERGE) {
		v->dir = -v->dir;
		v->reverse_cnt++;
		if (v->reverse_cnt > 1) {
			info->state = AF_STE_CONVERGE;
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_final));
		} else {
			v->final_dir = v->dir;
			v->final_max_pos = v->pos;
			v->va_max2 = va;
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_final));
		}
	}
	// A final best below the fine one means the final pass missed the peak. With backlash
	// compensation both positions stay separate, because backlash_target needs their distance.
	if (info->state == AF_STE_CONVERGE && !info->bl && v->va_max2 < v->va_max1) {
		take_fine_as_final(info);
		AF_DBG(info, AF_DBG_STATE,
		       "set paf_info->crv_af_var.final_max_pos = paf_info->crv_af_var.fine_max_pos\r\n");
	}
}

/* Where backlash compensation ends: between the final and the fine best. */
static s32 backlash_target(const crv_af_var_t *v)
{
	// The offset stops one short of the fine best and is limited to 35 either way: with a final
	// best of 100, a fine best of 120 gives 119, 80 gives 81 and 150 gives 135.
	s32 d = v->fine_max_pos - v->final_max_pos, w;

	if (d > 35)
		w = 35;
	else if (d >= 1)
		w = d - 1;
	else if (d >= -36)
		w = d + 1;
	else
		w = -35;
	return v->final_max_pos + w;
}

static void step_converge(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;

	// If the step count reaches the limit during the approach, this branch is no longer taken and
	// the motor goes to final_max_pos in one move.
	if (info->bl && m->step_cnt < info->max_search_cnt) {
		s32 target = backlash_target(v);

		if (!m->bl_started && v->pos != target) {
			v->dir = v->pos < target ? 1 : -1;
			// A remaining gap smaller than one final step is closed exactly; a full step would
			// overshoot and the position would never equal the target.
			if (abs(target - v->pos) < info->step_final)
				crv_afalg_set_focus(f->id, target);
			else
				crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_final));
			AF_DBG(info, AF_DBG_STATE, "backlash_start pos %d\r\n", v->pos);
			return;
		}
		// Latched so that a later difference in position does not start the approach again.
		m->bl_started = true;
	} else if (!m->done && v->pos != v->final_max_pos) {
		AF_DBG(info, AF_DBG_STATE, "goto pos %d\r\n", v->final_max_pos);
		crv_afalg_set_focus(f->id, v->final_max_pos);
	}

	// Runs once per search, on the frame that reaches the target or requests the last move; later
	// frames go to crv_afalg_hold.
	if (!m->done) {
		m->done = true;
		m->chg_cnt = 0;
		m->stable_cnt = 0;
		if (m->step_cnt > info->max_search_cnt) {
			info->exec_sts = AF_EXEC_OVER_MAX;
			AF_DBG(info, AF_DBG_STATE, "search over max times %u!\r\n", m->step_cnt);
		} else {
			info->exec_sts = AF_EXEC_DONE;
		}
		if (info->dbg_msg & AF_DBG_TIME) {
			u32 now;

			vos_perf_mark(&now);
			printk("AF done %u steps @ pos=%d, time=%u usec\r\n", m->step_cnt,
			       v->final_max_pos, vos_perf_duration(m->t_start, now));
		}
		return;
	}
	crv_afalg_hold(f);
}

void crv_afalg_step_search(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	crv_af_var_t *v = &info->crv_af_var;
	u64 e;

	// Frames with a moving motor are neither judged nor counted, so max_search_cnt limits samples
	// rather than elapsed frames.
	if (crv_afalg_motor_busy(f->id))
		return;
	f->mem->step_cnt++;
	e = crv_afalg_brightness(info, crv_afalg_gain(f->id));
	if (info->state <= AF_STE_CONVERGE)
		AF_DBG(info, AF_DBG_VA, "Pos = %d (dir=%d), VA = %u (%u), %llu\r\n",
		       v->pos, v->dir, f->va, info->state, e);

	switch (info->state) {
	case AF_STE_INIT:
		step_init(f, e);
		break;
	case AF_STE_ROUGH_STAGE:
		step_rough(f, e);
		break;
	case AF_STE_FINE_STAGE:
		step_fine(f, e);
		break;
	case AF_STE_FINAL_STAGE:
		step_final(f, e);
		break;
	case AF_STE_CONVERGE:
		step_converge(f);
		break;
	case AF_STE_SCENE_CHG_DET:
		crv_afalg_scene_watch(f);
		break;
	}
}

void crv_afalg_sweep_search(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	s32 min, max, target;

	if (crv_afalg_motor_busy(f->id))
		return;
	crv_afalg_get_focus_range(f->id, &min, &max);
	if (info->state <= AF_STE_FINAL_STAGE)
		AF_DBG(info, AF_DBG_STATE,
		       "[method %d] State = %d, Pos = %d, VA = %u (%d), MaxPos = %d, MaxVA = %u %d\r\n",
		       info->alg_method, info->state, v->pos, f->va, info->va_opt,
		       v->final_max_pos, v->va_max0, max);

	switch (info->state) {
	case AF_STE_INIT:
		v->pos = 0;
		v->final_max_pos = 0;
		crv_afalg_set_focus(f->id, clamp(0, min, max));
		info->state = AF_STE_FINAL_STAGE;
		// Starting from 0 with a strict comparison keeps the first of several equal peaks, and a
		// value of 0 is never recorded.
		v->va_max0 = 0;
		m->step_cnt = 0;
		break;
	case AF_STE_FINAL_STAGE:
		if (f->va > v->va_max0) {
			v->final_max_pos = v->pos;
			v->va_max0 = f->va;
		}
		/* a sweep that stopped moving (steps of 0, refused moves) ends */
		if (++m->step_cnt > crv_afalg_range_bound(min, max)) {
			info->state = AF_STE_CONVERGE;
			info->exec_sts = AF_EXEC_OVER_MAX;
			AF_DBG(info, AF_DBG_STATE, "AF time out at sweep search stage!\r\n");
			break;
		}
		target = crv_afalg_target(v->pos, 1, info->step_final);
		// A target equal to max is still an ordinary step and is measured on the next frame; only
		// one beyond it ends the sweep.
		if (target > max) {
			info->state = AF_STE_CONVERGE;
			target = clamp(target, min, max);
		}
		crv_afalg_set_focus(f->id, target);
		break;
	case AF_STE_CONVERGE:
		// The best position starts as 0, which may lie outside the motor range, hence the clamp.
		crv_afalg_set_focus(f->id, clamp(v->final_max_pos, min, max));
		info->alg_cmd = AF_ALG_CMD_HOLD;
		break;
	default:
		break;
	}
}
