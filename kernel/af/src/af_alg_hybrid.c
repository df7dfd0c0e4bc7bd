// SPDX-License-Identifier: GPL-2.0
/*
 * The hybrid search (method 2), one frame. It steps like the step search
 * but records every sample in one history per direction, and ends by
 * fitting a cubic through five samples around the best one and driving
 * the motor to the fitted peak, approaching it from one side (24 steps
 * short of it, then onto it).
 *
 * The fit (crv_afalg_polyfit) takes the least-squares cubic through the
 * five points by Cramer's rule in integers: only the ratios of the
 * numerators of a, b and c matter, so the determinant is never divided
 * out. The cofactors and numerators are formed with 128-bit products;
 * kernel code has no 128-bit division, so the few divisions of such
 * values go through udiv128() below. Points that do not fit that
 * arithmetic are not fitted: a pick that reaches beyond the history (the
 * zero-filled entries of a short one, an average beside its first or last
 * sample), or points spread wider than AF_FIT_SPREAD_MAX. Without a fit,
 * or without a usable peak, the search goes to the best fine-stage
 * position.
 */
#include <linux/kernel.h>
#include <linux/string.h>

#include "oshim.h"
#include "af_int.h"

#define AF_APPROACH_STEPS	24
#define AF_FINE_MIN_STEPS	5	/* fine steps before the final fit may start */
#define AF_FIT_SPREAD_MAX	800	/* |x| of the fit points: 750 x 800^12 < 2^127 */
#define AF_FIT_COF_LIMIT	10000000000000LL	/* 10^13 */
#define AF_SQRT_ITER_MAX	64

typedef __int128 s128;
typedef unsigned __int128 u128;

void crv_afalg_push_sample(struct afalg_hist *h, s32 pos, u32 va)
{
	if (h->cnt < AF_HIST_LEN) {
		h->pos[h->cnt] = pos;
		h->va[h->cnt] = va;
		h->cnt++;
		return;
	}
	memmove(h->pos, h->pos + 1, (AF_HIST_LEN - 1) * sizeof(h->pos[0]));
	memmove(h->va, h->va + 1, (AF_HIST_LEN - 1) * sizeof(h->va[0]));
	h->pos[AF_HIST_LEN - 1] = pos;
	h->va[AF_HIST_LEN - 1] = va;
}

static struct afalg_hist *hist_of(struct afalg_mem *m, s32 dir)
{
	return &m->hist[dir > 0 ? 0 : 1];
}

/* Entries beyond the history, on either side, count as 0. */
static bool in_hist(const struct afalg_hist *h, int i)
{
	return i >= 0 && i < (int)h->cnt;
}

static u32 hist_va(const struct afalg_hist *h, int i)
{
	return in_hist(h, i) ? h->va[i] : 0;
}

/*
 * Five points around the best smoothed value of a history. False when the
 * pick would read beyond the history on either side: a point of a short
 * history (zero-filled), or an average that takes samples before the first
 * or after the last.
 */
bool crv_afalg_polyfit_pick(const struct afalg_hist *h, struct afalg_fit *fit)
{
	int idx[5], i, j, k = 0, n = 1;
	s64 y[5], o, best_s = 0, g;
	u32 vmax = 0;
	int m = 0, best;

	memset(fit, 0, sizeof(*fit));
	for (i = 1; i < AF_HIST_LEN; i++)
		n += hist_va(h, i) != 0;
	for (i = 0; i < AF_HIST_LEN; i++)
		vmax = max(vmax, hist_va(h, i));
	for (i = 0; i < AF_HIST_LEN; i++) {
		s64 s = 0;

		for (j = i - 2; j <= i + 2; j++)
			s += hist_va(h, j);
		if (s > best_s) {
			best_s = s;
			k = i;
		}
	}

	if (k < 2 || k > n - 3) {
		int first = k < 2 ? 0 : n - 5;

		for (j = 0; j < 5; j++) {
			idx[j] = first + j;
			y[j] = hist_va(h, idx[j]);
		}
	} else {
		/* the three-sample averages must not reach beyond the history */
		if (!in_hist(h, k - 3) || !in_hist(h, k + 3))
			return false;
		for (j = 0; j < 5; j++) {
			idx[j] = k - 2 + j;
			y[j] = ((s64)hist_va(h, k - 3 + j) + hist_va(h, k - 2 + j) +
				hist_va(h, k - 1 + j)) / 3;
		}
		/* a low end beside a high plateau: widen away from it */
		o = min(y[0], y[2]);
		for (j = 1; j < 5; j++) {
			if (y[j] < o && (m == 0 || y[j] < y[m]))
				m = j;
		}
		if ((m == 0 || m == 4) && (s64)vmax * 75 / 100 < o) {
			if (m == 4) {
				idx[0] = k - 3;
				y[0] = hist_va(h, k - 3);
			} else {
				idx[4] = k + 3;
				y[4] = hist_va(h, k + 3);
			}
		}
	}
	for (j = 0; j < 5; j++)
		if (!in_hist(h, idx[j]))
			return false;

	best = 0;
	for (j = 1; j < 5; j++)
		if (y[j] > y[best])
			best = j;
	fit->base = h->pos[idx[best]];
	g = y[best] < 40000 ? 1 : y[best] / 20000;
	for (j = 0; j < 5; j++) {
		fit->x[j] = h->pos[idx[j]] - fit->base;
		fit->y[j] = y[j] / g;
		fit->r = max(fit->r, fit->x[j] < 0 ? -fit->x[j] : fit->x[j]);
	}
	return true;
}

static u128 uabs128(s128 v)
{
	return v < 0 ? -(u128)v : (u128)v;
}

/* n / d for 128-bit magnitudes, by shift and subtract (d nonzero). */
static u128 udiv128(u128 n, u128 d)
{
	u128 q = 0, r = 0;
	int i;

	for (i = 127; i >= 0; i--) {
		r = (r << 1) | ((n >> i) & 1);
		if (r >= d) {
			r -= d;
			q |= (u128)1 << i;
		}
	}
	return q;
}

/* Truncating signed division. */
static s128 sdiv128(s128 n, s128 d)
{
	u128 q = udiv128(uabs128(n), uabs128(d));

	return (n < 0) != (d < 0) ? -(s128)q : (s128)q;
}

static s128 det3(const s128 a[3][3])
{
	return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
	       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
	       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

/* Floor of the square root by Newton's iteration; 0 when it does not settle. */
static u64 isqrt_newton(u64 d)
{
	u64 s = d / 2 + (d & 1), prev;	/* (d + 1) / 2 without overflow */
	int i;

	for (i = 0; i < AF_SQRT_ITER_MAX; i++) {
		prev = s;
		s = (s + d / s) / 2;
		if ((prev > s ? prev - s : s - prev) <= 1)
			break;
	}
	if (i == AF_SQRT_ITER_MAX)
		return 0;
	while (s >= 2 && s * s > d)
		s--;
	return s;
}

/*
 * The least-squares cubic through the five points and its peak offset:
 * fit->usable and fit->peak (base included) when there is one.
 */
void crv_afalg_polyfit(struct afalg_fit *fit)
{
	s64 sx[7] = { 0 }, sxy[4] = { 0 };
	s128 mat[4][4], cof[4][4], rhs[4], num[4], maxc = 0, r = 1, lim[3];
	s64 v, w, u, t, choice, dd;
	s128 d128;
	u64 s;
	int i, j, k;

	fit->usable = false;
	if (fit->r > AF_FIT_SPREAD_MAX)
		return;
	for (i = 0; i < 5; i++) {
		s64 p = 1;

		for (k = 0; k <= 6; k++) {
			sx[k] += p;
			if (k <= 3)
				sxy[k] += p * fit->y[i];
			if (k < 6)
				p *= fit->x[i];
		}
	}
	/* rows and columns for x^3, x^2, x, 1 */
	for (i = 0; i < 4; i++) {
		for (j = 0; j < 4; j++)
			mat[i][j] = sx[6 - i - j];
		rhs[i] = sxy[3 - i];
	}
	for (i = 0; i < 4; i++) {
		for (j = 0; j < 4; j++) {
			s128 minor[3][3];
			int r0, c0, mr = 0;

			for (r0 = 0; r0 < 4; r0++) {
				int mc = 0;

				if (r0 == i)
					continue;
				for (c0 = 0; c0 < 4; c0++)
					if (c0 != j)
						minor[mr][mc++] = mat[r0][c0];
				mr++;
			}
			cof[i][j] = ((i + j) & 1) ? -det3(minor) : det3(minor);
			if (uabs128(cof[i][j]) > (u128)maxc)
				maxc = (s128)uabs128(cof[i][j]);
		}
	}
	if (maxc > AF_FIT_COF_LIMIT) {
		s128 q = sdiv128(maxc, AF_FIT_COF_LIMIT);

		if (q != 1)
			for (i = 0; i < 4; i++)
				for (j = 0; j < 4; j++)
					cof[i][j] = sdiv128(cof[i][j], q);
	}
	/* numerators of a, b, c, d (Cramer: column j replaced by the right side) */
	for (j = 0; j < 4; j++) {
		num[j] = 0;
		for (i = 0; i < 4; i++)
			num[j] += rhs[i] * cof[i][j];
	}
	lim[0] = 1000000;
	lim[1] = 1000000000;
	lim[2] = 1000000000000LL;
	for (j = 0; j < 3; j++) {
		if ((s128)uabs128(num[j]) > lim[j]) {
			s128 q = sdiv128((s128)uabs128(num[j]), lim[j]);

			if (q > r)
				r = q;
		}
	}
	fit->a = (s64)sdiv128(num[0], r);
	fit->b = (s64)sdiv128(num[1], r);
	fit->c = (s64)sdiv128(num[2], r);
	fit->d = (s64)clamp(sdiv128(num[3], r), (s128)S64_MIN, (s128)S64_MAX);	/* printed only */
	if (fit->a == 0)
		fit->a = 1;

	v = 3 * fit->a;
	w = 3 * fit->a / 2 - fit->b;
	d128 = (s128)fit->b * fit->b - (s128)3 * fit->a * fit->c;
	fit->s1 = fit->base;
	fit->s2 = fit->base;
	/* a discriminant beyond 64 bits is no more settled than one that never converges */
	if (d128 < 2 || d128 > S64_MAX)
		return;
	dd = (s64)d128;
	s = isqrt_newton((u64)dd);
	if (s <= 1)
		return;
	u = ((s64)s + w) / v;
	t = (w - (s64)s) / v;
	fit->s1 = fit->base + u;
	fit->s2 = fit->base + t;

	if (abs(u) > fit->r && abs(t) <= fit->r)
		choice = 3 * fit->a * t + fit->b < 0 ? t : u;
	else if (abs(u) <= fit->r && abs(t) > fit->r)
		choice = 3 * fit->a * u + fit->b < 0 ? u : t;
	else if (abs(u) <= fit->r && abs(t) <= fit->r)
		choice = abs(t) < abs(u) ? t : u;
	else
		choice = 0;
	fit->usable = true;
	fit->peak = fit->base + choice;
}

static void hybrid_init(struct afalg_frame *f, u64 e)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 va = f->va;

	AF_DBG(info, AF_DBG_STATE, "hybrid init\r\n");
	if (v->va_prev == AF_VA_PREV_NONE) {
		vos_perf_mark(&m->t_start);
		v->dir = info->search_dir == 0 ? 1 : -1;
		v->rough_dir = v->fine_dir = v->dir;
		v->va_prev = va;
		v->reverse_cnt = 0;
		m->step_cnt = 0;
		m->fine_cnt = 0;
		m->approach = false;
		m->final_move = false;
		m->done = false;
		m->bright_ok = e > AF_BRIGHT_MIN;
		memset(m->hist, 0, sizeof(m->hist));
	} else {
		if (e > AF_BRIGHT_MIN)
			m->bright_ok = true;
		crv_afalg_push_sample(hist_of(m, v->dir), v->pos, va);
		if (abs((s64)va - v->va_prev) > (u64)v->va_prev * info->thres_rough / 100) {
			v->flat_cnt = 0;
		} else if (++v->flat_cnt > 2) {
			if (m->bright_ok)
				v->dir = -v->dir;
			info->state = AF_STE_ROUGH_STAGE;
		}
	}
	if (!crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_rough))) {
		v->dir = -v->dir;
		crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_rough));
		info->state = AF_STE_ROUGH_STAGE;
	}
	v->rough_max_pos = v->fine_max_pos = v->final_max_pos = v->pos;
	v->va_prev = v->va_max0 = v->va_max1 = v->va_max2 = va;
}

/* Ends a stage that ran out of steps: the fit follows with what was seen. */
static bool hybrid_timed_out(struct afalg_frame *f, const char *stage)
{
	AF_INFO *info = f->info;
	crv_af_var_t *v = &info->crv_af_var;

	if (f->mem->step_cnt <= info->max_search_cnt)
		return false;
	if (v->va_max1 < v->va_max0) {
		v->fine_dir = v->rough_dir;
		v->fine_max_pos = v->rough_max_pos;
	}
	info->state = AF_STE_FINAL_STAGE;
	AF_DBG(info, AF_DBG_STATE, "AF time out at %s search stage!\r\n", stage);
	return true;
}

static void hybrid_rough(struct afalg_frame *f, u64 e)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 va = f->va;
	s32 target;

	AF_DBG(info, AF_DBG_STATE, "hybrid rough\r\n");
	v->fine_dir = v->dir;
	v->fine_max_pos = v->pos;
	v->va_max1 = va;
	if (va >= v->va_max0) {
		v->rough_dir = v->dir;
		v->rough_max_pos = v->pos;
		v->va_max0 = va;
	}
	crv_afalg_push_sample(hist_of(m, v->dir), v->pos, va);
	if (e > AF_BRIGHT_MIN && va - v->va_prev > v->va_prev * info->thres_rough / 100) {
		info->state = AF_STE_FINE_STAGE;
		target = crv_afalg_target(v->pos, v->dir, info->step_fine);
		AF_DBG(info, AF_DBG_STATE, "close to peak => fine step\r\n");
	} else {
		target = crv_afalg_target(v->pos, v->dir, info->step_rough);
	}
	if (!crv_afalg_set_focus(f->id, target)) {
		v->dir = -v->dir;
		v->reverse_cnt++;
		if (v->reverse_cnt > 1) {
			info->state = AF_STE_FINE_STAGE;
			v->va_prev = va;
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_fine));
		} else {
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_rough));
		}
	}
	if (info->state == AF_STE_FINE_STAGE)
		v->reverse_cnt = 0;
}

static void hybrid_fine(struct afalg_frame *f, u64 e)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	u32 va = f->va;
	s32 target;

	AF_DBG(info, AF_DBG_STATE, "hybrid fine\r\n");
	if (hybrid_timed_out(f, "fine"))
		return;
	if (va >= v->va_max1) {
		v->fine_dir = v->dir;
		v->fine_max_pos = v->pos;
		v->va_max1 = va;
	}
	crv_afalg_push_sample(hist_of(m, v->dir), v->pos, va);
	if (e > AF_BRIGHT_MIN && va < info->thres_fine * v->va_max1 / 100 &&
	    m->fine_cnt > AF_FINE_MIN_STEPS) {
		v->dir = -v->dir;
		info->state = AF_STE_FINAL_STAGE;
		target = crv_afalg_target(v->pos, v->dir, info->step_final);
		AF_DBG(info, AF_DBG_STATE, "VA < crv_af_var.va_max1 * thres.thres_fine\r\n");
	} else {
		target = crv_afalg_target(v->pos, v->dir, info->step_fine);
	}
	if (!crv_afalg_set_focus(f->id, target)) {
		v->dir = -v->dir;
		v->reverse_cnt++;
		if (v->reverse_cnt > 1 && m->fine_cnt > AF_FINE_MIN_STEPS) {
			info->state = AF_STE_FINAL_STAGE;
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_final));
		} else {
			crv_afalg_set_focus(f->id, crv_afalg_target(v->pos, v->dir, info->step_fine));
		}
	}
	m->fine_cnt++;
}

static u32 nonzero(const struct afalg_hist *h)
{
	u32 i, n = 0;

	for (i = 0; i < h->cnt; i++)
		n += h->va[i] != 0;
	return n;
}

static void hybrid_final(struct afalg_frame *f, s32 min, s32 max)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;
	const struct afalg_hist *h;
	struct afalg_fit fit;

	AF_DBG(info, AF_DBG_STATE, "hybrid final\r\n");
	if (nonzero(&m->hist[0]) >= nonzero(&m->hist[1])) {
		h = &m->hist[0];
		m->final_dir = -1;
	} else {
		h = &m->hist[1];
		m->final_dir = 1;
	}
	if (crv_afalg_polyfit_pick(h, &fit))
		crv_afalg_polyfit(&fit);
	if (fit.usable && fit.peak >= min && fit.peak <= max) {
		v->final_max_pos = (s32)fit.peak;
	} else {
		v->final_max_pos = v->fine_max_pos;
		m->final_dir = -v->fine_dir;
	}
	info->state = AF_STE_CONVERGE;
	AF_DBG(info, AF_DBG_STATE, "a=%lld, b=%lld, c=%lld, d=%lld, s1=%lld, s2=%lld (%d)\r\n",
	       fit.a, fit.b, fit.c, fit.d, fit.s1, fit.s2, v->dir);
}

static void hybrid_converge(struct afalg_frame *f, s32 min, s32 max)
{
	AF_INFO *info = f->info;
	struct afalg_mem *m = f->mem;
	crv_af_var_t *v = &info->crv_af_var;

	if (!m->approach) {
		s32 ap = clamp(v->final_max_pos + AF_APPROACH_STEPS * m->final_dir, min, max);

		v->dir = v->pos < ap ? 1 : -1;
		crv_afalg_set_focus(f->id, ap);
		info->exec_sts = m->step_cnt > info->max_search_cnt ? AF_EXEC_OVER_MAX : AF_EXEC_DONE;
		if (info->shot_mode == AF_MODE_SINGLE)
			info->alg_cmd = AF_ALG_CMD_HOLD;
		m->approach = true;
		return;
	}
	if (!m->final_move) {
		v->dir = v->pos < v->final_max_pos ? 1 : -1;
		crv_afalg_set_focus(f->id, v->final_max_pos);
		m->done = true;
		m->chg_cnt = 0;
		m->stable_cnt = 0;
		if (m->step_cnt > info->max_search_cnt)
			AF_DBG(info, AF_DBG_STATE, "search over max times %u!\r\n", m->step_cnt);
		if (info->dbg_msg & AF_DBG_TIME) {
			u32 now;

			vos_perf_mark(&now);
			printk("AF done %u steps @ pos=%d, time=%u usec\r\n", m->step_cnt,
			       v->final_max_pos, vos_perf_duration(m->t_start, now));
		}
		m->final_move = true;
		return;
	}
	crv_afalg_hold(f);
}

void crv_afalg_hybrid_search(struct afalg_frame *f)
{
	AF_INFO *info = f->info;
	crv_af_var_t *v = &info->crv_af_var;
	s32 min, max;
	u64 e;

	if (crv_afalg_motor_busy(f->id))
		return;
	f->mem->step_cnt++;
	crv_afalg_get_focus_range(f->id, &min, &max);
	e = crv_afalg_brightness(info, crv_afalg_gain(f->id));
	if (info->state <= AF_STE_CONVERGE)
		AF_DBG(info, AF_DBG_VA, "Pos = %d (dir=%d), VA = %u (%u), %llu\r\n",
		       v->pos, v->dir, f->va, info->state, e);

	switch (info->state) {
	case AF_STE_INIT:
		/* the first frame of a search starts its count afresh */
		if (v->va_prev == AF_VA_PREV_NONE || !hybrid_timed_out(f, "rough"))
			hybrid_init(f, e);
		break;
	case AF_STE_ROUGH_STAGE:
		if (!hybrid_timed_out(f, "rough"))
			hybrid_rough(f, e);
		break;
	case AF_STE_FINE_STAGE:
		hybrid_fine(f, e);
		break;
	case AF_STE_FINAL_STAGE:
		hybrid_final(f, min, max);
		break;
	case AF_STE_CONVERGE:
		hybrid_converge(f, min, max);
		break;
	case AF_STE_SCENE_CHG_DET:
		crv_afalg_scene_watch(f);
		break;
	}
}
