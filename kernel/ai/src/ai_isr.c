// SPDX-License-Identifier: GPL-2.0
/*
 * Interrupt fan-out. One handler serves the nine lines: it runs the
 * interrupt service of the block whose line fired, which acknowledges the
 * block (JOBM also wakes its frame-end waiters) and calls the unit's
 * callback, a trampoline below that turns the unit's status into calls of
 * the clients' callbacks by engine id. All of it in hard-interrupt
 * context; a client callback must not sleep.
 *
 * The handler answers IRQ_NONE when the engines are down or no block had
 * an enabled cause, so that a line nobody serves is the kernel's spurious
 * interrupt and not a storm the handler claims.
 */
#include <linux/kernel.h>
#include <linux/interrupt.h>

#include "ai_int.h"

#define STS_DONE	BIT(0)

static AI_ISR_CB client_cb[AI_ENG_MAX];

AI_ISR_CB ai_client_cb(u32 eng_id)
{
	return eng_id < AI_ENG_MAX ? READ_ONCE(client_cb[eng_id]) : NULL;
}

void ai_client_cb_set(u32 eng_id, AI_ISR_CB cb)
{
	if (eng_id < AI_ENG_MAX)
		WRITE_ONCE(client_cb[eng_id], cb);
}

irqreturn_t ai_drv_isr(int irq, void *dev_id)
{
	AI_MODULE_INFO *m = dev_id;
	bool served = false;
	int b;

	if (!m) {
		pr_warn("invalid devid\r\n");
		return IRQ_NONE;
	}
	if (!ai_engines_up())
		return IRQ_NONE;
	for (b = 0; b < AI_BLK_NUM; b++) {
		AI_ENG_HANDLE *h;

		if (m->irq[b] != (u32)irq)
			continue;
		h = ai_unit_ops[b]->get_handle(b, 0, 0);
		if (h)
			served |= ai_unit_ops[b]->isr(b, h);
	}
	return served ? IRQ_HANDLED : IRQ_NONE;
}

/* The engine ids of the engine family's link lists, by block. */
static const struct {
	const char *name;	/* the trampoline, as its messages name it */
	u32 eng_id[2];
} eng_tramp[AI_BLK_NUM] = {
	[AI_BLK_CONV] = { "lldev_ai_conv1_isr_cb", { AI_ENG_CONV_LL0, AI_ENG_CONV_LL1 } },
	[AI_BLK_NUE2] = { "lldev_ai_nue2_isr_cb", { AI_ENG_NUE2, AI_ENG_NUE2 } },
	[AI_BLK_PPU] = { "lldev_ai_ppu_isr_cb", { AI_ENG_PPU, AI_ENG_PPU } },
	[AI_BLK_LSU] = { "lldev_ai_lsu_isr_cb", { AI_ENG_LSU, AI_ENG_LSU } },
	[AI_BLK_UTIL] = { "lldev_ai_util_isr_cb", { AI_ENG_UTIL_LL0, AI_ENG_UTIL_LL1 } },
	[AI_BLK_ROU] = { "lldev_ai_rou_isr_cb", { AI_ENG_ROU_LL0, AI_ENG_ROU_LL1 } },
	[AI_BLK_CAL] = { "lldev_ai_cal_isr_cb", { AI_ENG_CAL_LL0, AI_ENG_CAL_LL1 } },
};

static void eng_fan_out(enum ai_blk b, u32 status, u32 ll)
{
	AI_ENG_HANDLE *h = ai_unit_ops[b]->get_handle(b, 0, 0);
	u32 id = eng_tramp[b].eng_id[ll ? 1 : 0];
	u32 cycle, ll_cycle, counter;
	AI_ISR_CB cb;

	if (!h) {
		pr_warn("ERR:%s() lldev_ai_get_handle fail\r\n", eng_tramp[b].name);
		return;
	}
	cb = ai_client_cb(id);
	if (!(status & STS_DONE) || !cb)
		return;
	cycle = ai_eng_get_cycle(b, h);
	ll_cycle = ai_eng_get_ll_cycle(b, h, ll);
	counter = ai_eng_get_counter(b, h);
	cb(cycle, ll_cycle, counter, status, id, NULL);
}

#define ENG_TRAMPOLINE(fn, blk)                                                     \
	static void fn(AI_ENG_HANDLE *h, u32 status, u32 reserved, u32 ll)          \
	{                                                                           \
		eng_fan_out(blk, status, ll);                                       \
	}
ENG_TRAMPOLINE(lldev_ai_conv1_isr_cb, AI_BLK_CONV)
ENG_TRAMPOLINE(lldev_ai_nue2_isr_cb, AI_BLK_NUE2)
ENG_TRAMPOLINE(lldev_ai_ppu_isr_cb, AI_BLK_PPU)
ENG_TRAMPOLINE(lldev_ai_lsu_isr_cb, AI_BLK_LSU)
ENG_TRAMPOLINE(lldev_ai_util_isr_cb, AI_BLK_UTIL)
ENG_TRAMPOLINE(lldev_ai_rou_isr_cb, AI_BLK_ROU)
ENG_TRAMPOLINE(lldev_ai_cal_isr_cb, AI_BLK_CAL)

/* JOBM: the "every event" ids of bits 16 to 20 first, then the done ids of bits 0 to 4. */
static void lldev_ai_jobm_isr_cb(AI_ENG_HANDLE *h, u32 status, u32 reserved, u32 ll)
{
	static const struct {
		u32 first_bit, first_id;
	} groups[] = { { 16, AI_ENG_JOBM_JLA_ALL }, { 0, AI_ENG_JOBM_JLA } };
	u32 g, k;

	h = ai_unit_ops[AI_BLK_JOBM]->get_handle(AI_BLK_JOBM, 0, 0);
	if (!h) {
		pr_warn("ERR:lldev_ai_jobm_isr_cb() lldev_ai_get_handle fail\r\n");
		return;
	}
	for (g = 0; g < ARRAY_SIZE(groups); g++) {
		for (k = 0; k < JOBM_LIST_NUM; k++) {
			u32 id = groups[g].first_id + k;
			AI_ISR_CB cb = ai_client_cb(id);
			u32 cycle, ll_cycle, wait;

			if (!(status & BIT(groups[g].first_bit + k)) || !cb)
				continue;
			cycle = jobm_eng_get_joblist_cycle(h, k);
			ll_cycle = jobm_eng_get_joblist_cycle(h, k);
			wait = jobm_eng_get_wait_dma_cycle(h, k);
			cb(cycle, ll_cycle, wait, status, id, NULL);
		}
	}
}

/* JMISP: path p done (bit p) calls ids 15 to 18. */
static void lldev_ai_jmisp_isr_cb(AI_ENG_HANDLE *h, u32 status, u32 reserved, u32 ll)
{
	u32 p;

	h = ai_unit_ops[AI_BLK_JMISP]->get_handle(AI_BLK_JMISP, 0, 0);
	if (!h) {
		pr_warn("ERR:lldev_ai_jmisp_isr_cb() lldev_ai_get_handle fail\r\n");
		return;
	}
	for (p = 0; p < JMISP_PATH_NUM; p++) {
		u32 id = AI_ENG_JMISP_PL0 + p;
		AI_ISR_CB cb = ai_client_cb(id);
		u32 cycle, ll_cycle, wait;

		if (!(status & BIT(p)) || !cb)
			continue;
		cycle = jmisp_eng_get_joblist_cycle(h, p);
		ll_cycle = jmisp_eng_get_joblist_cycle(h, p);
		wait = jmisp_eng_get_wait_dma_cycle(h, p);
		cb(cycle, ll_cycle, wait, status, id, NULL);
	}
}

const AI_UNIT_CB ai_trampoline[AI_BLK_NUM] = {
	[AI_BLK_CONV] = lldev_ai_conv1_isr_cb,
	[AI_BLK_NUE2] = lldev_ai_nue2_isr_cb,
	[AI_BLK_PPU] = lldev_ai_ppu_isr_cb,
	[AI_BLK_LSU] = lldev_ai_lsu_isr_cb,
	[AI_BLK_JOBM] = lldev_ai_jobm_isr_cb,
	[AI_BLK_JMISP] = lldev_ai_jmisp_isr_cb,
	[AI_BLK_UTIL] = lldev_ai_util_isr_cb,
	[AI_BLK_ROU] = lldev_ai_rou_isr_cb,
	[AI_BLK_CAL] = lldev_ai_cal_isr_cb,
};
