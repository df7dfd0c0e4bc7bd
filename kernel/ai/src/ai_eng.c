// SPDX-License-Identifier: GPL-2.0
/*
 * The engine register-driver family: CONV, NUE2, PPU, LSU, UTIL, ROU and
 * CAL are driven alike, each by one descriptor of its registers, masks,
 * status-clear value, DMA idle bit, engine SRAM and clock node. A unit
 * has a handle table (one handle here), resources set up with its clock
 * rate, open and close with clock and SRAM power, a reset that waits for
 * its DMA channel to go idle, a link-list trigger, an interrupt service
 * and a few counter and setting accessors.
 *
 * CONV, ROU, CAL and UTIL have two link lists and link-list statistics;
 * LSU, PPU and NUE2 one. Messages name the operation as
 * "<unit>_eng_<operation>" and the unit in capitals.
 */
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/clk.h>
#include <linux/err.h>
#include <linux/of.h>
#include <linux/iopoll.h>

#include "lldev_comm.h"
#include "ai_int.h"

/* Control register. */
#define ENG_CTRL		0x000
#define ENG_CTRL_RESET		BIT(0)
// Bits 28 and 30. Each list's trig_mask has its own start bit cleared, so adding the start value
// after masking cannot carry into a neighbouring bit.
#define ENG_CTRL_START_LL0	0x10000000
#define ENG_CTRL_START_LL1	0x40000000

/* Interrupt status bits. */
#define ENG_INT_DONE		BIT(0)
#define ENG_INT_LL0_DONE	BIT(24)
#define ENG_INT_LL0_ERR		BIT(25)
#define ENG_INT_LL1_DONE	BIT(28)
#define ENG_INT_LL1_ERR		BIT(29)
#define ENG_INT_BS_LEN_ERR	BIT(4)		/* LSU */
#define NUE2_INT_LL_DONE	BIT(8)
#define NUE2_INT_LL_ERR		BIT(9)

#define ENG_DMA_DISABLE		BIT(0)		/* DMA and AXI control */

/* Link-list statistics (CONV, ROU, CAL, UTIL). */
#define ENG_LL_STA_W1		0x4AC		/* CONV only */
#define ENG_LL_STA_W2		0x4E8		/* bit 0 */
#define ENG_LL_STA_EN		0x4EC		/* w3; not 0: statistics on */
#define ENG_LL_STA_W4		0x4F0
#define ENG_LL_STA_W5		0x4FC
#define ENG_LL_ACC_CYCLE0	0x4F4
#define ENG_LL_ACC_CYCLE1	0x4F8
#define CONV_OUT_CHKSUM		0x474

#define ENG_DMA_BASE_NUM	5
#define AI_CHIP_5A21		CRV_CHIP_ID_5A21

/* How a unit picks its clock's parent and rate. */
enum ai_ladder {
	LADDER_CHIP,	/* the rate ladder on a 0x5A21 chip, else "pll10" as it is */
	LADDER_CONV,	/* the ladder on every chip; below 240 MHz "pll10" as it is */
	LADDER_UTIL,	/* the ladder on every chip */
	LADDER_NONE,	/* always "pll10" as it is */
};

// One row drives one unit: register fields are byte offsets from the handle's base, and an offset
// left out is 0, which is ENG_CTRL. Code must therefore not use a second-list field without asking
// two_lists() first.
struct ai_eng_desc {
	const char *name;	/* handle name and operation prefix */
	const char *tag;	/* the unit in messages */
	u32 max_eng;		/* engines per chip */
	// sts_clr is written whole to int_sts at open, close and reset, so it has to name each cause
	// the unit can leave pending. For LSU, 0x07000011 is bits 0, 4 and 24 to 26, where bit 4 is
	// its bitstream length error.
	u32 int_en, int_sts, sts_clr;
	u32 ll_lo[2], ll_hi[2];	/* link-list address registers; ll_lo[1] 0: one link list */
	// ANDed with the control register before a start bit is added. 0xEFFFFFFD drops bits 28 and 1
	// and keeps bit 30, while 0xAFFFFFFD drops both start bits and bit 1.
	u32 trig_mask[2];
	// dma_idle_bit is a bit number, not a mask, and it is polled in dma_ctrl, the same register
	// that holds the disable bit.
	u32 dma_ctrl, dma_idle_bit, axi_ctrl;
	u32 cnt_en, cnt_bits;	/* cycle counting, switched on at open */
	u32 cycle, ll_cycle[2], counter;
	u32 base_lo[2][ENG_DMA_BASE_NUM], base_hi[2][ENG_DMA_BASE_NUM];
	u32 done_bit;		/* the link-list done bit of a one-list unit */
	u32 sram_id;
	const char *clk_node;
	enum ai_ladder ladder;
};

// The fifth offset skips from 0x038 to 0x048 because 0x040 and 0x044 hold the link-list address.
// The second list has the same gap at 0x4D0 and 0x4D4.
#define LL0_BASES { 0x020, 0x028, 0x030, 0x038, 0x048 }
#define LL0_BASES_HI { 0x024, 0x02C, 0x034, 0x03C, 0x04C }
#define LL1_BASES { 0x4B0, 0x4B8, 0x4C0, 0x4C8, 0x4D8 }
#define LL1_BASES_HI { 0x4B4, 0x4BC, 0x4C4, 0x4CC, 0x4DC }

/* The two-link-list units share their layout but for DMA, counters and clocks. */
#define TWO_LL(nm, tg, dma, idle, axi, cen, cbits, cyc, llc0, llc1, cnt, mask0, mask1, ladr) \
	{ .name = nm, .tag = tg, .max_eng = 1, .int_en = 0x004, .int_sts = 0x008,            \
	  .sts_clr = 0x77000001, .ll_lo = { 0x040, 0x4D0 }, .ll_hi = { 0x044, 0x4D4 },      \
	  .trig_mask = { mask0, mask1 }, .dma_ctrl = dma, .dma_idle_bit = idle,             \
	  .axi_ctrl = axi, .cnt_en = cen, .cnt_bits = cbits, .cycle = cyc,                  \
	  .ll_cycle = { llc0, llc1 }, .counter = cnt,                                       \
	  .base_lo = { LL0_BASES, LL1_BASES }, .base_hi = { LL0_BASES_HI, LL1_BASES_HI },   \
	  .done_bit = 24, .sram_id = 192, .clk_node = "clk_ai6", .ladder = ladr }

// JOBM and JMISP have no row, so theirs is all zeros with null names. These functions are meant
// for the seven engine blocks only; with max_eng 0, eng_handle_ok() refuses any handle for the
// other two.
static const struct ai_eng_desc eng_desc[AI_BLK_NUM] = {
	[AI_BLK_CONV] = { .name = "conv", .tag = "CONV", .max_eng = 4, .int_en = 0x004,
		.int_sts = 0x008, .sts_clr = 0x77000001, .ll_lo = { 0x040, 0x4D0 },
		.ll_hi = { 0x044, 0x4D4 }, .trig_mask = { 0xEFFFFFFD, 0xBFFFFFFD },
		.dma_ctrl = 0x3B4, .dma_idle_bit = 15, .axi_ctrl = 0x404, .cnt_en = 0x3B8,
		.cnt_bits = 0x2, .cycle = 0x390, .ll_cycle = { 0x394, 0x38C }, .counter = 0x398,
		.base_lo = { LL0_BASES, LL1_BASES }, .base_hi = { LL0_BASES_HI, LL1_BASES_HI },
		.done_bit = 24, .sram_id = 224, .clk_node = "clk_ai0", .ladder = LADDER_CONV },
	[AI_BLK_ROU] = TWO_LL("rou", "ROU", 0x404, 28, 0x410, 0x404, 0x100, 0x420, 0x424, 0x380,
			      0x428, 0xAFFFFFFD, 0xAFFFFFFD, LADDER_CHIP),
	[AI_BLK_CAL] = TWO_LL("cal", "CAL", 0x224, 15, 0x23C, 0x228, 0x2, 0x200, 0x204, 0x20C,
			      0x208, 0xAFFFFFFD, 0xAFFFFFFD, LADDER_CHIP),
	[AI_BLK_UTIL] = TWO_LL("util", "UTIL", 0x330, 8, 0x358, 0x340, 0x14, 0x300, 0x304, 0x30C,
			       0x308, 0xAFFFFFFD, 0xAFFFFFFD, LADDER_UTIL),
	[AI_BLK_LSU] = { .name = "lsu", .tag = "LSU", .max_eng = 1, .int_en = 0x004,
		.int_sts = 0x008, .sts_clr = 0x07000011, .ll_lo = { 0x040 }, .ll_hi = { 0x044 },
		.trig_mask = { 0xEFFFFFFD }, .dma_ctrl = 0x0E8, .dma_idle_bit = 15,
		.axi_ctrl = 0x0F4, .cnt_en = 0x0EC, .cnt_bits = 0x2, .cycle = 0x0C0,
		.ll_cycle = { 0x0C4 }, .counter = 0x0C8, .base_lo = { LL0_BASES },
		.base_hi = { LL0_BASES_HI }, .done_bit = 24, .sram_id = 193, .clk_node = "clk_ai3",
		.ladder = LADDER_CHIP },
	[AI_BLK_PPU] = { .name = "ppu", .tag = "PPU", .max_eng = 1, .int_en = 0x004,
		.int_sts = 0x008, .sts_clr = 0x07000001, .ll_lo = { 0x040 }, .ll_hi = { 0x044 },
		.trig_mask = { 0xEFFFFFFD }, .dma_ctrl = 0x404, .dma_idle_bit = 29,
		.axi_ctrl = 0x410, .cnt_en = 0x404, .cnt_bits = 0x2000, .cycle = 0x420,
		.ll_cycle = { 0x424 }, .counter = 0x428, .base_lo = { LL0_BASES },
		.base_hi = { LL0_BASES_HI }, .done_bit = 24, .sram_id = 194, .clk_node = "clk_ai2",
		.ladder = LADDER_CHIP },
	[AI_BLK_NUE2] = { .name = "nue2", .tag = "NUE2", .max_eng = 1, .int_en = 0x03C,
		.int_sts = 0x040, .sts_clr = 0x701, .ll_lo = { 0x014 }, .ll_hi = { 0x154 },
		.trig_mask = { 0xEFFFFFFD }, .dma_ctrl = 0x098, .dma_idle_bit = 15,
		.axi_ctrl = 0x0F0, .cnt_en = 0x080, .cnt_bits = 0x1000, .cycle = 0x0C0,
		.ll_cycle = { 0x0C4 }, .counter = 0x0C8,
		.base_lo = { { 0x09C, 0x174, 0x17C, 0x184, 0x18C } },
		.base_hi = { { 0x164, 0x178, 0x180, 0x188, 0x190 } },
		.done_bit = 8, .sram_id = 11, .clk_node = "clk_ai1", .ladder = LADDER_NONE },
};

static struct ai_eng_ctl eng_ctl[AI_BLK_NUM];

// Offset 0 is the control register and can never be a link-list address register, so it serves as
// the mark for "no second list".
static bool two_lists(const struct ai_eng_desc *d)
{
	return d->ll_lo[1] != 0;
}

bool ai_eng_has_ll_stats(enum ai_blk b)
{
	return two_lists(&eng_desc[b]);
}

// Read once by ai_chip_id_load() and zero until then. It has to be loaded before
// eng_init_resource() runs, since the LADDER_CHIP units choose their clock by it.
static u32 chip_id;

void ai_chip_id_load(void)
{
	chip_id = crv_get_chip_id(0);
}

u32 ai_chip_id(void)
{
	return chip_id;
}

static int eng_init(enum ai_blk b, u32 chip_num, u32 eng_num)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	if (!chip_num || !eng_num) {
		pr_warn("ERR:%s_eng_init() %s input parameter fail (%d)\r\n", d->name, d->tag,
			chip_num * eng_num);
		return AI_E_FAIL;
	}
	// The limit is per chip: CONV takes up to 4 engines, the other units 1. The table itself is
	// sized by the caller's numbers, not by this limit.
	if (eng_num > d->max_eng) {
		if (b == AI_BLK_CONV)
			pr_warn("ERR:conv_eng_init() error conv engine num (%d)\r\n", eng_num);
		else if (b == AI_BLK_NUE2)
			pr_warn("ERR:nue2_eng_init() error ive engine num (%d)\r\n", eng_num);
		else
			pr_warn("ERR:%s_eng_init() %s engine num error (%d)\r\n", d->name, d->tag,
				eng_num);
		return AI_E_FAIL;
	}
	return ai_ctl_alloc(&eng_ctl[b], d->name, chip_num, eng_num);
}

/* Frees the table, with the clock preparations the handles made. */
static void eng_uninit(enum ai_blk b)
{
	struct ai_eng_ctl *c = &eng_ctl[b];
	u32 i;

	// The clocks are released before ai_ctl_free() because the flag and the clock pointer live in
	// the handles. A table that was never allocated is skipped by the p_eng test. An open unit
	// must be closed first, as a clock has to be disabled before it is unprepared.
	for (i = 0; c->p_eng && i < c->total; i++) {
		if (c->p_eng[i].clk_prepared)
			clk_unprepare(c->p_eng[i].pclk);
	}
	ai_ctl_free(c);
}

/* CONV words its messages without the unit's tag. */
static AI_ENG_HANDLE *eng_get_handle(enum ai_blk b, u32 chip, u32 eng)
{
	return ai_ctl_get(&eng_ctl[b], eng_desc[b].name, b == AI_BLK_CONV ? NULL : eng_desc[b].tag,
			  chip, eng);
}

static AI_ENG_HANDLE *eng_peek_handle(enum ai_blk b)
{
	// The table's first element is handle (0, 0). Nothing is checked or logged, so a caller has to
	// be ready for NULL.
	return eng_ctl[b].p_eng;
}

/* A handle given to an operation: a null one or an engine index out of range fails. */
static bool eng_handle_ok(enum ai_blk b, const AI_ENG_HANDLE *h, const char *op)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	if (!h) {
		pr_warn("ERR:%s_eng_%s() %s handle null!!\r\n", d->name, op, d->tag);
		return false;
	}
	if (h->eng_id >= d->max_eng) {
		pr_warn("ERR:%s_eng_%s() %s engine ID error (%d)\r\n", d->name, op, d->tag,
			h->eng_id);
		return false;
	}
	return true;
}

// Turns a rate in MHz into a parent clock by taking the highest rung not above it. With
// current_rate 500000000, f is 500, the 480 rung picks "fix480m", set_hz stays 0 and a message
// reports 500 rounded to 480.
static int eng_set_clk_rate(enum ai_blk b, AI_ENG_HANDLE *h)
{
	const struct ai_eng_desc *d = &eng_desc[b];
	const char *word = b == AI_BLK_CONV ? "convnd" : b == AI_BLK_UTIL ? "utilnd" : "round";
	const char *parent_name = "pll10";
	unsigned long set_hz = 0;
	struct device_node *np;
	struct clk *parent;
	u32 hz, f, to = 0;

	if (IS_ERR(h->pclk)) {
		pr_warn("ERR:%s_eng_platform_set_clk_rate() get clk fail...0x%p\r\n", d->name,
			h->pclk);
		return AI_E_FAIL;
	}
	// The device tree overrides the template's clock_rate; without the node or its property the
	// template's value stands. The lookup returns a counted node, hence the of_node_put() below.
	np = of_find_node_by_name(NULL, d->clk_node);
	if (np) {
		// The property is in Hz and the division truncates: 594000000 becomes 594, which lands on
		// the 540 rung.
		if (!of_property_read_u32(np, "current_rate", &hz))
			h->clock_rate = hz / 1000000;
		of_node_put(np);
	}
	f = h->clock_rate;
	if (d->ladder == LADDER_NONE || (d->ladder == LADDER_CHIP && ai_chip_id() != AI_CHIP_5A21)) {
		/* "pll10" as it runs */
	} else if (f >= 600) {
		to = 600;
		set_hz = 600000000;
	} else if (f >= 540) {
		to = 540;
		set_hz = 540000000;
	} else if (f >= 480) {
		to = 480;
		parent_name = "fix480m";
	} else if (f >= 320) {
		to = 320;
		parent_name = "fix320m";
	} else if (f >= 240) {
		to = 240;
		parent_name = "fix240m";
	} else if (d->ladder == LADDER_CONV) {
		pr_warn("ERR:%s_eng_platform_set_clk_rate() %s_eng_platform_set_clk_rate: illegal input frequency %u, set as 600\r\n",
			d->name, d->name, f);
	} else {
		pr_warn("ERR:%s_eng_platform_set_clk_rate() %s_eng_platform_set_clk_rate: illegal input frequency %u, set as 240\r\n",
			d->name, d->name, f);
		parent_name = "fix240m";
	}
	// to stays 0 when no rung was taken, which keeps this message quiet for units that use "pll10"
	// as it is and for the illegal rates reported above.
	if (to && f != to)
		pr_warn("ERR:%s_eng_platform_set_clk_rate() %s_eng_platform_set_clk_rate: input frequency %d %s to %d\r\n",
			d->name, d->name, f, word, to);

	parent = clk_get(NULL, parent_name);
	if (IS_ERR(parent))
		return AI_E_FAIL;
	// Only the 600 and 540 rungs set a rate, and they set it on "pll10" itself. That also moves
	// every clock running from "pll10", including the units that take it as it is, such as NUE2.
	if (set_hz)
		clk_set_rate(parent, set_hz);
	clk_set_parent(h->pclk, parent);
	clk_put(parent);
	return 0;
}

// Fills the table's handle from the caller's template. The whole structure is copied, isr_cb
// included, so a callback must be registered after this call or it is overwritten. A clock that
// cannot be set or prepared does not fail the call.
static int eng_init_resource(enum ai_blk b, const AI_ENG_HANDLE *tmpl)
{
	const struct ai_eng_desc *d = &eng_desc[b];
	AI_ENG_HANDLE *h = eng_get_handle(b, tmpl->chip_id, tmpl->eng_id);

	if (!h) {
		pr_warn("ERR:%s_eng_init_resource() %s handle null!!\r\n", d->name, d->tag);
		return AI_E_FAIL;
	}
	if (!eng_handle_ok(b, tmpl, "init_resource"))
		return AI_E_FAIL;
	*h = *tmpl;
	// The flags describe this handle's own clock calls, so the template's values are dropped. Run
	// this once between init and uninit: a repeat would forget an earlier preparation that
	// eng_uninit() still has to undo.
	h->clk_prepared = false;
	h->clk_enabled = false;
	eng_set_clk_rate(b, h);
	if (!IS_ERR_OR_NULL(h->pclk) && !clk_prepare(h->pclk))
		h->clk_prepared = true;
	return 0;
}

static int eng_reg_isr_callback(enum ai_blk b, AI_ENG_HANDLE *h, AI_UNIT_CB cb)
{
	if (!eng_handle_ok(b, h, "reg_isr_callback"))
		return AI_E_FAIL;
	// A null callback is allowed; eng_isr() tests the pointer before calling it.
	h->isr_cb = cb;
	return 0;
}

static int eng_open(enum ai_blk b, AI_ENG_HANDLE *h)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	if (!eng_handle_ok(b, h, "open"))
		return AI_E_FAIL;
	// With an error pointer for a clock the unit is opened without clock control. clk_enabled then
	// stays false, and eng_close() leaves the clock alone.
	if (!IS_ERR(h->pclk)) {
		if (clk_enable(h->pclk)) {
			pr_warn("ERR:%s_eng_open() enable %s clk fail\r\n", d->name, d->tag);
			return AI_E_FAIL;
		}
		h->clk_enabled = true;
	}
	crv_disable_sram_shutdown(d->sram_id);
	// Interrupts are left off by open. The caller turns them on with ai_eng_set_intrpt_en()
	// afterwards, since a value written earlier is lost here.
	ai_wr(h->base, d->int_en, 0);
	ai_wr(h->base, d->int_sts, d->sts_clr);
	// The reset bit is raised and lowered by software. Both writes cover the whole register, so
	// any other control bit ends up 0 as well.
	ai_wr(h->base, ENG_CTRL, ENG_CTRL_RESET);
	ai_wr(h->base, ENG_CTRL, 0);
	// This also releases a channel that an earlier eng_reset() left disabled after a timeout.
	ai_clr_bits(h->base, d->dma_ctrl, ENG_DMA_DISABLE);
	ai_clr_bits(h->base, d->axi_ctrl, ENG_DMA_DISABLE);
	// This has to stay a read-modify-write: for ROU and PPU, cnt_en is the same register as
	// dma_ctrl (0x404), and a plain write would overwrite the DMA control bits.
	ai_set_bits(h->base, d->cnt_en, d->cnt_bits);
	return 0;
}

/*
 * Interrupts off and the status cleared before the power goes, so that a
 * late completion cannot keep a level line asserted after close.
 */
static int eng_close(enum ai_blk b, AI_ENG_HANDLE *h)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	if (!eng_handle_ok(b, h, "close"))
		return AI_E_FAIL;
	ai_wr(h->base, d->int_en, 0);
	ai_wr(h->base, d->int_sts, d->sts_clr);
	crv_enable_sram_shutdown(d->sram_id);
	// The flag keeps the clock's enable count balanced: a second close, or one after an open
	// without a clock, does not disable it again.
	if (h->clk_enabled) {
		clk_disable(h->pclk);
		h->clk_enabled = false;
	}
	return 0;
}

// Waits until all bits of the mask are set, not just one of them. It spins without sleeping, so it
// can run in atomic context, but it may hold the CPU for the full timeout.
int ai_poll_dma_idle(void __iomem *reg, u32 mask)
{
	u32 v;

	return readl_poll_timeout_atomic(reg, v, (v & mask) == mask, 0, 3000000) ? AI_E_FAIL : 0;
}

static int eng_platform_dma_idle(enum ai_blk b, AI_ENG_HANDLE *h)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	if (ai_poll_dma_idle(h->base + d->dma_ctrl, BIT(d->dma_idle_bit))) {
		pr_warn("ERR:%s_eng_platform_dma_idle() %s wait DMA idle time out\n\r", d->name,
			d->tag);
		return AI_E_FAIL;
	}
	return 0;
}

static int eng_reset(enum ai_blk b, AI_ENG_HANDLE *h)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	if (!eng_handle_ok(b, h, "reset"))
		return AI_E_FAIL;
	// The order matters: new DMA is stopped, running transfers drain, and only then is the reset
	// pulsed, so the engine is not reset in the middle of a bus transfer. Status is cleared last,
	// so that a completion from before the reset is not taken for a new one.
	ai_set_bits(h->base, d->dma_ctrl, ENG_DMA_DISABLE);
	if (eng_platform_dma_idle(b, h))
		return AI_E_FAIL;	/* the channel stays disabled */
	ai_wr(h->base, ENG_CTRL, ENG_CTRL_RESET);
	ai_wr(h->base, ENG_CTRL, 0);
	ai_clr_bits(h->base, d->dma_ctrl, ENG_DMA_DISABLE);
	ai_wr(h->base, d->int_sts, d->sts_clr);
	return 0;
}

int ai_eng_trig_ll_hw_reg(enum ai_blk b, AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 ll)
{
	const struct ai_eng_desc *d = &eng_desc[b];
	u32 ctrl;

	if (!eng_handle_ok(b, h, "trig_ll_hw_reg"))
		return AI_E_FAIL;
	// An unknown list number falls back to list 0 instead of failing. For a one-list unit this is
	// essential, because ll_lo[1] is 0 and the address would be written over the control register.
	if (!two_lists(d) || ll > 1)
		ll = 0;
	ai_wr(h->base, d->ll_lo[ll], lo);
	ai_wr(h->base, d->ll_hi[ll], hi);
	// The address must be in place before the start bit is written. If list 0's start bit reads
	// back as set while list 1 is started, CONV writes 0x50000000 and keeps it, whereas ROU, CAL
	// and UTIL mask it out and write 0x40000000.
	ctrl = ai_rd(h->base, ENG_CTRL) & d->trig_mask[ll];
	ai_wr(h->base, ENG_CTRL, ctrl + (ll ? ENG_CTRL_START_LL1 : ENG_CTRL_START_LL0));
	return 0;
}

// Takes the raw status, so an error is logged even when its interrupt is not enabled.
static void eng_log_ll_error(enum ai_blk b, u32 s)
{
	switch (b) {
	case AI_BLK_CONV:
		if (s & ENG_INT_LL0_ERR)
			pr_warn("ERR:conv_eng_isr_hw_reg() conv_eng_isr_hw_reg: linked-list0 error...\r\n");
		if (s & ENG_INT_LL1_ERR)
			pr_warn("ERR:conv_eng_isr_hw_reg() conv_eng_isr_hw_reg: linked-list1 error...\r\n");
		break;
	case AI_BLK_ROU:
		if (s & ENG_INT_LL0_ERR)
			pr_warn("ERR:rou_eng_isr_hw_reg() ROU linked-list 0 error\r\n");
		if (s & ENG_INT_LL1_ERR)
			pr_warn("ERR:rou_eng_isr_hw_reg() ROU linked-list 1 error\r\n");
		break;
	case AI_BLK_CAL:
		if (s & ENG_INT_LL0_ERR)
			pr_warn("ERR:cal_eng_isr_hw_reg() CAL linked-list error\r\n");
		if (s & ENG_INT_LL1_ERR)
			pr_warn("ERR:cal_eng_isr_hw_reg() CAL linked-list error\r\n");
		break;
	case AI_BLK_UTIL:
		if (s & ENG_INT_LL0_ERR)
			pr_warn("ERR:util_eng_isr_hw_reg() util_eng_isr_hw_reg: UTIL linked-list 0 error\r\n");
		if (s & ENG_INT_LL1_ERR)
			pr_warn("ERR:util_eng_isr_hw_reg() util_eng_isr_hw_reg: UTIL linked-list error\r\n");
		break;
	case AI_BLK_LSU:
		if (s & ENG_INT_LL0_ERR)
			pr_warn("ERR:lsu_eng_isr_hw_reg() lsu_eng_isr_hw_reg: LSU linked-list error\r\n");
		if (s & ENG_INT_BS_LEN_ERR)
			pr_warn("ERR:lsu_eng_isr_hw_reg() lsu_eng_isr_hw_reg: LSU ACD bitstream lens error\r\n");
		break;
	case AI_BLK_PPU:
		if (s & ENG_INT_LL0_ERR)
			pr_warn("ERR:ppu_eng_isr_hw_reg() ppu_eng_isr_hw_reg: PPU linked-list error\r\n");
		break;
	case AI_BLK_NUE2:
		if (s & NUE2_INT_LL_ERR)
			pr_warn("ERR:nue2_eng_isr_hw_reg() nue2_eng_isr_hw_reg: linked-list error...\r\n");
		break;
	default:
		break;
	}
}

/*
 * Acknowledges the block and calls the unit callback: once per link list
 * done for the two-list units, always once for the others. True when an
 * enabled cause was served (the line was this block's).
 */
static bool eng_isr(enum ai_blk b, AI_ENG_HANDLE *h)
{
	const struct ai_eng_desc *d = &eng_desc[b];
	// s is everything pending and m only what is enabled. Logging and the callbacks use s; the
	// acknowledgement and the return value use m.
	u32 s = ai_rd(h->base, d->int_sts);
	u32 e = ai_rd(h->base, d->int_en);
	u32 m = s & e;

	if (two_lists(d)) {
		bool clear_done;

		if (!s) {
			ai_wr(h->base, d->int_sts, 0);
			return false;
		}
		eng_log_ll_error(b, s);
		// For UTIL, list 0 counts as done only when its interrupt is enabled, while list 1 counts
		// from the raw status. CONV, ROU and CAL use the raw status for both lists.
		if (b == AI_BLK_UTIL)
			clear_done = (m & ENG_INT_LL0_DONE) || (s & ENG_INT_LL1_DONE);
		else
			clear_done = s & (ENG_INT_LL0_DONE | ENG_INT_LL1_DONE);
		// Bit 0 is acknowledged separately because m may lack it. With s 0x01000001 and enable
		// 0x01000000, m is 0x01000000: the first write clears bit 0, the second bit 24.
		if (clear_done)
			ai_wr(h->base, d->int_sts, ENG_INT_DONE);
		ai_wr(h->base, d->int_sts, m);
		// The callback gets s as read before the acknowledgement. eng_fan_out() calls the client
		// only if bit 0 is set in it, and that bit would be missing from m when only the list
		// interrupt is enabled. When both lists are done, list 0 is reported first.
		if (h->isr_cb && (m & ENG_INT_LL0_DONE))
			h->isr_cb(h, s, 0, 0);
		if (h->isr_cb && (m & ENG_INT_LL1_DONE))
			h->isr_cb(h, s, 0, 1);
		return m != 0;
	}
	if (s) {
		eng_log_ll_error(b, s);
		if (s & BIT(d->done_bit))
			ai_wr(h->base, d->int_sts, ENG_INT_DONE);
	}
	ai_wr(h->base, d->int_sts, m);
	// This runs even when nothing is pending; eng_fan_out() then drops the call, as bit 0 is clear
	// in the status.
	if (h->isr_cb)
		h->isr_cb(h, s, 0, 0);
	return m != 0;
}

int ai_eng_set_intrpt_en(enum ai_blk b, AI_ENG_HANDLE *h, u32 value)
{
	if (!eng_handle_ok(b, h, "set_intrpt_en"))
		return AI_E_FAIL;
	// The value replaces the whole enable register, so the caller passes every cause it wants, not
	// just the one to add.
	ai_wr(h->base, eng_desc[b].int_en, value);
	return 0;
}

u32 ai_eng_get_cycle(enum ai_blk b, AI_ENG_HANDLE *h)
{
	// The read accessors do not check the handle as the operations do; the caller must pass a
	// valid, mapped one.
	return ai_rd(h->base, eng_desc[b].cycle);
}

u32 ai_eng_get_ll_cycle(enum ai_blk b, AI_ENG_HANDLE *h, u32 ll)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	// The condition yields index 0 or 1. Any list number but 1 reads list 0, and a one-list unit
	// always does, since its second offset is 0.
	return ai_rd(h->base, d->ll_cycle[two_lists(d) && ll == 1]);
}

u32 ai_eng_get_counter(enum ai_blk b, AI_ENG_HANDLE *h)
{
	return ai_rd(h->base, eng_desc[b].counter);
}

/* ROU, CAL and UTIL answer 1, CONV 0, as the hardware's drivers always did. */
int ai_eng_set_ll_setting(enum ai_blk b, AI_ENG_HANDLE *h, const u32 *w)
{
	// w must hold five words, of which w[0] is used by CONV alone. Success is 0 or 1 depending on
	// the unit, so callers should test for AI_E_FAIL and not for a nonzero result.
	if (!two_lists(&eng_desc[b]) || !eng_handle_ok(b, h, "set_ll_setting"))
		return AI_E_FAIL;
	if (b == AI_BLK_CONV) {
		ai_wr(h->base, ENG_LL_STA_W1, w[0]);
		// CONV keeps the register's other bits and replaces bit 0 only; the other units write the
		// whole register.
		ai_wr(h->base, ENG_LL_STA_W2, (ai_rd(h->base, ENG_LL_STA_W2) & ~1u) | (w[1] & 1));
	} else {
		ai_wr(h->base, ENG_LL_STA_W2, w[1] & 1);
	}
	ai_wr(h->base, ENG_LL_STA_EN, w[2]);
	ai_wr(h->base, ENG_LL_STA_W4, w[3]);
	ai_wr(h->base, ENG_LL_STA_W5, w[4]);
	return b == AI_BLK_CONV ? 0 : 1;
}

bool ai_eng_get_ll_sta_en(enum ai_blk b, AI_ENG_HANDLE *h)
{
	// One-list units answer false without a register read, because the statistics offsets belong
	// to the two-list layout.
	return two_lists(&eng_desc[b]) && ai_rd(h->base, ENG_LL_STA_EN) != 0;
}

u32 ai_eng_get_ll_sta_acc_cycle(enum ai_blk b, AI_ENG_HANDLE *h, u32 ll)
{
	// Nothing here checks that the unit has statistics; ai_eng_has_ll_stats() tells. Any nonzero
	// ll selects list 1, unlike ai_eng_get_ll_cycle(), where only 1 does.
	return ai_rd(h->base, ll ? ENG_LL_ACC_CYCLE1 : ENG_LL_ACC_CYCLE0);
}

int ai_eng_set_dma_base_addr(enum ai_blk b, AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 idx, u32 ll)
{
	const struct ai_eng_desc *d = &eng_desc[b];

	if (!eng_handle_ok(b, h, "set_dma_base_addr"))
		return AI_E_FAIL;
	// Bounds the index into the offset tables to 0 to 4. CONV and NUE2 fail without a message.
	if (idx >= ENG_DMA_BASE_NUM) {
		switch (b) {
		case AI_BLK_ROU:
		case AI_BLK_UTIL:
		case AI_BLK_PPU:
			pr_warn("ERR:%s_eng_set_dma_base_addr() %s not support base address %d\n\r",
				d->name, d->tag, idx);
			break;
		case AI_BLK_CAL:
			pr_warn("ERR:cal_eng_set_dma_base_addr() CAL not support base register %d\n\r",
				idx);
			break;
		case AI_BLK_LSU:
			pr_warn("ERR:lsu_eng_set_dma_base_addr() LSU not support base%d\n\r", idx);
			break;
		default:
			break;
		}
		return AI_E_FAIL;
	}
	if (!two_lists(d) || ll > 1)
		ll = 0;
	// The offsets come from tables because the halves are not always adjacent: NUE2's base 0 has
	// its low word at 0x09C and its high word at 0x164.
	ai_wr(h->base, d->base_lo[ll][idx], lo);
	ai_wr(h->base, d->base_hi[ll][idx], hi);
	return 0;
}

u32 conv_eng_get_out_chksum(AI_ENG_HANDLE *h)
{
	// The offset is CONV's, so the handle must be a CONV one.
	return ai_rd(h->base, CONV_OUT_CHKSUM);
}

// One table serves all seven engines; the block number passed to each operation selects the
// descriptor and the handle table.
const struct ai_unit_ops ai_eng_ops = {
	.init = eng_init,
	.uninit = eng_uninit,
	.get_handle = eng_get_handle,
	.peek_handle = eng_peek_handle,
	.init_resource = eng_init_resource,
	.reg_isr_callback = eng_reg_isr_callback,
	.open = eng_open,
	.close = eng_close,
	.reset = eng_reset,
	.isr = eng_isr,
};
