// SPDX-License-Identifier: GPL-2.0
/*
 * The exported engine API: bring the nine units up and down, start an
 * engine id, set and get the numbered parameters, reset engines, report
 * which engine ids exist. Each call works on a unit's handle (chip 0,
 * engine 0).
 *
 * Init and uninit are counted under one mutex: the first init brings the
 * units up, later ones only count, and the units go down at the last
 * uninit, so the self-test or a second client never re-creates the
 * handle tables under a client that uses them. Going down turns every
 * unit's interrupts off and waits for running handlers before the tables
 * are freed.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/interrupt.h>
#include <linux/preempt.h>
#include <linux/string.h>
#include <linux/vmalloc.h>
#include <linux/clk.h>
#include <linux/err.h>

#include "ai_int.h"

const struct ai_unit_ops *const ai_unit_ops[AI_BLK_NUM] = {
	[AI_BLK_CONV] = &ai_eng_ops,
	[AI_BLK_NUE2] = &ai_eng_ops,
	[AI_BLK_PPU] = &ai_eng_ops,
	[AI_BLK_LSU] = &ai_eng_ops,
	[AI_BLK_JOBM] = &jobm_eng_ops,
	[AI_BLK_JMISP] = &jmisp_eng_ops,
	[AI_BLK_UTIL] = &ai_eng_ops,
	[AI_BLK_ROU] = &ai_eng_ops,
	[AI_BLK_CAL] = &ai_eng_ops,
};

/* What lldev_ai_init gives each unit's handle. */
static const struct {
	const char *name;
	const char *tag;	/* in "<tag> init fail" */
	u32 rate_mhz;
	int clk;		/* the probe's clock index, -1 for none */
} unit_tmpl[AI_BLK_NUM] = {
	[AI_BLK_CONV] = { "conv", "CONV", 600, 0 },
	[AI_BLK_NUE2] = { "nue2", "NUE2", 600, 1 },
	[AI_BLK_PPU] = { "ppu", "PPU", 600, 2 },
	[AI_BLK_LSU] = { "lsu", "LSU", 600, 3 },
	[AI_BLK_JOBM] = { "jobm", "JOBM", 150, -1 },
	[AI_BLK_JMISP] = { "jmisp", "JMISP", 150, -1 },
	[AI_BLK_UTIL] = { "util", "UTIL", 600, 6 },
	[AI_BLK_ROU] = { "rou", "ROU", 600, 6 },
	[AI_BLK_CAL] = { "cal", "CAL", 600, 6 },
};

static DEFINE_MUTEX(ai_init_lock);
static unsigned int ai_init_users;
static bool ai_up;

/* The image-path interrupt mask: bit p enables path p's interrupts. */
static u32 jmisp_int_mask = 0xF;
/* The gating states lldev_ai_set(AI_PARAM_GATING) keeps. */
static int api_gating[AI_CLK_NUM];

/* Module-wide state as a fresh load has it; the chip id is read once here. */
void ai_api_load(void)
{
	u32 id;

	for (id = 0; id < AI_ENG_MAX; id++)
		ai_client_cb_set(id, NULL);
	jmisp_int_mask = 0xF;
	memset(api_gating, 0, sizeof(api_gating));
	ai_init_users = 0;
	ai_up = false;
	ai_chip_id_load();
}

bool ai_engines_up(void)
{
	return READ_ONCE(ai_up);
}

/* The unit's handle (0, 0); the unit reports a missing one. */
AI_ENG_HANDLE *ai_handle(enum ai_blk b)
{
	return ai_unit_ops[b]->get_handle(b, 0, 0);
}

/*
 * Takes the units down: interrupts off first (close), then no handler
 * may still be running on another CPU, then the tables go. Under
 * ai_init_lock.
 */
static void units_down(void)
{
	int b;

	/* Only what opened: a block whose clock never ran takes no register write. */
	for (b = 0; b < AI_BLK_NUM; b++) {
		AI_ENG_HANDLE *h = ai_unit_ops[b]->peek_handle(b);

		if (h && h->opened) {
			ai_unit_ops[b]->close(b, h);
			h->opened = false;
		}
	}
	WRITE_ONCE(ai_up, false);
	for (b = 0; pmodule_info && b < AI_BLK_NUM; b++)
		synchronize_irq(pmodule_info->irq[b]);
	for (b = 0; b < AI_BLK_NUM; b++) {
		if (ai_unit_ops[b]->peek_handle(b))
			ai_unit_ops[b]->uninit(b);
	}
}

static int unit_up(enum ai_blk b)
{
	const struct ai_unit_ops *ops = ai_unit_ops[b];
	AI_ENG_HANDLE tmpl = { 0 }, *h;

	ops->init(b, 1, 1);
	h = ops->get_handle(b, 0, 0);
	if (!h) {
		pr_warn("ERR:lldev_ai_init() %s init fail\r\n", unit_tmpl[b].tag);
		return AI_E_FAIL;
	}
	strscpy(tmpl.name, unit_tmpl[b].name, sizeof(tmpl.name));
	tmpl.clock_rate = unit_tmpl[b].rate_mhz;
	tmpl.pclk = unit_tmpl[b].clk >= 0 ? ai_clk[unit_tmpl[b].clk] : NULL;
	tmpl.base = ai_io_addr[b];
	tmpl.isr_cb = ai_trampoline[b];
	ops->init_resource(b, &tmpl);
	if (ops->open(b, h))
		return AI_E_FAIL;
	h->opened = true;
	ops->reg_isr_callback(b, h, ai_trampoline[b]);
	return 0;
}

/* The order the units come up in, as their blocks are numbered. */
int lldev_ai_init(void)
{
	int b, ret = 0;

	mutex_lock(&ai_init_lock);
	if (ai_init_users) {
		ai_init_users++;
		goto out;
	}
	/* Before a device is probed there are no windows to drive. */
	if (!pmodule_info) {
		ret = AI_E_FAIL;
		goto out;
	}
	for (b = 0; b < AI_BLK_NUM; b++) {
		ret = unit_up(b);
		if (ret) {
			units_down();
			goto out;
		}
	}
	WRITE_ONCE(ai_up, true);
	ai_init_users = 1;
out:
	mutex_unlock(&ai_init_lock);
	return ret;
}
EXPORT_SYMBOL(lldev_ai_init);

int lldev_ai_uninit(void)
{
	mutex_lock(&ai_init_lock);
	if (ai_init_users && --ai_init_users == 0)
		units_down();
	mutex_unlock(&ai_init_lock);
	return 0;
}
EXPORT_SYMBOL(lldev_ai_uninit);

/* At remove: whatever users remain, the windows are about to go. */
void ai_engines_force_down(void)
{
	mutex_lock(&ai_init_lock);
	if (ai_init_users)
		units_down();
	ai_init_users = 0;
	mutex_unlock(&ai_init_lock);
}

/* The family unit and link list an engine id names, or false. */
static bool eng_unit(u32 id, enum ai_blk *b, u32 *ll)
{
	static const struct {
		u8 blk, ll;
	} map[AI_ENG_MAX] = {
		[AI_ENG_CONV_LL0] = { AI_BLK_CONV, 0 }, [AI_ENG_CONV_LL1] = { AI_BLK_CONV, 1 },
		[AI_ENG_CONV2] = { AI_BLK_NUM, 0 }, [AI_ENG_CONV3] = { AI_BLK_NUM, 0 },
		[AI_ENG_LSU] = { AI_BLK_LSU, 0 }, [AI_ENG_UTIL_LL0] = { AI_BLK_UTIL, 0 },
		[AI_ENG_ROU_LL0] = { AI_BLK_ROU, 0 }, [AI_ENG_CAL_LL0] = { AI_BLK_CAL, 0 },
		[AI_ENG_NUE2] = { AI_BLK_NUE2, 0 }, [AI_ENG_PPU] = { AI_BLK_PPU, 0 },
		[10 ... 23] = { AI_BLK_NUM, 0 },
		[AI_ENG_UTIL_LL1] = { AI_BLK_UTIL, 1 }, [AI_ENG_ROU_LL1] = { AI_BLK_ROU, 1 },
		[AI_ENG_CAL_LL1] = { AI_BLK_CAL, 1 },
	};

	if (id >= AI_ENG_MAX || map[id].blk == AI_BLK_NUM)
		return false;
	*b = map[id].blk;
	*ll = map[id].ll;
	return true;
}

#define ENG_TRIG_INT_EN		0x1000000	/* both link lists: see lldev_ai.h */
#define NUE2_TRIG_INT_EN	0x100
#define JOBM_TRIG_INT_EN(k)	(0x01000101u << (k))
#define JOBM_TRIG_ALL_INT_EN	0x1F1F1F1F
#define JMISP_TRIG_INT_EN	0xFF0000

int lldev_ai_trigger(AI_ENG_ID eng_id, u64 addr)
{
	u32 hi = upper_32_bits(addr) & 0xF, lo = lower_32_bits(addr), id = eng_id, ll;
	enum ai_blk b;

	if (!addr)
		return AI_E_FAIL;
	if (eng_unit(id, &b, &ll)) {
		AI_ENG_HANDLE *h = ai_handle(b);

		ai_eng_set_intrpt_en(b, h, b == AI_BLK_NUE2 ? NUE2_TRIG_INT_EN : ENG_TRIG_INT_EN);
		ai_eng_trig_ll_hw_reg(b, h, hi, lo, ll);
	} else if (id >= AI_ENG_JOBM_JLA && id <= AI_ENG_JOBM_JLE) {
		AI_ENG_HANDLE *h = ai_handle(AI_BLK_JOBM);
		u32 k = id - AI_ENG_JOBM_JLA;

		jobm_eng_set_intrpt_en(h, JOBM_TRIG_INT_EN(k));
		jobm_eng_trig_ll_hw_reg(h, hi, lo, k);
	} else if (id >= AI_ENG_JMISP_PL0 && id <= AI_ENG_JMISP_PL3) {
		AI_ENG_HANDLE *jm = ai_handle(AI_BLK_JOBM), *h = ai_handle(AI_BLK_JMISP);
		u32 p = id - AI_ENG_JMISP_PL0;

		jobm_eng_set_intrpt_dis(jm, BIT(p));
		jmisp_eng_set_intrpt_en(h, READ_ONCE(jmisp_int_mask) | JMISP_TRIG_INT_EN, p);
		jmisp_eng_trig_ll_hw_reg(h, hi, lo, p);
	} else if (id >= AI_ENG_JOBM_JLA_ALL && id <= AI_ENG_JOBM_JLE_ALL) {
		AI_ENG_HANDLE *h = ai_handle(AI_BLK_JOBM);

		jobm_eng_set_intrpt_en(h, JOBM_TRIG_ALL_INT_EN);
		jobm_eng_trig_ll_hw_reg(h, hi, lo, id - AI_ENG_JOBM_JLA_ALL);
	}
	return 0;
}
EXPORT_SYMBOL(lldev_ai_trigger);

static int refuse(const char *fn, int id)
{
	pr_warn("ERR:%s() unknown param_id : %d\r\n", fn, id);
	return 0;
}

/* An engine id of the callback table: anything above 26 (and -1) is refused. */
static bool cb_eng_ok(u32 eng, const char *fn)
{
	if (eng < AI_ENG_MAX)
		return true;
	pr_warn("ERR:%s() unknown eng : %d\r\n", fn, (int)eng);
	return false;
}

/*
 * A NULL callback removes the entry, and the lines are synchronised, so
 * that once this returns no handler can still be calling the old one: a
 * client may then unload.
 */
static int set_isr_cb(const AI_ISR_CB_PARAM *p)
{
	int b;

	if (!cb_eng_ok(p->eng_id, "lldev_ai_set_isr_cb"))
		return 0;
	ai_client_cb_set(p->eng_id, p->cb);
	/* A callback that removes itself cannot wait for its own handler. */
	if (!p->cb && !in_interrupt()) {
		for (b = 0; pmodule_info && b < AI_BLK_NUM; b++)
			synchronize_irq(pmodule_info->irq[b]);
	}
	return 0;
}

static int set_dma_base(const AI_DMA_BASE *p)
{
	u32 hi = upper_32_bits(p->addr) & 0xF, lo = lower_32_bits(p->addr), ll;
	enum ai_blk b;

	if (eng_unit(p->eng_id, &b, &ll))
		ai_eng_set_dma_base_addr(b, ai_handle(b), hi, lo, p->base_idx, ll);
	else if (p->eng_id >= AI_ENG_JOBM_JLA && p->eng_id <= AI_ENG_JOBM_JLE)
		jobm_eng_set_dma_base_addr(ai_handle(AI_BLK_JOBM), hi, lo, p->base_idx,
					   p->eng_id - AI_ENG_JOBM_JLA);
	else if (p->eng_id >= AI_ENG_JMISP_PL0 && p->eng_id <= AI_ENG_JMISP_PL3)
		jmisp_eng_set_dma_base_addr(ai_handle(AI_BLK_JMISP), hi, lo, p->base_idx,
					    p->eng_id - AI_ENG_JMISP_PL0);
	return 0;
}

static int set_jobm_dbg(const AI_DBG_PARAM *p)
{
	AI_ENG_HANDLE *h = ai_handle(AI_BLK_JOBM);
	u32 k;

	for (k = 0; k < JOBM_LIST_NUM; k++)
		jobm_eng_set_single_dbg_en(h, false, k);
	jobm_eng_set_arb_dbg_en(h, 0);
	if (p->mode == 1)
		jobm_eng_set_single_dbg_en(h, true, p->idx);
	else if (p->mode == 2)
		jobm_eng_set_arb_dbg_en(h, p->arb);
	return 0;
}

static int set_jmisp_dbg(const AI_DBG_PARAM *p)
{
	AI_ENG_HANDLE *h = ai_handle(AI_BLK_JMISP);
	u32 k;

	for (k = 0; k < JMISP_PATH_NUM; k++)
		jmisp_eng_set_single_dbg_en(h, false, k);
	jmisp_eng_set_arb_dbg_en(h, 0);
	if (p->mode == 1)
		jmisp_eng_set_single_dbg_en(h, true, p->idx);
	else if (p->mode == 2)
		jmisp_eng_set_arb_dbg_en(h, p->arb);
	return 0;
}

/* One byte per path: not 0 masks the path (bit p clear). */
static void set_jmisp_int_mask(const u8 *bytes)
{
	u32 p, mask = 0;

	for (p = 0; p < JMISP_PATH_NUM; p++)
		mask |= (bytes[p] ? 0 : 1u) << p;
	WRITE_ONCE(jmisp_int_mask, mask);
}

static int set_ll_setting(const AI_LL_SETTING *p)
{
	enum ai_blk b;
	u32 ll;

	if (eng_unit(p->eng_id, &b, &ll) && ai_eng_has_ll_stats(b))
		ai_eng_set_ll_setting(b, ai_handle(b), p->word);
	return 0;
}

static int set_gating(const AI_GATING *p)
{
	if (p->clk_idx >= AI_CLK_NUM || !ai_clk_got[p->clk_idx]) {
		pr_warn("ERR:lldev_ai_set() [lldev_ai_set_gating] Did not get clock source.\n");
		return 0;
	}
	api_gating[p->clk_idx] = p->on == 1;
	clk_set_phase(ai_clk[p->clk_idx], p->on == 1 ? 1 : 0);
	return 0;
}

int lldev_ai_set(AI_PARAM_ID param_id, void *data)
{
	int id = param_id;

	if (!data)
		return AI_E_FAIL;
	switch (id) {
	case AI_PARAM_JOBLIST_PRI_A ... AI_PARAM_JOBLIST_PRI_E: {
		const AI_JOBLIST_PRI *p = data;
		AI_ENG_HANDLE *h = ai_handle(AI_BLK_JOBM);

		jobm_eng_set_priority(h, id, p->pri_a, p->pri_b);
		jobm_eng_set_net_id(h, id, p->net_id);
		return 0;
	}
	case AI_PARAM_ISR_CB:
		return set_isr_cb(data);
	case AI_PARAM_DMA_BASE:
		return set_dma_base(data);
	case AI_PARAM_JOBM_DBG:
		return set_jobm_dbg(data);
	case AI_PARAM_JMISP_PATH_INFO:
		return jmisp_eng_set_path_info(ai_handle(AI_BLK_JMISP), data);
	case AI_PARAM_JMISP_PATH_CTRL:
		return jmisp_eng_set_path_ctrl(ai_handle(AI_BLK_JMISP), *(u32 *)data);
	case AI_PARAM_JMISP_DBG:
		return set_jmisp_dbg(data);
	case AI_PARAM_JMISP_FRAME_ADDR:
		return jmisp_eng_set_frame_addr(ai_handle(AI_BLK_JMISP), data);
	case AI_PARAM_UTILIZATION:
		return jobm_eng_set_cnt_clr(ai_handle(AI_BLK_JOBM), 0xFF);
	case AI_PARAM_JMISP_INT_MASK:
		set_jmisp_int_mask(data);
		return 0;
	case AI_PARAM_BUSY_CNT:
		return jobm_eng_set_cnt_clr(ai_handle(AI_BLK_JOBM), *(u32 *)data);
	case AI_PARAM_LL_SETTING:
		return set_ll_setting(data);
	case AI_PARAM_JMISP_FRM_UPD_PATH_INFO:
		return jmisp_eng_set_frm_upd_path_info(ai_handle(AI_BLK_JMISP), data);
	case AI_PARAM_GATING:
		return set_gating(data);
	default:
		return refuse("lldev_ai_set", id);
	}
}
EXPORT_SYMBOL(lldev_ai_set);

/*
 * Raw counts are at 240 MHz; busy cycles are given at the engines' 600.
 * In 64 bits (a 32-bit product wraps after some 50 ms of busy time), and
 * held at the top of the 32-bit field.
 */
static u32 busy_cycles(u32 raw)
{
	u64 v = (u64)raw * 600 / 240;

	return v > U32_MAX ? U32_MAX : (u32)v;
}

static void get_utilization(AI_UTILIZATION *u)
{
	static const u8 ids[2][3] = {
		{ AI_ENG_UTIL_LL0, AI_ENG_ROU_LL0, AI_ENG_CAL_LL0 },
		{ AI_ENG_UTIL_LL1, AI_ENG_ROU_LL1, AI_ENG_CAL_LL1 },
	};
	static const u8 blks[3] = { AI_BLK_UTIL, AI_BLK_ROU, AI_BLK_CAL };
	AI_ENG_HANDLE *jm = ai_handle(AI_BLK_JOBM), *conv = ai_handle(AI_BLK_CONV);
	u32 ll, i;

	for (ll = 0; ll < 2; ll++) {
		u32 raw;

		if (conv && ai_eng_get_ll_sta_en(AI_BLK_CONV, conv))
			raw = ai_eng_get_ll_sta_acc_cycle(AI_BLK_CONV, conv, ll);
		else
			raw = jobm_eng_get_conv0_busy_cnt(jm, ll);
		u->busy[ll ? AI_ENG_CONV_LL1 : AI_ENG_CONV_LL0] = busy_cycles(raw);
		for (i = 0; i < 3; i++) {
			AI_ENG_HANDLE *h = ai_handle(blks[i]);

			if (h && ai_eng_get_ll_sta_en(blks[i], h))
				raw = ai_eng_get_ll_sta_acc_cycle(blks[i], h, ll);
			else
				raw = jobm_eng_get_util_rou_cal_busy_cnt(jm, ll);
			u->busy[ids[ll][i]] = busy_cycles(raw);
		}
	}
	u->busy[AI_ENG_LSU] = busy_cycles(jobm_eng_get_lsu_busy_cnt(jm));
}

static void get_busy_cnt(AI_BUSY_CNT *p)
{
	AI_ENG_HANDLE *jm = ai_handle(AI_BLK_JOBM);
	u32 raw;

	switch (p->eng_bit) {
	case 1:
		raw = jobm_eng_get_conv0_busy_cnt(jm, 0);
		break;
	case 2:
		raw = jobm_eng_get_conv1_busy_cnt(jm);
		break;
	case 4:
		raw = jobm_eng_get_conv2_busy_cnt(jm);
		break;
	case 8:
		raw = jobm_eng_get_conv3_busy_cnt(jm);
		break;
	case 16:
		raw = jobm_eng_get_lsu_busy_cnt(jm);
		break;
	case 32:
	case 64:
	case 128:
		raw = jobm_eng_get_util_rou_cal_busy_cnt(jm, 0);
		break;
	default:
		pr_warn("ERR:lldev_ai_get() unknown engine : %d\r\n", p->eng_bit);
		p->count = 0;
		return;
	}
	p->count = busy_cycles(raw);
}

int lldev_ai_get(AI_PARAM_ID param_id, void *data)
{
	int id = param_id;

	if (!data)
		return AI_E_FAIL;
	switch (id) {
	case AI_PARAM_JOBLIST_PRI_A ... AI_PARAM_JOBLIST_PRI_E:
	case AI_PARAM_DMA_BASE:
	case AI_PARAM_JOBM_DBG:
		return 0;
	case AI_PARAM_ISR_CB: {
		AI_ISR_CB_SLOT *p = data;

		if (cb_eng_ok(p->eng_id, "lldev_ai_get_isr_cb") && p->slot)
			*p->slot = ai_client_cb(p->eng_id);
		return 0;
	}
	case AI_PARAM_JMISP_PATH_INFO:
		return jmisp_eng_get_path_info(ai_handle(AI_BLK_JMISP), data);
	case AI_PARAM_UTILIZATION:
		get_utilization(data);
		return 0;
	case AI_PARAM_JMISP_INT_MASK: {
		u8 *bytes = data;
		u32 p, mask = READ_ONCE(jmisp_int_mask);

		for (p = 0; p < JMISP_PATH_NUM; p++)
			bytes[p] = (mask & BIT(p)) ? 0 : 1;
		return 0;
	}
	case AI_PARAM_BUSY_CNT:
		get_busy_cnt(data);
		return 0;
	case AI_PARAM_ARB_STATUS: {
		u32 *w = data, st = jobm_eng_get_arb_status(ai_handle(AI_BLK_JOBM)), i;

		for (i = 0; i < 8; i++)
			w[i] = (st >> i) & 1;
		return 0;
	}
	case AI_PARAM_ARB_INFO: {
		AI_ARB_INFO *p = data;

		if (p->engine > 7) {
			pr_warn("ERR:lldev_ai_get() unknown engine : %d\r\n", p->engine);
			return 0;
		}
		return jobm_eng_get_eng_arb_info(ai_handle(AI_BLK_JOBM), p->engine, p->info);
	}
	case AI_PARAM_JMISP_FRM_UPD_PATH_INFO:
		return jmisp_eng_get_frm_upd_path_info(ai_handle(AI_BLK_JMISP), data);
	default:
		return refuse("lldev_ai_get", id);
	}
}
EXPORT_SYMBOL(lldev_ai_get);

static int reset_unit(enum ai_blk b, const char *what)
{
	int ret = ai_unit_ops[b]->reset(b, ai_handle(b));

	if (ret)
		pr_warn("ERR:lldev_ai_engine_reset() reset %s fail\r\n", what);
	return ret;
}

int lldev_ai_engine_reset(AI_ENG_ID eng_id)
{
	static const struct {
		u8 blk;
		const char *what;
	} list_order[] = {
		{ AI_BLK_CONV, "conv1" }, { AI_BLK_LSU, "lsu" }, { AI_BLK_UTIL, "util" },
		{ AI_BLK_CAL, "cal" }, { AI_BLK_ROU, "rou" }, { AI_BLK_JOBM, "jobm" },
		{ AI_BLK_PPU, "ppu" }, { AI_BLK_JMISP, "jmisp" },
	};
	u32 id = eng_id, ll, i, n;
	enum ai_blk b;
	int ret;

	if (eng_unit(id, &b, &ll))
		return ai_unit_ops[b]->reset(b, ai_handle(b));
	if (id < AI_ENG_JOBM_JLA || id > AI_ENG_JMISP_PL3)
		return 0;
	/* Job lists reset the engines they drive and the job manager; paths also PPU and JMISP. */
	n = id >= AI_ENG_JMISP_PL0 ? ARRAY_SIZE(list_order) : 6;
	for (i = 0; i < n; i++) {
		ret = reset_unit(list_order[i].blk, list_order[i].what);
		if (ret)
			return ret;
	}
	return 0;
}
EXPORT_SYMBOL(lldev_ai_engine_reset);

int lldev_ai_get_eng_caps(AI_ENG_ID eng_id)
{
	return eng_id == AI_ENG_CONV2 || eng_id == AI_ENG_CONV3 ? 0 : 1;
}
EXPORT_SYMBOL(lldev_ai_get_eng_caps);

int lldev_ai_jm_dbg_run_next(AI_DBG_PARAM dbg)
{
	AI_ENG_HANDLE *h = ai_handle(AI_BLK_JOBM);

	if (dbg.mode == 1)
		jobm_eng_run_single_dbg(h, dbg.idx);
	else if (dbg.mode == 2)
		jobm_eng_run_arb_dbg(h, dbg.arb);
	return 0;
}
EXPORT_SYMBOL(lldev_ai_jm_dbg_run_next);

int lldev_ai_jmisp_dbg_run_next(AI_DBG_PARAM dbg)
{
	AI_ENG_HANDLE *h = ai_handle(AI_BLK_JMISP);

	if (dbg.mode == 1)
		jmisp_eng_run_single_dbg(h, dbg.idx);
	else if (dbg.mode == 2)
		jmisp_eng_run_arb_dbg(h, dbg.arb);
	return 0;
}
EXPORT_SYMBOL(lldev_ai_jmisp_dbg_run_next);

int lldev_ai_conv_ll_trig(void)
{
	return 0;
}
EXPORT_SYMBOL(lldev_ai_conv_ll_trig);

int lldev_ai_conv_ll_done(void)
{
	return 0;
}
EXPORT_SYMBOL(lldev_ai_conv_ll_done);

int lldev_ai_nue2_ll_trig(void)
{
	return 0;
}
EXPORT_SYMBOL(lldev_ai_nue2_ll_trig);

int lldev_ai_nue2_ll_done(void)
{
	return 0;
}
EXPORT_SYMBOL(lldev_ai_nue2_ll_done);

int lldev_ai_dma_abort(void)
{
	return 0;
}
EXPORT_SYMBOL(lldev_ai_dma_abort);

void *lldev_ai_vmalloc(unsigned long size)
{
	return vmalloc(size);
}
EXPORT_SYMBOL(lldev_ai_vmalloc);

void lldev_ai_vfree(void *p)
{
	vfree(p);	/* NULL is ignored */
}
EXPORT_SYMBOL(lldev_ai_vfree);
