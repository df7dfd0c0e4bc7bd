// SPDX-License-Identifier: GPL-2.0
/*
 * The per-frame framework of the search, run in an id's thread while its
 * alg_cmd is 1 or 2: the motor through the driver's table, one focus
 * value per frame from the statistics, frame skipping, the parameter load
 * when a search starts and when it holds, and the dispatch to the search
 * methods (af_alg_step.c, af_alg_hybrid.c, af_alg_ratio.c).
 *
 * Every search ends: each stage of every method counts its steps, and a
 * search that runs past its bound ends at the best position it found with
 * execution status AF_EXEC_OVER_MAX. The step and hybrid methods are
 * bounded by max_search_cnt; the sweep and the ratio-step search, which
 * never read it, by passes over the motor range.
 */
#include <linux/kernel.h>
#include <linux/string.h>

#include "oshim.h"
#include "af_int.h"

#define AF_VA_OVERFLOW		21474835u	/* focus values above it may overflow */
#define AF_FPS_DEFAULT		3000		/* 1/100 fps */
#define AF_FPS_NO_LATE_SKIP	1499		/* at 14.99 fps or less late stages skip nothing */
#define AF_GAIN_WEIGHT_MAX	32
#define AF_SCENE_LV_DEFAULT	100
#define AF_RANGE_PASSES		4

static struct afalg_mem afalg_mem[AF_ID_MAX];

struct afalg_mem *crv_afalg_mem(u32 id)
{
	return &afalg_mem[id < AF_ID_MAX ? id : AF_ID_MAX - 1];
}

void crv_afalg_mem_reset(void)
{
	memset(afalg_mem, 0, sizeof(afalg_mem));
}

u32 crv_afalg_range_bound(s32 min, s32 max)
{
	s64 span = (s64)max - min + 1;

	if (span < 1)
		span = 1;
	return (u32)min_t(s64, span * AF_RANGE_PASSES, U32_MAX);
}

/*
 * Where a move of step motor steps from pos in direction dir lands, held
 * inside s32: steps come from items without limits, and an overflowing
 * sum must ask far outside the range, not wrap round into it.
 */
s32 crv_afalg_target(s32 pos, s32 dir, s64 step)
{
	return (s32)clamp(pos + dir * step, (s64)S32_MIN, (s64)S32_MAX);
}

/* Motor access: nothing moves or reads without a complete table. */
static int mtr_call(AF_INFO *info, int set, u32 item, ISP_MTR_REC *rec)
{
	ISP_MTR_DRV_TAB *tab = info->mtr_tab;

	if (!info->mtr_ready || !tab)
		return -1;
	return set ? tab->set(info->mtr_handle, item, rec) :
		     tab->get(info->mtr_handle, item, rec);
}

int crv_afalg_set_focus(u32 id, s32 pos)
{
	AF_INFO *info = af_get_info(id);
	ISP_MTR_REC rec = { .in = pos };

	if (!info || mtr_call(info, 1, MTR_SET_POSITION, &rec))
		return 0;
	return rec.out[0];
}

void crv_afalg_get_focus_range(u32 id, s32 *min, s32 *max)
{
	AF_INFO *info = af_get_info(id);
	ISP_MTR_REC rec = { 0 };

	*min = 0;
	*max = 0;
	if (!info || mtr_call(info, 0, MTR_GET_RANGE, &rec))
		return;
	*min = rec.out[0];
	*max = rec.out[1];
}

static s32 get_position(AF_INFO *info)
{
	ISP_MTR_REC rec = { 0 };

	if (mtr_call(info, 0, MTR_GET_POSITION, &rec))
		return 0;
	return (u16)rec.out[0];
}

bool crv_afalg_motor_busy(u32 id)
{
	AF_INFO *info = af_get_info(id);
	ISP_MTR_REC rec = { 0 };

	if (!info || mtr_call(info, 0, MTR_GET_BUSY, &rec))
		return false;
	return rec.out[0] != 0;
}

/* The lens gain value q: the smaller of query items 2 and 3. */
u32 crv_afalg_gain(u32 id)
{
	AF_INFO *info = af_get_info(id);
	ISP_MTR_REC a = { 0 }, b = { 0 };

	if (!info || !info->mtr_ready || !info->mtr_tab->query)
		return 0;
	if (info->mtr_tab->query(info->mtr_handle, MTR_QUERY_GAIN_A, &a) ||
	    info->mtr_tab->query(info->mtr_handle, MTR_QUERY_GAIN_B, &b))
		return 0;
	return min((u32)a.out[0], (u32)b.out[0]);
}

/* Brightness measure E: above AF_BRIGHT_MIN the scene is bright enough. */
u64 crv_afalg_brightness(const AF_INFO *info, u32 q)
{
	u64 e;

	if (!info->blk_pixel_num)
		return 0;
	e = (u64)info->bright_total * ((u64)q * min(info->gain_weight, (u32)AF_GAIN_WEIGHT_MAX) + 256) *
	    100 / ((u64)info->blk_pixel_num * 256);
	return info->night_mode == 1 ? e * 2 : e;
}

static u32 sat_u32(u64 v)
{
	return v > U32_MAX ? U32_MAX : (u32)v;
}

/* The sum of a cell (or window) over the planes va_opt names. */
static u64 plane_sum(const AF_INFO *info, u32 base, u32 i)
{
	const u32 (*st)[ISP_VA_CELLS + ISP_VA_INDEP_WINS] = info->va_stat;

	switch (info->va_opt) {
	case 1:
		return (u64)st[base][i] + st[base + 1][i];
	case 2:
		return (u64)st[base + 2][i] + st[base + 3][i];
	default:
		return (u64)st[base][i] + st[base + 1][i] + st[base + 2][i] + st[base + 3][i];
	}
}

u32 af_get_va(u32 id)
{
	AF_INFO *info = af_get_info(id);
	ISP_VA_RSLT *va = isp_dev_get_ipe_va(id);
	ISP_VA_INDEP_RSLT *indep = isp_dev_get_ipe_va_indep(id);
	/* a continuous search that converged watches the whole frame */
	bool all_ones = info->shot_mode == AF_MODE_CONTINUOUS && info->state >= AF_STE_CONVERGE;
	u32 div = info->div_factor ? info->div_factor : 1;
	u64 sum = 0, wsum = 0, bright = 0, wins = 0;
	u32 p, i, n, value;

	for (p = 0; p < ISP_VA_PLANES; p++) {
		for (i = 0; i < ISP_VA_CELLS; i++)
			info->va_stat[p][i] = va ? va->va[p][i] : 0;
		for (i = 0; i < ISP_VA_INDEP_WINS; i++)
			info->va_stat[p][ISP_VA_CELLS + i] =
				indep && p < ISP_VA_INDEP_PLANES ? indep->va[p][i] : 0;
	}

	for (i = 0; i < ISP_VA_CELLS; i++) {
		u64 g = plane_sum(info, 0, i);
		u32 w = all_ones ? 1 : info->win_weight[i];

		if (info->va_opt != 1 && info->va_opt != 2)
			g /= div;
		info->va_tab[i] = sat_u32(g);
		sum += (u64)info->va_tab[i] * w;
		wsum += w;
		bright += plane_sum(info, 4, i);
	}
	if (info->va_opt)
		sum /= wsum ? wsum : 1;
	info->bright_total = sat_u32(bright);
	value = sat_u32(sum);

	n = min(info->win_cnt, (u32)AF_VA_WINS);
	if (info->win_mode == 1) {
		for (i = 0; i < n; i++) {
			info->win_va[i] = sat_u32(plane_sum(info, 0, ISP_VA_CELLS + i));
			wins += info->win_va[i];
		}
	}

	if (value > AF_VA_OVERFLOW) {
		if (!(info->dbg_msg & AF_DBG_VA))
			return info->win_mode == 1 ? sat_u32(wins) : value;
		printk("va = %u may be overflow \r\n", value);
	}
	AF_DBG(info, AF_DBG_VA, "8x8=%u (%u), FD(%u)=%u\r\n", value, info->bright_total, n, sat_u32(wins));
	return info->win_mode == 1 ? sat_u32(wins) : value;
}

u32 af_get_scene_lv(u32 id)
{
	u32 lv;

	if (isp_dev_get_sync_item(id, 0, ISP_SYNC_SCENE_LV, &lv))
		return AF_SCENE_LV_DEFAULT;
	return lv;
}

void crv_afalg_load_param(u32 id)
{
	AF_INFO *info = af_get_info(id);
	AF_PARAM *p = af_get_param(id);
	u32 i, s = 1;

	info->alg_method = *p->alg_method;
	info->shot_mode = *p->shot_mode;
	info->search_dir = *p->search_dir;
	info->skip_frame = *p->skip_frame;
	info->max_search_cnt = *p->max_search_cnt;
	info->dbg_msg = *p->dbg_msg;
	info->thres_rough = p->thres[0];
	info->thres_fine = p->thres[1];
	info->thres_final = p->thres[2];
	info->thres_restart = p->thres[3];
	info->step_rough = p->step_size[0];
	info->step_fine = p->step_size[1];
	info->step_final = p->step_size[2];
	memcpy(info->win_weight, p->win_weight, AF_WIN_NUM);
	for (i = 0; i < AF_WIN_NUM; i++)
		s += info->win_weight[i];
	info->div_factor = info->div * (s >= 64 ? s / 32 : 1);
}

static bool motor_complete(const ISP_MTR_DRV_TAB *tab)
{
	return tab && tab->get && tab->set && tab->query;
}

void crv_afalg_init(u32 id)
{
	AF_INFO *info = af_get_info(id);

	info->mtr_ready = motor_complete(info->mtr_tab);
	if (!info->mtr_ready)
		AF_WRN("crv_afalg_init:motor drv is null!\r\n");
	if (info->alg_method == AF_POLY_SEARCH)
		AF_DBG(info, AF_DBG_STATE, "crv_afalg_init_polyfit\r\n");
	else if (info->alg_method == AF_HYBRID_SEARCH)
		AF_DBG(info, AF_DBG_STATE, "crv_afalg_init_hybrid\r\n");
	else
		AF_DBG(info, AF_DBG_STATE, "crv_afalg_init_step\r\n");
	crv_afalg_load_param(id);
}

void crv_afalg_reset(u32 id)
{
	AF_INFO *info = af_get_info(id);

	info->crv_af_var.va_prev = AF_VA_PREV_NONE;
	info->crv_af_var.flat_cnt = 0;
	info->state = AF_STE_INIT;
	info->exec_sts = 0;
	info->alg_cmd = AF_ALG_CMD_RUN;
	AF_DBG(info, AF_DBG_STATE, "crv_afalg_reset\r\n");
	AF_DBG(info, AF_DBG_STATE, "blk_pixel_num:%d div:%d div_factor:%d \r\n",
	       info->blk_pixel_num, info->div, info->div_factor);
	AF_DBG(info, AF_DBG_STATE, "night mode:%d va_opt:%d bl:%d\r\n",
	       info->night_mode, info->va_opt, info->bl);
}

/* Takes the driver's motor table when there is none yet; true when usable. */
static bool motor_attach(u32 id, AF_INFO *info)
{
	ISP_MTR_DRV_TAB *tab;

	if (info->mtr_ready)
		return true;
	tab = isp_dev_get_mtr_drv_tab(id, 0);
	if (!tab) {
		AF_WRN("crv_afalg_process:motor drv is null!\r\n");
		return false;
	}
	info->mtr_tab = tab;
	info->mtr_handle = id;
	strscpy(info->mtr_name, tab->name, sizeof(info->mtr_name));
	if (motor_complete(tab)) {
		info->mtr_ready = 1;
		printk("motor drv register OK\r\n");
	} else {
		AF_WRN("crv_afalg_process:motor drv register NG!\r\n");
	}
	return true;
}

static void set_skip(u32 id, AF_INFO *info)
{
	u32 fps;

	if (info->alg_method == AF_RATIO_SEARCH) {
		info->skip_cnt = info->state <= AF_STE_ROUGH_STAGE ? info->skip_frame : 0;
		return;
	}
	if (isp_api_get_chg_fps(id, &fps)) {
		AF_WRN("crv_afalg_process:get frame rate fail!\r\n");
		info->skip_cnt = info->skip_frame;
		return;
	}
	info->skip_cnt = fps <= AF_FPS_NO_LATE_SKIP && info->state >= AF_STE_FINE_STAGE ?
			 0 : info->skip_frame;
}

void crv_afalg_process(u32 id)
{
	AF_INFO *info = af_get_info(id);
	AF_PARAM *p = af_get_param(id);
	struct afalg_frame f = { .info = info, .mem = crv_afalg_mem(id), .id = id };

	if (!motor_attach(id, info))
		return;
	f.va = af_get_va(id);
	info->crv_af_var.va = f.va;
	/* an incomplete motor table: the focus value, nothing more */
	if (!*p->enable || !info->mtr_ready)
		return;
	if (info->skip_cnt) {
		info->skip_cnt--;
		return;
	}
	set_skip(id, info);

	info->crv_af_var.pos = get_position(info);
	if (info->state == AF_STE_INIT)
		crv_afalg_load_param(id);

	switch (info->alg_method) {
	case AF_POLY_SEARCH:
		info->state = info->shot_mode == AF_MODE_CONTINUOUS ?
			      AF_STE_SCENE_CHG_DET : AF_STE_CONVERGE;
		break;
	case AF_HYBRID_SEARCH:
		crv_afalg_hybrid_search(&f);
		break;
	case AF_RATIO_SEARCH:
		crv_afalg_ratio_search(&f);
		break;
	case AF_SWEEP_SEARCH:
		crv_afalg_sweep_search(&f);
		break;
	default:
		crv_afalg_step_search(&f);
		break;
	}

	if ((info->shot_mode == AF_MODE_SINGLE && info->state == AF_STE_CONVERGE) ||
	    (info->shot_mode == AF_MODE_CONTINUOUS && info->state == AF_STE_SCENE_CHG_DET))
		crv_afalg_load_param(id);
}

/*
 * The frames after a search ended: a continuous search takes the scene
 * light as its reference (unless it kept one) and watches the scene, a
 * single one holds.
 */
void crv_afalg_hold(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;

	if (info->shot_mode == AF_MODE_CONTINUOUS) {
		if (m->scene_ref == 0)
			m->scene_ref = af_get_scene_lv(f->id);
		info->state = AF_STE_SCENE_CHG_DET;
	} else {
		info->alg_cmd = AF_ALG_CMD_HOLD;
	}
}

/*
 * The scene watch of a continuous search that holds: a change of the
 * scene light beyond thres_restart that settles (within 24 for four
 * frames) starts the search again.
 */
void crv_afalg_scene_watch(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 lv = af_get_scene_lv(f->id);
	s64 change = (s64)lv - m->scene_ref;

	if (abs(change) > info->thres_restart) {
		AF_DBG(info, AF_DBG_STATE, "start change %d/100 EV (%u/%u)\r\n",
		       (int)change, lv, m->scene_ref);
		m->chg_cnt++;
		m->stable_cnt = 0;
		m->scene_ref = lv;
	}
	if (m->chg_cnt > 0 && abs((s64)lv - m->last_lv) <= 24) {
		m->stable_cnt++;
		if (m->stable_cnt > 3) {
			m->chg_cnt = 0;
			AF_DBG(info, AF_DBG_STATE, "scene is stable %u, %u, %u\r\n",
			       lv, m->scene_ref, m->stable_cnt);
			info->state = AF_STE_INIT;
			m->step_cnt = 0;
			m->scene_ref = 0;
			v->va_prev = AF_VA_PREV_NONE;
			v->flat_cnt = 0;
			AF_DBG(info, AF_DBG_STATE, "====== scene changed restart ======\r\n");
		}
	}
	m->last_lv = lv;
}
