// SPDX-License-Identifier: GPL-2.0
/*
 * The image-path job manager (JMISP): four image paths (p = 0 to 3), each
 * running a job list on up to six frames (a frame optionally fed from one
 * of the path's two address rings) and three extra buffers, programmed
 * from a path record into the path's registers (0x300 apart). Also the
 * frame-update record, frame addresses, path start and control, DMA bases
 * and single-step and arbitration debugging. No clock and no engine SRAM
 * of its own. Addresses keep their low 36 bits: bits 32 to 35 go to the
 * register 4 bytes above the low word.
 */
#include <linux/kernel.h>

#include "ai_int.h"

#define JMISP_CTRL		0x000
#define JMISP_CTRL_RESET	BIT(0)
#define JMISP_INT_EN		0x004
// The status register is acknowledged by writing ones back: open, close and reset write
// JMISP_INT_ALL to clear all 24 bits, while the interrupt service writes only the bits it found
// enabled.
#define JMISP_INT_STS		0x008
#define JMISP_INT_ALL		0xFFFFFF
#define JMISP_INT_CTRL_EVT(p)	BIT(8 + (p))
#define JMISP_INT_ERR(p)	BIT(16 + (p))
#define JMISP_FLAG		0x00C
#define JMISP_MODES		0x010
#define JMISP_FRM_UPD_EN	0x014
#define JMISP_ARB		0x018
#define JMISP_ARB_STEP		0x01C
#define JMISP_LIST_CYCLE(p)	(0x038 + 48 * (p))
#define JMISP_WAIT_DMA(p)	(0x03C + 48 * (p))
#define JMISP_SINGLE_STEP(p)	(0x050 + 48 * (p))
#define JMISP_SINGLE_ON		0x69010000
// Top byte of JMISP_SINGLE_ON. jmisp_eng_run_single_dbg() looks for it in the register before it
// steps, so the two constants must change together.
#define JMISP_SINGLE_MAGIC	0x69
#define JMISP_DMA_CTRL		0x0F0
#define JMISP_DMA_CH_MASK	0x1E		/* bits 1 to 4: the channels off */
#define JMISP_DMA_STATE		0x0F4

/* Per-path registers, at 0x300 p plus: */
#define JMISP_PATH(p)		(0x300 * (p))
#define JP_LIST_ADDR		0x120
#define JP_RING_EN		0x13C
// Two rings of two 8-byte addresses fill 0x140 to 0x15F, right up to the first frame address at
// 0x160. A third ring would overwrite frame 0, which is why JMISP_RINGS bounds the index.
#define JP_RING(r)		(0x140 + 16 * (r))	/* a at +0, b at +8 */
#define JP_FRAME(j)		(0x160 + 8 * (j))
#define JP_EXTRA(k)		(0x190 + 16 * (k))	/* address 1 at +0, 2 at +8 */
#define JP_W484_488		0x1C0
#define JP_W500_512		0x1C8
#define JP_W504_496		0x1CC
// The word at +4 is not written or read by the path operations, so the two full words sit at +8
// and +12.
#define JP_FRAME_W(j)		(0x1D0 + 16 * (j))	/* w32|w36, -, w40, w44 */
#define JP_FRAME_V(j)		(0x230 + 16 * (j))	/* w56, w60, w48|w52 */
#define JP_EXTRA_W(k)		(0x290 + 16 * (k))	/* w24, w28, w16|w20 */
#define JP_W516_508		0x3B8
#define JP_WORDS		0x3C0

#define JMISP_RINGS		2

// Offsets of the low words of the five DMA bases within a path. The step from 0x118 to 0x128
// leaves out 0x120, which is the job list address.
static const u32 jmisp_dma_base[] = { 0x100, 0x108, 0x110, 0x118, 0x128 };
// Each mask keeps control bits 4 to 7 except bit 4 + p, the one of the path being started: 0xD0
// for path 1 keeps bits 4, 6 and 7. All other bits read from the register are dropped.
static const u32 jmisp_trig_mask[JMISP_PATH_NUM] = { 0xE0, 0xD0, 0xB0, 0x70 };

static struct ai_eng_ctl jmisp_ctl;

// Accepts exactly one engine per chip, which is why jmisp_ok() can refuse every engine id but 0.
static int jmisp_eng_init(enum ai_blk b, u32 chip_num, u32 eng_num)
{
	if (!chip_num || !eng_num) {
		pr_warn("ERR:jmisp_eng_init() jmisp input parameter fail %d\r\n", chip_num * eng_num);
		return AI_E_FAIL;
	}
	if (eng_num > 1) {
		pr_warn("ERR:jmisp_eng_init() error ive engine num\r\n");
		return AI_E_FAIL;
	}
	return ai_ctl_alloc(&jmisp_ctl, "jmisp", chip_num, eng_num);
}

static void jmisp_eng_uninit(enum ai_blk b)
{
	ai_ctl_free(&jmisp_ctl);
}

static AI_ENG_HANDLE *jmisp_eng_get_handle(enum ai_blk b, u32 chip, u32 eng)
{
	return ai_ctl_get(&jmisp_ctl, "jmisp", NULL, chip, eng);
}

// Hands out the control block's pointer without a chip or engine check. The block is static, so
// the result is null before init and callers have to allow for that.
static AI_ENG_HANDLE *jmisp_eng_peek_handle(enum ai_blk b)
{
	return jmisp_ctl.p_eng;
}

static int jmisp_eng_init_resource(enum ai_blk b, const AI_ENG_HANDLE *tmpl)
{
	return ai_ctl_init_resource(&jmisp_ctl, "jmisp", tmpl);
}

// The common gate of the operations that change registers. A null handle fails silently, a
// non-zero engine id with a warning that carries the caller's name.
static bool jmisp_ok(const AI_ENG_HANDLE *h, const char *op)
{
	if (!h)
		return false;
	if (h->eng_id) {
		pr_warn("ERR:%s() error jmisp engine id\r\n", op);
		return false;
	}
	return true;
}

static int jmisp_eng_reg_isr_callback(enum ai_blk b, AI_ENG_HANDLE *h, AI_UNIT_CB cb)
{
	if (!jmisp_ok(h, "jmisp_eng_reg_isr_callback"))
		return AI_E_FAIL;
	h->isr_cb = cb;
	return 0;
}

// Leaves the unit with all interrupts masked, so jmisp_eng_set_intrpt_en() must follow before
// events are delivered. Masking and clearing come before the reset pulse, and the DMA channels are
// let go only after it.
static int jmisp_eng_open(enum ai_blk b, AI_ENG_HANDLE *h)
{
	if (!jmisp_ok(h, "jmisp_eng_open"))
		return AI_E_FAIL;
	ai_wr(h->base, JMISP_INT_EN, 0);
	ai_wr(h->base, JMISP_INT_STS, JMISP_INT_ALL);
	ai_wr(h->base, JMISP_CTRL, JMISP_CTRL_RESET);
	ai_wr(h->base, JMISP_CTRL, 0);
	ai_clr_bits(h->base, JMISP_DMA_CTRL, JMISP_DMA_CH_MASK);
	ai_clr_bits(h->base, JMISP_DMA_CTRL, BIT(0));
	ai_set_bits(h->base, JMISP_DMA_CTRL, BIT(8) | BIT(9));
	return 0;
}

/* Interrupts off and the status cleared, so no level line stays asserted. */
static int jmisp_eng_close(enum ai_blk b, AI_ENG_HANDLE *h)
{
	if (!jmisp_ok(h, "jmisp_eng_close"))
		return AI_E_FAIL;
	ai_wr(h->base, JMISP_INT_EN, 0);
	ai_wr(h->base, JMISP_INT_STS, JMISP_INT_ALL);
	return 0;
}

// Stops DMA before resetting: the channels are switched off, the state register is polled until
// they are idle, and only then is the reset bit pulsed. On a timeout the function returns before
// the pulse, with the channels still off.
static int jmisp_eng_reset(enum ai_blk b, AI_ENG_HANDLE *h)
{
	if (!jmisp_ok(h, "jmisp_eng_reset"))
		return AI_E_FAIL;
	ai_set_bits(h->base, JMISP_DMA_CTRL, JMISP_DMA_CH_MASK);
	if (ai_poll_dma_idle(h->base + JMISP_DMA_STATE, JMISP_DMA_CH_MASK)) {
		pr_warn("ERR:jmisp_eng_platform_dma_idle() JMISP wait DMA idle time out\n\r");
		pr_warn("ERR:jmisp_eng_reset() JMISP wait DMA idle fail\n\r");
		return AI_E_FAIL;
	}
	ai_wr(h->base, JMISP_CTRL, JMISP_CTRL_RESET);
	ai_wr(h->base, JMISP_CTRL, 0);
	ai_clr_bits(h->base, JMISP_DMA_CTRL, JMISP_DMA_CH_MASK);
	// Drops events latched before or during the reset, so they are not taken for results of the
	// next job. The enable register is not written here.
	ai_wr(h->base, JMISP_INT_STS, JMISP_INT_ALL);
	return 0;
}

// Splits an address over two registers: 0x912345678 puts 0x12345678 at off and 0x9 at off + 4.
// Bits 36 and up are dropped without a message.
static void wr_addr(AI_ENG_HANDLE *h, u32 off, u64 a)
{
	ai_wr(h->base, off, lower_32_bits(a));
	ai_wr(h->base, off + 4, upper_32_bits(a) & 0xF);
}

static u64 rd_addr(AI_ENG_HANDLE *h, u32 off)
{
	// The cast has to come before the shift, since shifting a 32-bit value by 32 is undefined in
	// C.
	return ai_rd(h->base, off) | ((u64)(ai_rd(h->base, off + 4) & 0xF) << 32);
}

// Starts the job list of path p. Both address words are written before the control register,
// because the start bit makes the hardware use them. Unlike wr_addr(), hi is written unmasked.
int jmisp_eng_trig_ll_hw_reg(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 p)
{
	u32 ctrl;

	if (!jmisp_ok(h, "jmisp_eng_trig_ll_hw_reg") || p >= JMISP_PATH_NUM)
		return AI_E_FAIL;
	ai_wr(h->base, JMISP_PATH(p) + JP_LIST_ADDR, lo);
	ai_wr(h->base, JMISP_PATH(p) + JP_LIST_ADDR + 4, hi);
	ctrl = ai_rd(h->base, JMISP_CTRL) & jmisp_trig_mask[p];
	// The start bits are 16 to 19, one per path: path 1 writes bit 17 plus whatever its mask kept
	// of bits 4 to 7.
	ai_wr(h->base, JMISP_CTRL, ctrl | (0x10000 << p));
	return 0;
}

// Here p selects only the status bit cleared beforehand, so that an old event does not fire on
// enabling. The value replaces the whole enable register, so it must also hold the bits wanted for
// the other paths.
int jmisp_eng_set_intrpt_en(AI_ENG_HANDLE *h, u32 value, u32 p)
{
	if (!jmisp_ok(h, "jmisp_eng_set_intrpt_en") || p >= JMISP_PATH_NUM)
		return AI_E_FAIL;
	ai_wr(h->base, JMISP_INT_STS, BIT(p));
	ai_wr(h->base, JMISP_INT_EN, value);
	return 0;
}

/* The record checks of the record operations: the path, or -1. */
static int record_path(const void *rec, u32 path_id, const char *op)
{
	if (!rec) {
		pr_warn("ERR:%s() error path_info\r\n", op);
		return AI_E_FAIL;
	}
	if (path_id >= JMISP_PATH_NUM) {
		pr_warn("ERR:%s() invalid path id\r\n", op);
		return AI_E_FAIL;
	}
	return (int)path_id;
}

/*
 * A frame entry's address and ring: at most two frames of a path take a
 * ring, in entry order; a third keeps its frame but not its ring.
 */
static void set_frame_ring(AI_ENG_HANDLE *h, u32 p, u32 j, u32 ring_en, u64 a, u64 b,
			   u64 frame, u32 *r, const char *op)
{
	// Takes rings by order of request, not by frame number: if frames 1, 3 and 4 ask, frame 1 gets
	// the addresses at 0x140 and 0x148, frame 3 those at 0x150 and 0x158, and frame 4 only a
	// warning. The caller starts *r at 0 and passes the same counter for all frames of the path.
	u32 pb = JMISP_PATH(p);

	wr_addr(h, pb + JP_FRAME(j), frame);
	if (!ring_en)
		return;
	if (*r >= JMISP_RINGS) {
		pr_warn("ERR:%s() path id %d setting invalid: too many ring enable, skip frame%d ring setting\r\n",
			op, p, j);
		return;
	}
	// The enable bit follows the frame number j, while the addresses go to slot *r. Bits are only
	// ever set here, so the caller must have zeroed the register first or rings of an earlier
	// record stay enabled.
	ai_set_bits(h->base, pb + JP_RING_EN, BIT(j));
	wr_addr(h, pb + JP_RING(*r), a);
	wr_addr(h, pb + JP_RING(*r) + 8, b);
	(*r)++;
}

// Finds the ring of a frame by counting enable bits the way set_frame_ring() handed them out, so
// frames must be read in rising order with one counter that starts at 0.
static void get_frame_ring(AI_ENG_HANDLE *h, u32 p, u32 j, u32 *ring_en, u64 *a, u64 *b,
			   u64 *frame, u32 *r)
{
	u32 pb = JMISP_PATH(p);

	*frame = rd_addr(h, pb + JP_FRAME(j));
	*ring_en = (ai_rd(h->base, pb + JP_RING_EN) >> j) & 1;
	*a = *b = 0;
	// If more than two enable bits are set, the later frames report ring_en as 1 with both ring
	// addresses 0, since no slot is left for them.
	if (*ring_en && *r < JMISP_RINGS) {
		*a = rd_addr(h, pb + JP_RING(*r));
		*b = rd_addr(h, pb + JP_RING(*r) + 8);
		(*r)++;
	}
}

static u32 pack16(u32 lo, u32 hi)
{
	// Both halves are cut to 16 bits, hi by the shift itself: lo 0x12340005 and hi 0x70002 give
	// 0x00020005.
	return (lo & 0xFFFF) | (hi << 16);
}

/* The record operations' checks: the record's path, or -1. */
static int path_of(AI_ENG_HANDLE *h, const void *rec, u32 path_id, const char *op)
{
	return jmisp_ok(h, op) ? record_path(rec, path_id, op) : AI_E_FAIL;
}

/* Three words at off: two full ones and two packed halves (frames at 0x230, extras at 0x290). */
static void wr_words3(AI_ENG_HANDLE *h, u32 off, u32 a, u32 b, u32 lo, u32 hi)
{
	ai_wr(h->base, off, a);
	ai_wr(h->base, off + 4, b);
	ai_wr(h->base, off + 8, pack16(lo, hi));
}

static void rd_words3(AI_ENG_HANDLE *h, u32 off, u32 *a, u32 *b, u32 *lo, u32 *hi)
{
	u32 v;

	*a = ai_rd(h->base, off);
	*b = ai_rd(h->base, off + 4);
	v = ai_rd(h->base, off + 8);
	*lo = v & 0xFFFF;
	*hi = v >> 16;
}

static void set_extras(AI_ENG_HANDLE *h, u32 p, const JMISP_EXTRA_BUF *x)
{
	u32 pb = JMISP_PATH(p), k;

	for (k = 0; k < JMISP_EXTRA_NUM; k++) {
		// An extra buffer without a first address is skipped, not switched off: its registers keep
		// what an earlier record put there. A zero addr2 is written as it is.
		if (!x[k].addr1)
			continue;
		wr_addr(h, pb + JP_EXTRA(k), x[k].addr1);
		wr_addr(h, pb + JP_EXTRA(k) + 8, x[k].addr2);
		// Words 2 and 3 go out in full and words 0 and 1 share the third register, so those two
		// survive only with their low 16 bits. get_extras() uses the same order.
		wr_words3(h, pb + JP_EXTRA_W(k), x[k].word[2], x[k].word[3], x[k].word[0], x[k].word[1]);
	}
}

static void get_extras(AI_ENG_HANDLE *h, u32 p, JMISP_EXTRA_BUF *x)
{
	u32 pb = JMISP_PATH(p), k;

	// Reads all slots, so a buffer that set_extras() skipped shows up with its earlier contents.
	for (k = 0; k < JMISP_EXTRA_NUM; k++) {
		x[k].addr1 = rd_addr(h, pb + JP_EXTRA(k));
		x[k].addr2 = rd_addr(h, pb + JP_EXTRA(k) + 8);
		rd_words3(h, pb + JP_EXTRA_W(k), &x[k].word[2], &x[k].word[3], &x[k].word[0],
			  &x[k].word[1]);
	}
}

static void set_words(AI_ENG_HANDLE *h, u32 p, const u32 *w)
{
	u32 i;

	for (i = 0; i < 4; i++)
		ai_wr(h->base, JMISP_PATH(p) + JP_WORDS + 4 * i, w[i]);
}

static void get_words(AI_ENG_HANDLE *h, u32 p, u32 *w)
{
	u32 i;

	for (i = 0; i < 4; i++)
		w[i] = ai_rd(h->base, JMISP_PATH(p) + JP_WORDS + 4 * i);
}

/*
 * The frame-update enable of a path sits at bit p + 4 (mode - 1): modes
 * 1 to 8 have one, a higher mode none (the register has 32 bits).
 */
static int frm_upd_bit(u32 p, u32 mode)
{
	// Path 2 in mode 3 gives 2 + 4 * 2 = bit 10, and path 3 in mode 8 gives bit 31, the last one.
	// For mode 0 the unsigned subtraction wraps, so the result is used only after the test for a
	// non-zero mode.
	u32 bit = p + 4 * (mode - 1);

	return mode && bit < 32 ? (int)bit : -1;
}

// Programs a whole path from the record but does not start it; that takes
// jmisp_eng_trig_ll_hw_reg(). Oversized fields are cut to their register width without an error.
int jmisp_eng_set_path_info(AI_ENG_HANDLE *h, const JMISP_PATH_INFO *info)
{
	static const char op[] = "jmisp_eng_set_path_info";
	u32 j, r = 0, pb, shift, v, mode;
	int p, bit;

	// The record is tested before its path id is read, so a null one reaches record_path() and is
	// reported there.
	p = path_of(h, info, info ? info->path_id : 0, op);
	if (p < 0)
		return AI_E_FAIL;
	pb = JMISP_PATH(p);
	// Cleared before the loop because set_frame_ring() only adds bits, and frames skipped below
	// would otherwise keep their old ring enable.
	ai_wr(h->base, pb + JP_RING_EN, 0);
	for (j = 0; j < JMISP_FRAME_NUM; j++) {
		const JMISP_FRAME_ENTRY *f = &info->frame[j];

		// A frame without an address takes no ring, and its address and word registers keep their
		// old values.
		if (!f->frame_addr)
			continue;
		set_frame_ring(h, p, j, f->ring_en, f->ring_addr_a, f->ring_addr_b, f->frame_addr,
			       &r, op);
		ai_wr(h->base, pb + JP_FRAME_W(j), pack16(f->word[0], f->word[1]));
		ai_wr(h->base, pb + JP_FRAME_W(j) + 8, f->word[2]);
		ai_wr(h->base, pb + JP_FRAME_W(j) + 12, f->word[3]);
		wr_words3(h, pb + JP_FRAME_V(j), f->word[6], f->word[7], f->word[4], f->word[5]);
	}
	set_extras(h, p, info->extra);

	mode = info->mode & 0xF;
	shift = 8 * p;
	// This register holds one byte per path, so only the byte of path p is replaced. Path 2 with
	// mode 3 and mode2 1 puts 0x13 in bits 16 to 23, that is 0x130000.
	v = ai_rd(h->base, JMISP_MODES) & ~(0xFFu << shift);
	ai_wr(h->base, JMISP_MODES, v | ((mode | (info->mode2 & 0xF) << 4) << shift));
	ai_wr(h->base, pb + JP_W484_488, (info->w484 & 0xF) << 24 | (info->w488 & 0x3FF) << 8);
	// One flag bit per path in a shared register, hence the read and the single cleared bit. The
	// packed registers around it belong to this path alone and are overwritten whole.
	v = ai_rd(h->base, JMISP_FLAG) & ~BIT(p);
	ai_wr(h->base, JMISP_FLAG, v | (info->flag & 1) << p);
	ai_wr(h->base, pb + JP_W500_512, (info->w500 & 0x1FF) << 16 | (info->w512 & 0x3FF));
	ai_wr(h->base, pb + JP_W504_496, (info->w504 & 0x1FF) << 16 | (info->w496 & 0x1FF));
	ai_wr(h->base, pb + JP_W516_508, (info->w516 & 0x3FF) << 16 | (info->w508 & 0x3FF));
	set_words(h, p, info->word);

	// Uses the masked mode, the same value the hardware was given. In mode 0 or above 8 the enable
	// register stays untouched, and a bit set for an earlier mode of the path is not cleared
	// either.
	bit = frm_upd_bit(p, mode);
	if (bit >= 0) {
		v = ai_rd(h->base, JMISP_FRM_UPD_EN) & ~BIT(bit);
		ai_wr(h->base, JMISP_FRM_UPD_EN, v | (info->frm_upd_en & 1) << bit);
	}
	return 0;
}

// Fills the record from the registers; path_id is the only field taken as input. Values come back
// as the hardware holds them, so fields cut on writing return shortened.
int jmisp_eng_get_path_info(AI_ENG_HANDLE *h, JMISP_PATH_INFO *info)
{
	static const char op[] = "jmisp_eng_get_path_info";
	u32 j, r = 0, pb, v;
	int p, bit;

	p = path_of(h, info, info ? info->path_id : 0, op);
	if (p < 0)
		return AI_E_FAIL;
	pb = JMISP_PATH(p);
	for (j = 0; j < JMISP_FRAME_NUM; j++) {
		JMISP_FRAME_ENTRY *f = &info->frame[j];

		get_frame_ring(h, p, j, &f->ring_en, &f->ring_addr_a, &f->ring_addr_b,
			       &f->frame_addr, &r);
		v = ai_rd(h->base, pb + JP_FRAME_W(j));
		f->word[0] = v & 0xFFFF;
		f->word[1] = v >> 16;
		f->word[2] = ai_rd(h->base, pb + JP_FRAME_W(j) + 8);
		f->word[3] = ai_rd(h->base, pb + JP_FRAME_W(j) + 12);
		rd_words3(h, pb + JP_FRAME_V(j), &f->word[6], &f->word[7], &f->word[4], &f->word[5]);
	}
	get_extras(h, p, info->extra);

	v = ai_rd(h->base, JMISP_MODES) >> (8 * p);
	info->mode = v & 0xF;
	info->mode2 = (v >> 4) & 0xF;
	v = ai_rd(h->base, pb + JP_W484_488);
	info->w484 = (v >> 24) & 0xF;
	info->w488 = (v >> 8) & 0x3FF;
	info->flag = (ai_rd(h->base, JMISP_FLAG) >> p) & 1;
	v = ai_rd(h->base, pb + JP_W500_512);
	info->w500 = (v >> 16) & 0x1FF;
	info->w512 = v & 0x3FF;
	v = ai_rd(h->base, pb + JP_W504_496);
	info->w504 = (v >> 16) & 0x1FF;
	info->w496 = v & 0x1FF;
	v = ai_rd(h->base, pb + JP_W516_508);
	info->w516 = (v >> 16) & 0x3FF;
	info->w508 = v & 0x3FF;
	get_words(h, p, info->word);
	// The bit position depends on the mode just read back, so mode has to be filled in before
	// this. Without an enable bit for that mode the field reads 0.
	bit = frm_upd_bit(p, info->mode);
	info->frm_upd_en = bit >= 0 ? (ai_rd(h->base, JMISP_FRM_UPD_EN) >> bit) & 1 : 0;
	return 0;
}

// Rewrites only part of a path: frame addresses, rings, the second group of frame words, extra
// buffers and the four trailing words. Modes, flag, the frame-update enable and the first group at
// JP_FRAME_W stay as jmisp_eng_set_path_info() left them.
int jmisp_eng_set_frm_upd_path_info(AI_ENG_HANDLE *h, const JMISP_FRM_UPD_PATH_INFO *info)
{
	static const char op[] = "jmisp_eng_set_frm_upd_path_info";
	u32 j, r = 0, pb;
	int p;

	p = path_of(h, info, info ? info->path_id : 0, op);
	if (p < 0)
		return AI_E_FAIL;
	pb = JMISP_PATH(p);
	ai_wr(h->base, pb + JP_RING_EN, 0);
	for (j = 0; j < JMISP_FRAME_NUM; j++) {
		const JMISP_FRM_UPD_ENTRY *f = &info->frame[j];

		if (!f->frame_addr)
			continue;
		set_frame_ring(h, p, j, f->ring_en, f->ring_addr_a, f->ring_addr_b, f->frame_addr,
			       &r, op);
		// These are the registers that hold word[4] to word[7] of the full path record: w32 and
		// w36 share one as 16-bit halves, w40 and w44 have a full one each.
		wr_words3(h, pb + JP_FRAME_V(j), f->w40, f->w44, f->w32, f->w36);
	}
	set_extras(h, p, info->extra);
	set_words(h, p, info->word);
	return 0;
}

int jmisp_eng_get_frm_upd_path_info(AI_ENG_HANDLE *h, JMISP_FRM_UPD_PATH_INFO *info)
{
	static const char op[] = "jmisp_eng_get_frm_upd_path_info";
	u32 j, r = 0, pb;
	int p;

	p = path_of(h, info, info ? info->path_id : 0, op);
	if (p < 0)
		return AI_E_FAIL;
	pb = JMISP_PATH(p);
	for (j = 0; j < JMISP_FRAME_NUM; j++) {
		JMISP_FRM_UPD_ENTRY *f = &info->frame[j];

		get_frame_ring(h, p, j, &f->ring_en, &f->ring_addr_a, &f->ring_addr_b,
			       &f->frame_addr, &r);
		rd_words3(h, pb + JP_FRAME_V(j), &f->w40, &f->w44, &f->w32, &f->w36);
	}
	get_extras(h, p, info->extra);
	get_words(h, p, info->word);
	return 0;
}

int jmisp_eng_set_frame_addr(AI_ENG_HANDLE *h, const JMISP_FRAME_ADDR *fa)
{
	u32 j, pb;

	if (!jmisp_ok(h, "jmisp_eng_set_frame_addr"))
		return AI_E_FAIL;
	if (!fa) {
		pr_warn("ERR:jmisp_eng_set_frame_addr() error frame_info\r\n");
		return AI_E_FAIL;
	}
	if (fa->path_id >= JMISP_PATH_NUM) {
		pr_warn("ERR:jmisp_eng_set_frame_addr() invalid path id\r\n");
		return AI_E_FAIL;
	}
	pb = JMISP_PATH(fa->path_id);
	// All six addresses are written, zeros included, unlike the record operations that skip a
	// frame without an address. Ring enables and ring addresses are not touched.
	for (j = 0; j < JMISP_FRAME_NUM; j++) {
		ai_wr(h->base, pb + JP_FRAME(j), fa->frame[j].lo);
		ai_wr(h->base, pb + JP_FRAME(j) + 4, fa->frame[j].hi & 0xF);
	}
	return 0;
}

int jmisp_eng_set_path_ctrl(AI_ENG_HANDLE *h, u32 p)
{
	if (!jmisp_ok(h, "jmisp_eng_set_path_ctrl") || p >= JMISP_PATH_NUM)
		return AI_E_FAIL;
	// The control event of the path is cleared first, so a set bit afterwards belongs to this
	// request. The control write is a plain one that carries no other bits along.
	ai_wr(h->base, JMISP_INT_STS, JMISP_INT_CTRL_EVT(p));
	ai_wr(h->base, JMISP_CTRL, BIT(24 + p));
	return 0;
}

int jmisp_eng_set_dma_base_addr(AI_ENG_HANDLE *h, u32 hi, u32 lo, u32 idx, u32 p)
{
	if (!jmisp_ok(h, "jmisp_eng_set_dma_base_addr") || p >= JMISP_PATH_NUM)
		return AI_E_FAIL;
	if (idx >= ARRAY_SIZE(jmisp_dma_base)) {
		pr_warn("ERR:jmisp_eng_set_dma_base_addr() jmisp_eng_set_dma_base_addr: not support base%d\n\r",
			idx);
		return AI_E_FAIL;
	}
	// Base 4 of path 2 lands at 0x600 + 0x128 = 0x728, with its high word at 0x72C. The high word
	// is not masked here.
	ai_wr(h->base, JMISP_PATH(p) + jmisp_dma_base[idx], lo);
	ai_wr(h->base, JMISP_PATH(p) + jmisp_dma_base[idx] + 4, hi);
	return 0;
}

int jmisp_eng_set_single_dbg_en(AI_ENG_HANDLE *h, bool on, u32 p)
{
	if (!jmisp_ok(h, "jmisp_eng_set_single_dbg_en") || p >= JMISP_PATH_NUM)
		return AI_E_FAIL;
	// Switching off writes 0, which also removes the top byte that jmisp_eng_run_single_dbg()
	// requires.
	ai_wr(h->base, JMISP_SINGLE_STEP(p), on ? JMISP_SINGLE_ON : 0);
	return 0;
}

int jmisp_eng_run_single_dbg(AI_ENG_HANDLE *h, u32 p)
{
	u32 v;

	if (!jmisp_ok(h, "jmisp_eng_run_single_dbg") || p >= JMISP_PATH_NUM)
		return AI_E_FAIL;
	v = ai_rd(h->base, JMISP_SINGLE_STEP(p));
	// Fails unless single-step mode was enabled for this path. The step then sets bit 0 and keeps
	// the rest, turning 0x69010000 into 0x69010001.
	if (v >> 24 != JMISP_SINGLE_MAGIC)
		return AI_E_FAIL;
	ai_wr(h->base, JMISP_SINGLE_STEP(p), v | 1);
	return 0;
}

int jmisp_eng_set_arb_dbg_en(AI_ENG_HANDLE *h, u32 v)
{
	if (!jmisp_ok(h, "jmisp_eng_set_arb_dbg_en"))
		return AI_E_FAIL;
	ai_wr(h->base, JMISP_ARB, v & 1);
	return 0;
}

int jmisp_eng_run_arb_dbg(AI_ENG_HANDLE *h, u32 v)
{
	if (!jmisp_ok(h, "jmisp_eng_run_arb_dbg"))
		return AI_E_FAIL;
	// A step goes out only if arbitration debugging is on and bit 0 of v is set. Otherwise 0 is
	// written and the call still reports success.
	ai_wr(h->base, JMISP_ARB_STEP, (ai_rd(h->base, JMISP_ARB) & 1) & v);
	return 0;
}

u32 jmisp_eng_get_joblist_cycle(AI_ENG_HANDLE *h, u32 p)
{
	// A null handle or a bad path reads as 0, which a caller can't tell from a real count of 0.
	return h && p < JMISP_PATH_NUM ? ai_rd(h->base, JMISP_LIST_CYCLE(p)) : 0;
}

u32 jmisp_eng_get_wait_dma_cycle(AI_ENG_HANDLE *h, u32 p)
{
	return h && p < JMISP_PATH_NUM ? ai_rd(h->base, JMISP_WAIT_DMA(p)) : 0;
}

/* Reports path errors, acknowledges and hands the raw status to the callback. */
static bool jmisp_eng_isr(enum ai_blk b, AI_ENG_HANDLE *h)
{
	u32 s = ai_rd(h->base, JMISP_INT_STS);
	u32 e = ai_rd(h->base, JMISP_INT_EN);
	u32 p;

	for (p = 0; s && p < JMISP_PATH_NUM; p++) {
		if (s & JMISP_INT_ERR(p))
			pr_warn("ERR:jmisp_eng_isr_hw_reg() jmisp_eng_isr_hw_reg: PL%d error...\r\n", p);
	}
	// Only enabled bits are acknowledged, so a masked event stays latched, yet it is still part of
	// the raw status passed on. The callback also runs when no enabled bit was pending; the return
	// value tells whether one was.
	ai_wr(h->base, JMISP_INT_STS, s & e);
	if (h->isr_cb)
		h->isr_cb(h, s, 0, 0);
	return (s & e) != 0;
}

// The unit interface used by the common code. The block id each function receives is not used, as
// all of them work on the one static control block or on the handle given.
const struct ai_unit_ops jmisp_eng_ops = {
	.init = jmisp_eng_init,
	.uninit = jmisp_eng_uninit,
	.get_handle = jmisp_eng_get_handle,
	.peek_handle = jmisp_eng_peek_handle,
	.init_resource = jmisp_eng_init_resource,
	.reg_isr_callback = jmisp_eng_reg_isr_callback,
	.open = jmisp_eng_open,
	.close = jmisp_eng_close,
	.reset = jmisp_eng_reset,
	.isr = jmisp_eng_isr,
};
