// SPDX-License-Identifier: GPL-2.0
/*
 * The job manager (JOBM): five job lists (A to E, k = 0 to 4), each a
 * command list in memory started by its address, with priority and net
 * id registers and DMA bases of their own; a frame-end wait on an event
 * flag whose bit k the interrupt service sets when list k is done;
 * single-step and arbitration debugging; the busy counters of the
 * engines. No clock and no engine SRAM of its own.
 */
#include <linux/kernel.h>

#include "oshim.h"
#include "ai_int.h"

#define JOBM_CTRL		0x000
#define JOBM_CTRL_RESET		BIT(0)
#define JOBM_INT_EN		0x004
#define JOBM_INT_STS		0x008
// Four groups of five bits, one bit per list in each. The lowest group reports lists done and the
// next one, from bit 8, list errors.
#define JOBM_INT_ALL		0x1F1F1F1F
#define JOBM_INT_DONE_MASK	0x1F
#define JOBM_INT_ERR(k)		BIT(8 + (k))
#define JOBM_ARB		0x018
#define JOBM_ARB_STEP		0x01C
#define JOBM_DMA_CTRL		0x0F0
#define JOBM_DMA_CH_MASK	0x3E		/* bits 1 to 5: the channels off */
#define JOBM_DMA_STATE		0x0F4
// The registers of a list start at 0x100 and repeat every 0x90 bytes, so list 4 has its address
// register at 0x240 + 0x120 = 0x360.
#define JOBM_LIST(k)		(0x90 * (k))
#define JOBM_LIST_ADDR		0x120
#define JOBM_LIST_ADDR_HI	0x124
#define JOBM_PRIORITY		0x140
#define JOBM_NET_ID		0x144
#define JOBM_LIST_CYCLE		0x150
#define JOBM_WAIT_DMA_CYCLE	0x154
#define JOBM_SINGLE_STEP	0x168
#define JOBM_SINGLE_ON		0x69010000
#define JOBM_SINGLE_MAGIC	0x69
#define JOBM_ARB_INFO(e)	(0x800 + 16 * (e))
#define JOBM_ARB_MODE		0x850
#define JOBM_CNT_CLR0		0x9E0
#define JOBM_CNT_CLR1		0xCE0
// The second counter bank lies 0x300 above the first, as do the two clear registers 0x9E0 and
// 0xCE0.
#define JOBM_CONV_BUSY(bank)	(0x9E4 + 0x300 * (bank))
#define JOBM_LSU_BUSY		0x9F4
#define JOBM_URC_BUSY(bank)	(0x9F8 + 0x300 * (bank))
#define JOBM_FRAMEND_MS		10000

static const u32 jobm_dma_base[] = { 0x100, 0x108, 0x110, 0x118, 0x128 };
// Each mask keeps control bits 4 to 8 except bit 4 + k: 0x1B0 for list 2 keeps bits 4, 5, 7 and 8.
static const u32 jobm_trig_mask[JOBM_LIST_NUM] = { 0x1E0, 0x1D0, 0x1B0, 0x170, 0xF0 };
static const char *const jobm_list_name[JOBM_LIST_NUM] = { "JLA", "JLB", "JLC", "JLD", "JLE" };

static struct ai_eng_ctl jobm_ctl;

static int jobm_eng_init(enum ai_blk b, u32 chip_num, u32 eng_num)
{
	if (!chip_num || !eng_num) {
		pr_warn("ERR:jobm_eng_init() jobm input parameter fail %d\r\n", chip_num * eng_num);
		return AI_E_FAIL;
	}
	if (eng_num > 1) {
		pr_warn("ERR:jobm_eng_init() error jobm engine num\r\n");
		return AI_E_FAIL;
	}
	return ai_ctl_alloc(&jobm_ctl, "jobm", chip_num, eng_num);
}

static void jobm_eng_uninit(enum ai_blk b)
{
	ai_ctl_free(&jobm_ctl);
}

static AI_ENG_HANDLE *jobm_eng_get_handle(enum ai_blk b, u32 chip, u32 eng)
{
	return ai_ctl_get(&jobm_ctl, "jobm", NULL, chip, eng);
}

static AI_ENG_HANDLE *jobm_eng_peek_handle(enum ai_blk b)
{
	return jobm_ctl.p_eng;
}

static int jobm_eng_init_resource(enum ai_blk b, const AI_ENG_HANDLE *tmpl)
{
	return ai_ctl_init_resource(&jobm_ctl, "jobm", tmpl);
}

/* What the setting operations refuse: a null handle, an engine other than 0. */
static bool jobm_ok(const AI_ENG_HANDLE *h, const char *op)
{
	if (!h)
		return false;
	if (h->eng_id) {
		pr_warn("ERR:%s() error jobm engine id\r\n", op);
		return false;
	}
	return true;
}

/* What the getters refuse: a null handle, answered with 0. */
static bool jobm_get_ok(const AI_ENG_HANDLE *h, const char *op)
{
	if (!h) {
		pr_warn("ERR:%s() JOBM handle null\r\n", op);
		return false;
	}
	return true;
}

static int jobm_eng_reg_isr_callback(enum ai_blk b, AI_ENG_HANDLE *h, AI_UNIT_CB cb)
{
	if (!jobm_ok(h, "jobm_eng_reg_isr_callback"))
		return AI_E_FAIL;
	h->isr_cb = cb;
	return 0;
}

static int jobm_eng_open(enum ai_blk b, AI_ENG_HANDLE *h)
{
	if (!h) {
		pr_warn("ERR:jobm_eng_open()  jobm handle null\r\n");
		return AI_E_FAIL;
	}
	if (h->eng_id) {
		pr_warn("ERR:jobm_eng_open() error ive engine id (%d)\r\n", h->eng_id);
		return AI_E_FAIL;
	}
	// The flag is created before any register is written, so a failure leaves the hardware alone,
	// and the interrupt service has a flag to set once interrupts are enabled.
	if (vos_flag_create(&h->flg_id, NULL, "p_eng->flg_id_jobm"))
		return AI_E_FAIL;
	ai_wr(h->base, JOBM_INT_EN, 0);
	ai_wr(h->base, JOBM_INT_STS, JOBM_INT_ALL);
	ai_wr(h->base, JOBM_CTRL, JOBM_CTRL_RESET);
	ai_wr(h->base, JOBM_CTRL, 0);
	// DMA is released only after the reset pulse. Interrupts stay masked until
	// jobm_eng_set_intrpt_en() is called.
	ai_clr_bits(h->base, JOBM_DMA_CTRL, JOBM_DMA_CH_MASK);
	ai_clr_bits(h->base, JOBM_DMA_CTRL, BIT(0));
	ai_set_bits(h->base, JOBM_DMA_CTRL, BIT(8));
	return 0;
}

/* Interrupts off and the status cleared first, as for every unit. */
static int jobm_eng_close(enum ai_blk b, AI_ENG_HANDLE *h)
{
	if (!jobm_ok(h, "jobm_eng_close"))
		return AI_E_FAIL;
	ai_wr(h->base, JOBM_INT_EN, 0);
	ai_wr(h->base, JOBM_INT_STS, JOBM_INT_ALL);
	// Destroyed only after the interrupts are masked, since the interrupt service sets this flag
	// for each enabled list that is done.
	vos_flag_destroy(h->flg_id);
	h->flg_id = 0;
	return 0;
}

static int jobm_eng_reset(enum ai_blk b, AI_ENG_HANDLE *h)
{
	if (!jobm_ok(h, "jobm_eng_reset"))
		return AI_E_FAIL;
	// The channels must be off and idle before the reset pulse, so that no transfer is cut in the
	// middle. A timeout returns without the pulse and leaves them off.
	ai_set_bits(h->base, JOBM_DMA_CTRL, JOBM_DMA_CH_MASK);
	if (ai_poll_dma_idle(h->base + JOBM_DMA_STATE, JOBM_DMA_CH_MASK)) {
		pr_warn("ERR:jobm_eng_platform_dma_idle() JOBM wait DMA idle time out\n\r");
		pr_warn("ERR:jobm_eng_reset() JOBM wait DMA idle fail\n\r");
		return AI_E_FAIL;
	}
	ai_wr(h->base, JOBM_CTRL, JOBM_CTRL_RESET);
	ai_wr(h->base, JOBM_CTRL, 0);
	ai_clr_bits(h->base, JOBM_DMA_CTRL, JOBM_DMA_CH_MASK);
	ai_wr(h->base, JOBM_INT_STS, JOBM_INT_ALL);
	return 0;
}

// Loads the list address, then starts list k by setting bit 16 + k. The address goes first because
// the start bit makes the hardware fetch from it. For list 2 the write is bit 18 plus the kept
// bits.
int jobm_eng_trig_ll_hw_reg(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 k)
{
	u32 ctrl;

	if (!jobm_ok(h, "jobm_eng_trig_ll_hw_reg") || k >= JOBM_LIST_NUM)
		return AI_E_FAIL;
	ai_wr(h->base, JOBM_LIST(k) + JOBM_LIST_ADDR, lo);
	ai_wr(h->base, JOBM_LIST(k) + JOBM_LIST_ADDR_HI, hi);
	ctrl = ai_rd(h->base, JOBM_CTRL) & jobm_trig_mask[k];
	ai_wr(h->base, JOBM_CTRL, ctrl | (0x10000 << k));
	return 0;
}

int jobm_eng_set_intrpt_en(AI_ENG_HANDLE *h, u32 bits)
{
	if (!jobm_ok(h, "jobm_eng_set_intrpt_en"))
		return AI_E_FAIL;
	// Clears old events before enabling them, so a list already done at this point is forgotten:
	// enable its interrupt before starting it. The bits are added to those already enabled, so
	// lists can be handled independently.
	ai_wr(h->base, JOBM_INT_STS, bits);
	ai_set_bits(h->base, JOBM_INT_EN, bits);
	return 0;
}

int jobm_eng_set_intrpt_dis(AI_ENG_HANDLE *h, u32 bits)
{
	if (!jobm_ok(h, "jobm_eng_set_intrpt_dis"))
		return AI_E_FAIL;
	// Only masks the events. Status bits already latched stay until they are acknowledged or
	// cleared by a later enable.
	ai_clr_bits(h->base, JOBM_INT_EN, bits);
	return 0;
}

/* Wakes the frame-end waiters of the lists done, then the unit callback. */
static bool jobm_eng_isr(enum ai_blk b, AI_ENG_HANDLE *h)
{
	u32 s = ai_rd(h->base, JOBM_INT_STS);
	u32 e = ai_rd(h->base, JOBM_INT_EN);
	// Errors are reported from the raw status, while waking, acknowledging and the callback use
	// enabled bits only. With status 0x201 and enable 0x1F, JLB gets an error message, m is 0x01,
	// list 0 is woken and bit 9 stays latched.
	u32 m = s & e;
	u32 k;

	if (s) {
		for (k = 0; k < JOBM_LIST_NUM; k++) {
			if (s & JOBM_INT_ERR(k))
				pr_warn("ERR:jobm_eng_isr_hw_reg() jobm_eng_isr_hw_reg: %s error..., please check command\r\n",
					jobm_list_name[k]);
		}
		if (m & JOBM_INT_DONE_MASK)
			vos_flag_set(h->flg_id, m & JOBM_INT_DONE_MASK);
	}
	ai_wr(h->base, JOBM_INT_STS, m);
	if (h->isr_cb)
		h->isr_cb(h, m, 0, 0);
	return m != 0;
}

// Blocks until the interrupt service sets bit k, for at most 10 seconds. This works only if the
// done interrupt of the list is enabled. A timeout gives just a warning, as the function returns
// nothing to its caller.
void jobm_eng_wait_framend(AI_ENG_HANDLE *h, u32 k)
{
	u32 seen = 0;
	int ret;

	if (!jobm_ok(h, "jobm_eng_wait_framend") || k >= JOBM_LIST_NUM)
		return;
	// The wait clears the bit it takes, so one completion ends one wait. A list that finishes
	// before the call is not missed, because its bit is still set.
	ret = vos_flag_wait_timeout(&seen, h->flg_id, BIT(k), VOS_FLAG_WAIT_CLR,
				    vos_util_msec_to_tick(JOBM_FRAMEND_MS));
	if (ret || !seen)
		pr_warn("ERR:jobm_eng_wait_framend() JOBM waitdone error\n\r");
}

int jobm_eng_set_priority(AI_ENG_HANDLE *h, u32 k, u32 a, u32 b)
{
	if (!jobm_ok(h, "jobm_eng_set_priority") || k >= JOBM_LIST_NUM)
		return AI_E_FAIL;
	// Keeps 7 bits of a, and 2 bits of b from bit 8 up: a = 0x85 and b = 2 give 0x205.
	ai_wr(h->base, JOBM_LIST(k) + JOBM_PRIORITY, (a & 0x7F) | ((b & 3) << 8));
	return 0;
}

int jobm_eng_set_net_id(AI_ENG_HANDLE *h, u32 k, u32 id)
{
	if (!jobm_ok(h, "jobm_eng_set_net_id") || k >= JOBM_LIST_NUM)
		return AI_E_FAIL;
	ai_wr(h->base, JOBM_LIST(k) + JOBM_NET_ID, id & 0xF);
	return 0;
}

int jobm_eng_set_dma_base_addr(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 idx, u32 k)
{
	if (!jobm_ok(h, "jobm_eng_set_dma_base_addr") || k >= JOBM_LIST_NUM)
		return AI_E_FAIL;
	if (idx >= ARRAY_SIZE(jobm_dma_base)) {
		pr_warn("ERR:jobm_eng_set_dma_base_addr() jobm_eng_set_dma_base_addr: not support base%d\n\r",
			idx);
		return AI_E_FAIL;
	}
	ai_wr(h->base, JOBM_LIST(k) + jobm_dma_base[idx], lo);
	ai_wr(h->base, JOBM_LIST(k) + jobm_dma_base[idx] + 4, hi);
	return 0;
}

int jobm_eng_set_single_dbg_en(AI_ENG_HANDLE *h, bool on, u32 k)
{
	if (!jobm_ok(h, "jobm_eng_set_single_dbg_en") || k >= JOBM_LIST_NUM)
		return AI_E_FAIL;
	ai_wr(h->base, JOBM_LIST(k) + JOBM_SINGLE_STEP, on ? JOBM_SINGLE_ON : 0);
	return 0;
}

int jobm_eng_run_single_dbg(AI_ENG_HANDLE *h, u32 k)
{
	u32 v;

	if (!jobm_ok(h, "jobm_eng_run_single_dbg") || k >= JOBM_LIST_NUM)
		return AI_E_FAIL;
	v = ai_rd(h->base, JOBM_LIST(k) + JOBM_SINGLE_STEP);
	// The top byte is present only after jobm_eng_set_single_dbg_en() turned the mode on for this
	// list, so a step without it fails.
	if (v >> 24 != JOBM_SINGLE_MAGIC)
		return AI_E_FAIL;
	ai_wr(h->base, JOBM_LIST(k) + JOBM_SINGLE_STEP, v | 1);
	return 0;
}

/* Bits 0 and 4 of v as they are; bit 5 for any of v's bits 5 to 7. */
static u32 jobm_arb_bits(u32 v)
{
	// For 0xC1, bit 0 is kept and bits 6 and 7 merge into bit 5, giving 0x21.
	return (v & 0x11) | ((v & 0xE0) ? BIT(5) : 0);
}

int jobm_eng_set_arb_dbg_en(AI_ENG_HANDLE *h, u32 v)
{
	if (!jobm_ok(h, "jobm_eng_set_arb_dbg_en"))
		return AI_E_FAIL;
	ai_wr(h->base, JOBM_ARB, jobm_arb_bits(v));
	return 0;
}

int jobm_eng_run_arb_dbg(AI_ENG_HANDLE *h, u32 v)
{
	u32 on, step = 0;

	if (!jobm_ok(h, "jobm_eng_run_arb_dbg"))
		return AI_E_FAIL;
	// A step bit passes only where debugging was enabled for it. With 0x21 enabled and v = 0x91,
	// bit 0 passes, bit 4 is dropped, and bit 7 of v counts as bit 5, so 0x21 is written.
	on = ai_rd(h->base, JOBM_ARB);
	if (on & BIT(0))
		step |= v & BIT(0);
	if (on & BIT(4))
		step |= v & BIT(4);
	if ((on & BIT(5)) && (v & 0xE0))
		step |= BIT(5);
	ai_wr(h->base, JOBM_ARB_STEP, step);
	return 0;
}

u32 jobm_eng_get_joblist_cycle(AI_ENG_HANDLE *h, u32 k)
{
	if (!jobm_get_ok(h, "jobm_eng_get_joblist_cycle") || k >= JOBM_LIST_NUM)
		return 0;
	return ai_rd(h->base, JOBM_LIST(k) + JOBM_LIST_CYCLE);
}

u32 jobm_eng_get_wait_dma_cycle(AI_ENG_HANDLE *h, u32 k)
{
	if (!jobm_get_ok(h, "jobm_eng_get_wait_dma_cycle") || k >= JOBM_LIST_NUM)
		return 0;
	return ai_rd(h->base, JOBM_LIST(k) + JOBM_WAIT_DMA_CYCLE);
}

int jobm_eng_set_cnt_clr(AI_ENG_HANDLE *h, u32 mask)
{
	u32 v;

	if (!jobm_get_ok(h, "jobm_eng_set_cnt_clr"))
		return 0;
	// The mask is folded like the arbitration bits, so 0x80 clears through bit 5. Both counter
	// banks get the same value.
	v = jobm_arb_bits(mask) & 0xFF;
	ai_wr(h->base, JOBM_CNT_CLR0, v);
	ai_wr(h->base, JOBM_CNT_CLR1, v);
	return 0;
}

u32 jobm_eng_get_conv0_busy_cnt(AI_ENG_HANDLE *h, u32 bank)
{
	if (!jobm_get_ok(h, "jobm_eng_get_conv0_busy_cnt"))
		return 0;
	// Any non-zero bank means the second one: the count is read from 0x9E4 or 0xCE4.
	return ai_rd(h->base, JOBM_CONV_BUSY(bank ? 1 : 0));
}

u32 jobm_eng_get_conv1_busy_cnt(AI_ENG_HANDLE *h)
{
	// A stub that keeps the interface complete: it warns and returns 0 without using the handle,
	// as do the next two.
	pr_warn("ERR:jobm_eng_get_conv1_busy_cnt() get conv1 busy cnt not support in current IC\r\n");
	return 0;
}

u32 jobm_eng_get_conv2_busy_cnt(AI_ENG_HANDLE *h)
{
	pr_warn("ERR:jobm_eng_get_conv2_busy_cnt() get conv2 busy cnt not support in current IC\r\n");
	return 0;
}

u32 jobm_eng_get_conv3_busy_cnt(AI_ENG_HANDLE *h)
{
	pr_warn("ERR:jobm_eng_get_conv3_busy_cnt() get conv3 busy cnt not support in current IC\r\n");
	return 0;
}

u32 jobm_eng_get_lsu_busy_cnt(AI_ENG_HANDLE *h)
{
	if (!jobm_get_ok(h, "jobm_eng_get_lsu_busy_cnt"))
		return 0;
	return ai_rd(h->base, JOBM_LSU_BUSY);
}

u32 jobm_eng_get_util_rou_cal_busy_cnt(AI_ENG_HANDLE *h, u32 bank)
{
	if (!jobm_get_ok(h, "jobm_eng_get_util_rou_cal_busy_cnt"))
		return 0;
	return ai_rd(h->base, JOBM_URC_BUSY(bank ? 1 : 0));
}

// Returns bits 16 to 23 of the arbitration register as a byte. Its top three bits are recoded by
// the mode field at 0x850, so modes 2, 3 and 4 show up as bits 5, 6 and 7.
u32 jobm_eng_get_arb_status(AI_ENG_HANDLE *h)
{
	u32 d, m;

	if (!jobm_get_ok(h, "jobm_eng_get_arb_status"))
		return 0;
	d = ai_rd(h->base, JOBM_ARB);
	if (!(d & (BIT(21) | BIT(22) | BIT(23))))
		return (d >> 16) & 0xFF;
	// With 0x21 in the byte and mode 3, the low five bits give 0x01 and the result is 0x41. Any
	// other mode returns the byte unchanged.
	m = (ai_rd(h->base, JOBM_ARB_MODE) >> 20) & 0xF;
	switch (m) {
	case 2:
		return ((d >> 16) & 0x1F) | 0x20;
	case 3:
		return ((d >> 16) & 0x1F) | 0x40;
	case 4:
		return ((d >> 16) & 0x1F) | 0x80;
	default:
		return (d >> 16) & 0xFF;
	}
}

int jobm_eng_get_eng_arb_info(AI_ENG_HANDLE *h, u32 e, u32 out[3])
{
	u32 v;

	if (!jobm_get_ok(h, "jobm_eng_get_eng_arb_info"))
		return 0;
	// An e above 5 reads entry 5, at 0x850, which is also JOBM_ARB_MODE. Bits 20 to 23, the mode
	// used above, are not part of the three results. With a null handle the call returns 0 and
	// leaves out unwritten.
	v = ai_rd(h->base, JOBM_ARB_INFO(min_t(u32, e, 5)));
	out[0] = (v >> 8) & 0xFFF;
	out[1] = (v >> 24) & 0xF;
	out[2] = (v >> 28) & 0xF;
	return 0;
}

// Only the common unit operations go through this table; triggering, waiting and the debug and
// counter functions are called directly with a handle.
const struct ai_unit_ops jobm_eng_ops = {
	.init = jobm_eng_init,
	.uninit = jobm_eng_uninit,
	.get_handle = jobm_eng_get_handle,
	.peek_handle = jobm_eng_peek_handle,
	.init_resource = jobm_eng_init_resource,
	.reg_isr_callback = jobm_eng_reg_isr_callback,
	.open = jobm_eng_open,
	.close = jobm_eng_close,
	.reset = jobm_eng_reset,
	.isr = jobm_eng_isr,
};
