// SPDX-License-Identifier: GPL-2.0
/*
 * The ratio-step search (method 4), one frame. Each frame is judged
 * against the best focus value by a band of thres_rough percent around
 * 100: above it is better, below it worse, inside it neither. The rough
 * stage starts towards smaller positions, turns at the lower end and at
 * the first worse frame; the fine stage ends at the second worse frame or
 * at a range end; the search then holds for three frames and, when
 * continuous, watches the scene light and restarts once it has changed
 * and stayed for about a second. A strong scene change (a ratio of 80
 * percent or more between the held and the best value) doubles the rough
 * step of the next search.
 */
#include <linux/kernel.h>

#include "oshim.h"
#include "af_int.h"

#define AF_RATIO_FPS_DEFAULT	30
#define AF_RATIO_STRONG_CHANGE	80	/* percent */
#define AF_RATIO_HOLD_FRAMES	4	/* the state's first frame and three more */

static void ratio_state_line(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	crv_af_var_t *v = &info->crv_af_var;

	AF_DBG(info, AF_DBG_STATE,
	       "[method %d] state = %d, dir = %d, Pos = %d, VA = %u (%d), MaxPos = %d, MaxVA = %u, scene_chg_ratio = %d\r\n",
	       info->alg_method, info->state, v->dir, v->pos, f->va, info->va_opt,
	       v->final_max_pos, f->mem->best, f->mem->chg_ratio);
}

static u32 ratio_of(u32 a, u32 b)
{
	u32 d = a > b ? a - b : b - a;

	return b ? (u32)((u64)d * 100 / b) : 0;
}

static void ratio_converge(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;

	m->conv_frames++;
	if (m->conv_frames == 1) {
		ratio_state_line(f);
		AF_DBG(info, AF_DBG_STATE, "Total Search Frame ===== %d\r\n", m->frame_cnt);
	}
	if (!m->done) {
		m->done = true;
		m->chg_cnt = 0;
		m->stable_cnt = 0;
		vos_perf_mark(&m->t_end);
		AF_DBG(info, AF_DBG_TIME, "AF done %2d steps @ time = %u msec\r\n", m->frame_cnt,
		       vos_perf_duration(m->t_start, m->t_end) / 1000);
	}
	if (m->conv_frames != AF_RATIO_HOLD_FRAMES)
		return;
	m->va_ref = f->va;
	v->va_max1 = f->va;
	crv_afalg_hold(f);
}

static void ratio_scene_watch(struct afalg_frame *f, u32 fps)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 lv = af_get_scene_lv(f->id);
	u64 t = (u64)info->thres_restart * 10000;
	u64 lv_change = lv > m->scene_ref ? lv - m->scene_ref : m->scene_ref - lv;

	m->chg_ratio = ratio_of(f->va, m->best);
	m->va_ref = (u32)(((u64)f->va + 15ULL * m->va_ref) / 16);
	AF_DBG(info, AF_DBG_STATE, "scene_lv = %u, %u, scene_va (%d) = %d, %d\r\n",
	       (u32)lv_change, (u32)t, 16, ratio_of(m->va_ref, v->va_max1),
	       info->thres_rough * 150 / 100);
	if (lv_change > t) {
		AF_DBG(info, AF_DBG_STATE, "[AF_SCENE_LV] thres %d (%u, %u)\r\n", (int)t, lv,
		       m->scene_ref);
		m->chg_cnt++;
		m->stable_cnt = 0;
		m->scene_ref = lv;
		v->va_max1 = f->va;
	}
	if (m->chg_cnt) {
		m->stable_cnt++;
		if (m->stable_cnt > fps) {
			m->chg_cnt = 0;
			AF_DBG(info, AF_DBG_STATE, "scene is stable %u, %u, %u\r\n", lv,
			       m->scene_ref, m->stable_cnt);
			AF_DBG(info, AF_DBG_STATE, "====== scene changed restart ======\r\n");
			info->state = AF_STE_INIT;
			m->scene_ref = 0;
		}
	}
}

void crv_afalg_ratio_search(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	s32 min, max, target, k;
	s64 rough, fine;
	u32 rate, fps, hi, lo, va = f->va;
	u32 from = info->state;
	bool better, worse;

	if (isp_api_get_chg_fps(f->id, &rate)) {
		AF_WRN("crv_afalg_ratio_search:get frame rate fail!\r\n");
		fps = AF_RATIO_FPS_DEFAULT;
	} else {
		fps = rate / 100;
	}
	if (crv_afalg_motor_busy(f->id))
		return;
	crv_afalg_get_focus_range(f->id, &min, &max);
	hi = clamp(100 + (s64)info->thres_rough, 0, 1000);
	lo = clamp(100 - (s64)info->thres_rough, 0, 1000);
	k = m->chg_ratio >= AF_RATIO_STRONG_CHANGE ? 2 : 1;
	rough = (s64)info->step_rough * k;
	fine = info->step_fine;
	better = va > hi * m->best / 100;
	worse = va < lo * m->best / 100;
	if (info->state <= AF_STE_FINAL_STAGE)
		ratio_state_line(f);

	switch (info->state) {
	case AF_STE_INIT:
		AF_DBG(info, AF_DBG_STATE, "step init, curr_pos = %d, curr_va = %u\r\n", v->pos, va);
		v->dir = -1;
		m->best = va;
		v->miss_cnt = 0;
		v->final_max_pos = clamp(v->pos, min, max);
		target = crv_afalg_target(v->pos, -1, rough);
		info->state = AF_STE_ROUGH_STAGE;
		v->reverse_cnt = 0;
		m->frame_cnt = 1;
		m->step_cnt = 0;
		m->conv_frames = 0;
		m->done = false;
		vos_perf_mark(&m->t_start);
		break;
	case AF_STE_ROUGH_STAGE:
		if (better) {
			v->final_max_pos = v->pos;
			m->best = va;
			v->miss_cnt = 0;
			target = crv_afalg_target(v->pos, v->dir, rough);
		} else if (worse) {
			v->miss_cnt++;
			info->state = AF_STE_FINE_STAGE;
			v->dir = -v->dir;
			v->miss_cnt = 0;
			target = crv_afalg_target(v->final_max_pos, v->dir, fine);
		} else {
			target = crv_afalg_target(v->pos, v->dir, rough);
		}
		if (v->pos == min) {
			v->dir = -v->dir;
			v->reverse_cnt++;
			v->miss_cnt = 0;
			target = crv_afalg_target(v->pos, v->dir, rough);
		} else if (v->pos == max) {
			target = crv_afalg_target(v->final_max_pos, v->dir, fine);
			info->state = AF_STE_FINE_STAGE;
			v->reverse_cnt++;
			v->miss_cnt = 0;
		}
		if (v->reverse_cnt > 1) {
			target = v->final_max_pos;
			info->state = AF_STE_CONVERGE;
		}
		break;
	case AF_STE_FINE_STAGE:
		if (better) {
			v->final_max_pos = v->pos;
			m->best = va;
			v->miss_cnt = 0;
			target = crv_afalg_target(v->pos, v->dir, fine);
		} else if (worse && ++v->miss_cnt == 2) {
			target = v->final_max_pos;
			info->state = AF_STE_CONVERGE;
			v->miss_cnt = 0;
		} else {
			target = crv_afalg_target(v->pos, v->dir, fine);
		}
		if (v->pos == min || v->pos == max) {
			target = v->final_max_pos;
			info->state = AF_STE_CONVERGE;
			v->miss_cnt = 0;
		}
		break;
	case AF_STE_CONVERGE:
		ratio_converge(f);
		return;
	case AF_STE_SCENE_CHG_DET:
		ratio_scene_watch(f, fps);
		return;
	default:
		return;
	}

	/* a search that stopped moving (steps of 0, refused moves) ends */
	if (info->state != AF_STE_CONVERGE && ++m->step_cnt > crv_afalg_range_bound(min, max)) {
		target = v->final_max_pos;
		info->state = AF_STE_CONVERGE;
		info->exec_sts = AF_EXEC_OVER_MAX;
		AF_DBG(info, AF_DBG_STATE, "AF time out at ratio search stage!\r\n");
	}
	target = clamp(target, min, max);
	crv_afalg_set_focus(f->id, target);
	v->pos = target;
	if (from == AF_STE_ROUGH_STAGE)
		m->frame_cnt += info->state == AF_STE_ROUGH_STAGE ? 2 : 1;
	else if (from == AF_STE_FINE_STAGE)
		m->frame_cnt++;
}
