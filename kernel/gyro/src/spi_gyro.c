// SPDX-License-Identifier: GPL-2.0
/*
 * The gyro auto-transfer engine of controller 2 and its sample queue.
 *
 * Once started, the engine runs a set of transfers for every video frame,
 * even and odd frames each with their own timing set. In programmed-I/O
 * mode the interrupt drains the controller's FIFO into a static ring of
 * records, which the client pops; in DMA mode the engine writes each frame
 * into the set's buffer.
 *
 * A timing change passes through the set's staging word: staged
 * (GYRO_STAGE_READY) until the set's frame ends, then programmed and
 * waiting for its frame number, applied when that frame begins (event
 * 0x10), and idle again, or GYRO_STAGE_PENDING while a later change waits
 * for the set's next frame end. Frame numbers run from 0 to 0x7FFFFFFF and
 * wrap, so a staging word holding one is never negative.
 *
 * Events go to the client's callback outside the spinlock: a callback may
 * pop records (which takes the lock) from any event.
 */
#include <linux/kernel.h>
#include <linux/delay.h>
#include <linux/string.h>
#include <linux/spinlock.h>
#include <linux/atomic.h>
#include <linux/interrupt.h>
#include <linux/math64.h>
#include <linux/export.h>

#include "spi_int.h"

#define GYRO_STAGE_IDLE		0xFFFFFFFFu
#define GYRO_STAGE_READY	0xF0000001u	/* staged; programmed at the set's frame end */
#define GYRO_STAGE_PENDING	0xF0000002u	/* applied; a later change waits */
#define GYRO_FRAME_MASK		0x7FFFFFFFu
#define GYRO_SYNC_END_NONE	0xFFFFFFFFu
#define GYRO_MASK_OPS		50	/* the FIFO is drained at least every 50 OPs */
#define GYRO_XFER_BITS		(GYRO_XFER_WORDS * 32)

const u32 gyro_sts_reg[GYRO_XFER_WORDS] = { 0x50, 0x104, 0x10C };
const u32 gyro_inten_reg[GYRO_XFER_WORDS] = { 0x54, 0x108, 0x110 };

/* The registers of the even (0) and the odd (1) timing set. */
static const struct gyro_set_regs {
	u32 fmt, op_itv, xfer_itv, cnt, ofs, dma;
} gyro_regs[2] = {
	{ 0x040, 0x044, 0x048, 0x100, 0x114, 0x120 },
	{ 0x130, 0x134, 0x138, 0x13C, 0x118, 0x128 },
};

static const char *const gyro_set_name[2] = { "[even]", "[odd]" };

/* A timing set converted for the hardware. */
struct gyro_tg {
	u32 op_itv, xfer_itv, ofs_dly;	/* cycles */
	u32 count, op_count, op_len[SPI_GYRO_OP_MAX];
	u32 total;			/* OPs per frame */
};

struct gyro_stage {
	struct gyro_tg tg;
	u32 mask[GYRO_XFER_WORDS];
	u32 sync_end_bit;
};

struct gyro_set {
	u64 dma_buf, dma_staged;	/* kernel addresses */
	u32 recs, avail;		/* DMA: records per frame, still to pop */
	u32 staging;
	bool pending;			/* next waits behind cur */
	bool staged;			/* cur holds a change */
	struct gyro_stage cur, next;
};

static struct {
	u32 dma;
	u32 running;
	u32 change_req;
	SPI_GYRO_EVENT_CB cb[SPI_ID_COUNT];
	u32 frame;
	u32 noted;			/* fault events seen in this frame */
	u32 op_seq;
	u32 sync_end_bit;
	u32 total[2];
	struct gyro_set set[2];
} gy;

/* The token spi_startGyro() keeps for the engine until its first interrupt. */
static atomic_t gyro_token = ATOMIC_INIT(0);

/* One slot always stays empty. */
static SPI_GYRO_DATA gyro_queue[SPI_GYRO_QUEUE_DEPTH + 1];
static u32 q_rd, q_wr, q_cnt;

static u32 gyro_frame_add(u32 frame, u32 n)
{
	return (frame + n) & GYRO_FRAME_MASK;
}

static void gyro_event(u32 event, u32 value)
{
	SPI_GYRO_EVENT_CB cb = READ_ONCE(gy.cb[SPI_GYRO_CTRL]);

	if (cb)
		cb(event, value);
}

bool spi_gyro_take_token(void)
{
	return atomic_xchg(&gyro_token, 0) != 0;
}

static void gyro_queue_reset(void)
{
	q_rd = 0;
	q_wr = 0;
	q_cnt = 0;
	gy.op_seq = 0;
}

void spi_gyro_queue_empty(void)
{
	unsigned long flags = _vk_spin_lock_irqsave(&spi_st.lock);

	gyro_queue_reset();
	vk_spin_unlock_irqrestore(&spi_st.lock, flags);
}

void spi_gyro_reset(void)
{
	memset(&gy, 0, sizeof(gy));
	gy.sync_end_bit = GYRO_SYNC_END_NONE;
	gy.set[0].staging = GYRO_STAGE_IDLE;
	gy.set[1].staging = GYRO_STAGE_IDLE;
	atomic_set(&gyro_token, 0);
	gyro_queue_reset();
}

static int spi_checkGyroControllerValid(u32 id, const char *op)
{
	int ret = spi_check_id(id, op);

	if (ret)
		return ret;
	if (!(spi_st.caps[id] & SPI_CAP_GYRO))
		return SPI_E_NOSPT;
	return spi_check_ctrl(id, op);
}

/* Cycles of one time at rate r; a message when they do not give it back. */
static u64 gyro_cycles(u32 value, u64 r, const char *set, const char *what)
{
	u64 cyc, real;

	if (spi_st.gcfg.timing_in_cycles == 1)
		return value;
	cyc = div_u64((u64)value * r + 999999, 1000000);
	real = div_u64(cyc * 1000000, r);
	if (real != value)
		spi_wrn("%s: %s expect %s delay is %d us, real delay will be %llu us\r\n",
			"spi_getGyroTGInfo", set, what, value, (unsigned long long)real);
	return cyc;
}

/*
 * Converts the OP interval, transfer interval and offset delay of both
 * sets; a value above its 21-bit field is refused before it is truncated.
 */
static int gyro_convert(const SPI_GYRO_TG *in[2], u64 r, struct gyro_tg out[2])
{
	static const char *const what[3] = { "OP", "Transfer", "trs offset" };
	static const char *const name[3] = { "OP interval", "transfer interval", "trs offset delay" };
	u64 cyc[3][2];
	int t, k;

	for (t = 0; t < 3; t++) {
		for (k = 0; k < 2; k++) {
			u32 v = t == 0 ? in[k]->uiOpInterval :
				t == 1 ? in[k]->uiTransferInterval : in[k]->uiTransferOffsetDelay;

			cyc[t][k] = gyro_cycles(v, r, gyro_set_name[k], what[t]);
		}
		for (k = 0; k < 2; k++) {
			if (cyc[t][k] > GYRO_ITV_MAX) {
				spi_err("%s: %s %s 0x%x exceed MAX 0x%lx\r\n", "spi_getGyroTGInfo",
					gyro_set_name[k], name[t],
					(u32)min_t(u64, cyc[t][k], U32_MAX),
					(unsigned long)GYRO_ITV_MAX);
				return SPI_E_NOSPT;
			}
		}
	}
	for (k = 0; k < 2; k++) {
		out[k].op_itv = (u32)cyc[0][k];
		out[k].xfer_itv = (u32)cyc[1][k];
		out[k].ofs_dly = (u32)cyc[2][k];
	}
	return 0;
}

static int spi_getGyroTGInfo(const SPI_GYRO_INFO *info, u32 dma, u32 r, struct gyro_tg out[2])
{
	static const char op[] = "spi_getGyroTGInfo";
	const SPI_GYRO_TG *in[2] = { &info->tgEven, &info->tgOdd };
	u32 max_count = dma ? SPI_GYRO_DMA_XFER_MAX : SPI_GYRO_PIO_XFER_MAX;
	int k, i, ret;

	memset(out, 0, 2 * sizeof(*out));
	ret = gyro_convert(in, r, out);
	if (ret)
		return ret;

	for (k = 0; k < 2; k++) {
		if (in[k]->uiTransferCount < 1 || in[k]->uiTransferCount > max_count) {
			spi_err("%s: %s transfer count %d should between %ld and %ld\r\n", op,
				gyro_set_name[k], in[k]->uiTransferCount, 1L, (long)max_count);
			return SPI_E_NOSPT;
		}
	}
	for (k = 0; k < 2; k++) {
		if (in[k]->uiOpCount < 1 || in[k]->uiOpCount > SPI_GYRO_OP_MAX) {
			spi_err("%s: %s Transfer len %d should between %ld OP and %ld OP\r\n", op,
				gyro_set_name[k], in[k]->uiOpCount, 1L, (long)SPI_GYRO_OP_MAX);
			return SPI_E_NOSPT;
		}
	}
	for (i = 0; i < SPI_GYRO_OP_MAX; i++) {
		for (k = 0; k < 2; k++) {
			u32 len = in[k]->uiOpLength[i];

			if (i >= in[k]->uiOpCount)
				continue;
			if (len < 1 || len > SPI_GYRO_OP_LEN_MAX) {
				spi_err("%s: %s OP%d Len %d should between %ld and %ld\r\n", op,
					gyro_set_name[k], i, len, 1L, (long)SPI_GYRO_OP_LEN_MAX);
				return SPI_E_NOSPT;
			}
			out[k].op_len[i] = len;
		}
	}
	for (k = 0; k < 2; k++) {
		out[k].count = in[k]->uiTransferCount;
		out[k].op_count = in[k]->uiOpCount;
		out[k].total = out[k].count * out[k].op_count;
	}
	return 0;
}

/*
 * Transfer-done interrupt masks: every s-th transfer (s = 50 / OPs per
 * transfer), the sync-end transfer and the frame's last one, so that the
 * FIFO cannot overflow between drains. In cycle mode, the configured ones.
 */
static void gyro_masks(const struct gyro_tg *even, u32 sync_end_bit, u32 mask[GYRO_XFER_WORDS],
		       const char *op)
{
	u32 n = even->count, s = GYRO_MASK_OPS / even->op_count, m, i;

	memset(mask, 0, GYRO_XFER_WORDS * sizeof(*mask));
	if (spi_st.gcfg.timing_in_cycles == 1) {
		for (i = 0; i < GYRO_XFER_WORDS; i++) {
			mask[i] = spi_st.gcfg.int_mask[i];
			spi_ind("%s: %s: INT mask %ld: 0x%lx\r\n", op, "spi_getGyroIntMask", (long)i,
				(unsigned long)mask[i]);
		}
		return;
	}
#define GYRO_MASK_BIT(b) do { if ((b) < GYRO_XFER_BITS) mask[(b) / 32] |= 1u << ((b) % 32); } while (0)
	for (m = s; m <= n; m += s)
		GYRO_MASK_BIT(m - 1);
	GYRO_MASK_BIT(sync_end_bit);
	GYRO_MASK_BIT(n - 1);
#undef GYRO_MASK_BIT
}

static void gyro_write_buf(struct spi_ctrl *c, u32 reg, u64 addr)
{
	u64 pa = addr ? vos_cpu_get_phy_addr((void *)(uintptr_t)addr) : 0;

	spi_wr(c, reg, lower_32_bits(pa));
	spi_wr(c, reg + GYRO_REG_DMA_HI, upper_32_bits(pa));
}

/* Programs timing set k; the timing extension rides along in its format word. */
static void gyro_program_set(struct spi_ctrl *c, u32 k, const struct gyro_tg *tg)
{
	const struct gyro_set_regs *r = &gyro_regs[k];
	u32 fmt, i;

	fmt = (tg->op_count - 1) << GYRO_FMT_OPC_SHIFT |
	      (spi_st.gcfg.tg_ext & 0xF) << GYRO_FMT_EXT_SHIFT;
	for (i = 0; i < SPI_GYRO_OP_MAX; i++)
		fmt |= ((tg->op_len[i] - 1) & 7) << GYRO_FMT_LEN_SHIFT(i);
	spi_wr(c, r->fmt, fmt);
	spi_wr(c, r->op_itv, tg->op_itv & GYRO_ITV_MAX);
	spi_wr(c, r->xfer_itv, tg->xfer_itv & GYRO_ITV_MAX);
	spi_wr(c, r->cnt, ((tg->count - 1) & 0xFF) |
	       (tg->total & GYRO_CNT_TOTAL_MASK) << GYRO_CNT_TOTAL_SHIFT);
	spi_wr(c, r->ofs, tg->ofs_dly & GYRO_ITV_MAX);
	if (gy.dma && gy.set[k].dma_staged)
		gyro_write_buf(c, r->dma, gy.set[k].dma_staged);
}

/* Under the lock. */
static void gyro_reset_dma_bookkeeping(struct spi_ctrl *c)
{
	int k;

	gy.frame = 0;
	gy.noted = 0;
	for (k = 0; k < 2; k++) {
		struct gyro_set *s = &gy.set[k];

		if (s->dma_staged) {
			s->dma_buf = s->dma_staged;
			s->dma_staged = 0;
		}
		s->recs = (spi_rd(c, gyro_regs[k].cnt) >> GYRO_CNT_TOTAL_SHIFT) & GYRO_CNT_TOTAL_MASK;
		s->avail = 0;
		s->staging = GYRO_STAGE_IDLE;
		s->pending = false;
		s->staged = false;
		memset(&s->cur, 0, sizeof(s->cur));
		memset(&s->next, 0, sizeof(s->next));
	}
}

/* A staged timing of set k takes effect with its frame (under the lock). */
static void gyro_apply(struct spi_ctrl *c, u32 k)
{
	struct gyro_set *s = &gy.set[k];
	int i;

	if (!gy.dma) {
		gy.sync_end_bit = s->cur.sync_end_bit;
		for (i = 0; i < GYRO_XFER_WORDS; i++)
			spi_wr(c, gyro_inten_reg[i], s->cur.mask[i]);
	} else {
		s->recs = s->staged ? s->cur.tg.total : gy.total[k];
		if (s->dma_staged) {
			s->dma_buf = s->dma_staged;
			s->dma_staged = 0;
		}
	}
	s->staging = s->pending ? GYRO_STAGE_PENDING : GYRO_STAGE_IDLE;
}

/* After the frame of set k ended, before its next turn (under the lock). */
static void gyro_reprogram(struct spi_ctrl *c, u32 k)
{
	struct gyro_set *s = &gy.set[k];

	if (gy.dma && !gy.change_req) {
		s->recs = gy.total[k];
		s->staging = gyro_frame_add(gy.frame, 2);
		return;
	}
	if (s->staging != GYRO_STAGE_READY) {
		if (!s->pending)
			return;
		s->cur = s->next;
		s->pending = false;
		s->staging = GYRO_STAGE_READY;
	}
	s->staged = true;
	gyro_program_set(c, k, &s->cur.tg);
	spi_set(c, SPI_REG_CTRL, SPI_CTRL_GYRO_TAKE(k));
	s->staging = gyro_frame_add(gy.frame, 2);
}

/* The enable of the first fault noted in the frame is set again (under the lock). */
static void gyro_reenable_noted(struct spi_ctrl *c)
{
	u32 bit = 0;

	if (gy.noted & SPI_GYRO_EVT_FIFO_OVERRUN)
		bit = GYRO_INT_FIFO_OVERRUN;
	else if (gy.noted & SPI_GYRO_EVT_SEQ_ERR)
		bit = GYRO_INT_SEQ_ERR;
	else if (gy.noted & SPI_GYRO_EVT_TRS_TIMEOUT)
		bit = GYRO_INT_TRS_TIMEOUT;
	if (bit)
		spi_set(c, SPI_REG_INTEN, bit);
	gy.noted = 0;
}

/* Interrupt side, under the lock. */
static int spi_addGyroQueue(u32 w0, u32 w1)
{
	u32 next = q_wr + 1 == SPI_GYRO_QUEUE_DEPTH + 1 ? 0 : q_wr + 1;
	SPI_GYRO_DATA *d;

	if (next == q_rd) {
		spi_err("%s: SPI %d drv s/w buf full: spi_getGyroData() invoking count is NOT enough\r\n",
			"spi_addGyroQueue", SPI_GYRO_CTRL);
		return SPI_E_QUEUE;
	}
	d = &gyro_queue[q_wr];
	d->uiFrameCnt = gy.frame;
	d->uiOpSeq = gy.op_seq;
	d->uiData[0] = w0;
	d->uiData[1] = w1;
	q_wr = next;
	q_cnt++;
	return 0;
}

static void gyro_note(u32 event)
{
	gy.noted |= event;
	gyro_event(event, 0);
}

static void gyro_stopped(struct spi_ctrl *c)
{
	gyro_event(SPI_GYRO_EVT_STOPPED, 0);
	spin_lock(&spi_st.lock);
	gy.running = 0;
	c->state = SPI_STATE_IDLE;
	gyro_reset_dma_bookkeeping(c);
	spin_unlock(&spi_st.lock);
}

static void spi_isrGyroHandlePio(struct spi_ctrl *c, u32 bits)
{
	u32 s[GYRO_XFER_WORDS], n, w0, w1, cnt = 0, b, f, nf;
	bool any = false, applied = false;
	int i;

	for (i = 0; i < GYRO_XFER_WORDS; i++) {
		s[i] = spi_rd(c, gyro_sts_reg[i]);
		any |= s[i] != 0;
	}
	for (i = 0; i < GYRO_XFER_WORDS; i++)
		spi_wr(c, gyro_sts_reg[i], s[i] & spi_rd(c, gyro_inten_reg[i]));

	if (any) {
		/* Whole records only: an odd word waits for its partner. */
		n = spi_rd(c, GYRO_REG_FIFO_CNT) & 0xFF;
		spin_lock(&spi_st.lock);
		for (; n >= 2; n -= 2) {
			w0 = spi_rd(c, GYRO_REG_FIFO);
			w1 = spi_rd(c, GYRO_REG_FIFO);
			spi_addGyroQueue(w0, w1);
			gy.op_seq++;
		}
		cnt = q_cnt;
		spin_unlock(&spi_st.lock);
		if (cnt == SPI_GYRO_QUEUE_DEPTH)
			gyro_event(SPI_GYRO_EVT_QUEUE_OVERRUN, 0);
		else if (cnt > SPI_GYRO_QUEUE_THRESHOLD)
			gyro_event(SPI_GYRO_EVT_QUEUE_THRESHOLD, 0);
	}
	if (bits & GYRO_INT_FIFO_OVERRUN)
		gyro_note(SPI_GYRO_EVT_FIFO_OVERRUN);
	if (bits & GYRO_INT_SEQ_ERR)
		gyro_note(SPI_GYRO_EVT_SEQ_ERR);

	b = gy.sync_end_bit;
	if (b == GYRO_SYNC_END_NONE ? any : b < GYRO_XFER_BITS && (s[b / 32] >> (b % 32)) & 1)
		gyro_event(SPI_GYRO_EVT_SYNC_END, 0);

	if (bits & GYRO_INT_STOP_PIO)
		gyro_stopped(c);

	if (bits & GYRO_INT_FRAME_END) {
		spin_lock(&spi_st.lock);
		f = gy.frame;
		nf = gyro_frame_add(f, 1);
		if (gy.set[nf & 1].staging == nf) {
			gyro_apply(c, nf & 1);
			applied = true;
		}
		gyro_reprogram(c, f & 1);
		gyro_reenable_noted(c);
		gy.op_seq = 0;
		gy.frame = nf;
		spin_unlock(&spi_st.lock);
		if (applied)
			gyro_event(SPI_GYRO_EVT_DMA_SWITCH, 0);
		gyro_event(SPI_GYRO_EVT_FRAME_END, nf);
	}
	if (bits & GYRO_INT_TRS_TIMEOUT) {
		spi_wrn("%s: Gyro TRS tmo\r\n", "spi_isrGyroHandlePio");
		gyro_note(SPI_GYRO_EVT_TRS_TIMEOUT);
	}
}

static void spi_isrGyroHandleDma(struct spi_ctrl *c, u32 bits)
{
	bool applied = false, overrun;
	u32 d, nx, nf, bytes;
	void *buf;

	if (bits & GYRO_INT_FIFO_OVERRUN)
		gyro_note(SPI_GYRO_EVT_FIFO_OVERRUN);
	if (bits & GYRO_INT_SEQ_ERR)
		gyro_note(SPI_GYRO_EVT_SEQ_ERR);
	if (bits & GYRO_INT_TRS_TIMEOUT)
		gyro_note(SPI_GYRO_EVT_TRS_TIMEOUT);

	if (bits & (GYRO_INT_BUF_DONE(0) | GYRO_INT_BUF_DONE(1))) {
		d = (bits & GYRO_INT_BUF_DONE(1)) ? 1 : 0;
		nx = 1 - d;
		spin_lock(&spi_st.lock);
		nf = gyro_frame_add(gy.frame, 1);
		if (gy.set[nx].staging == nf) {
			gyro_apply(c, nx);
			applied = true;
		}
		overrun = gy.set[nx].avail > 0;
		buf = (void *)(uintptr_t)gy.set[nx].dma_buf;
		bytes = gy.set[nx].recs * 8;
		spin_unlock(&spi_st.lock);
		if (applied)
			gyro_event(SPI_GYRO_EVT_DMA_SWITCH, 0);
		if (overrun)
			gyro_event(SPI_GYRO_EVT_QUEUE_OVERRUN, 0);
		if (buf)
			vos_cpu_dcache_sync(buf, bytes, VOS_DCACHE_INVALIDATE);
		spin_lock(&spi_st.lock);
		gyro_reprogram(c, d);
		gy.frame = nf;
		gy.set[d].avail = gy.set[d].recs;
		gyro_reenable_noted(c);
		spin_unlock(&spi_st.lock);
		gyro_event(SPI_GYRO_EVT_SYNC_END, 0);
		gyro_event(SPI_GYRO_EVT_FRAME_END, nf);
	}
	if (bits & GYRO_INT_STOP_DMA)
		gyro_stopped(c);
}

void spi_isrGyro(u32 bits)
{
	struct spi_ctrl *c = &spi_st.ctrl[SPI_GYRO_CTRL];

	if (gy.dma)
		spi_isrGyroHandleDma(c, bits);
	else
		spi_isrGyroHandlePio(c, bits);
}

/* Configuration ids 19 and 20: the active buffer while stopped, else the staged one. */
void spi_gyro_set_dma_buf(u32 k, u64 addr)
{
	unsigned long flags = _vk_spin_lock_irqsave(&spi_st.lock);

	if (gy.running)
		gy.set[k].dma_staged = addr;
	else
		gy.set[k].dma_buf = addr;
	vk_spin_unlock_irqrestore(&spi_st.lock, flags);
}

/* The sync-end offset must leave a transfer of each set before it. */
static int gyro_check_offset(const SPI_GYRO_INFO *info, u32 offset, bool start)
{
	const SPI_GYRO_TG *in[2] = { &info->tgEven, &info->tgOdd };
	int k;

	for (k = 0; k < 2; k++) {
		if (offset < in[k]->uiTransferCount)
			continue;
		if (start)
			spi_err("%s: %s You have already invoke spi_setConfig() to setup SPI_CONFIG_ID_GYRO_SYNC_END_OFFSET as %d, but spi_startGyro() as %d\r\n",
				"spi_startGyro", gyro_set_name[k], offset, in[k]->uiTransferCount);
		else
			spi_err("%s: %s Input uiSyncEndOffset is %d, but transfer count is %d\r\n",
				"spi_changeGyro", gyro_set_name[k], offset, in[k]->uiTransferCount);
		return SPI_E_NOSPT;
	}
	return 0;
}

static u32 gyro_sync_mode(struct spi_ctrl *c, u32 id, u32 mode, u32 xfer, int *ret)
{
	*ret = 0;
	xfer &= ~SPI_XFER_SYNC_MASK;
	switch (mode) {
	case SPI_GYRO_SYNC_MODE1:
		xfer |= 1 << SPI_XFER_SYNC_SHIFT;
		xfer &= ~SPI_XFER_GYRO_RDY;
		if (!(xfer & SPI_XFER_GAP_B18))
			xfer &= ~SPI_XFER_GAP_B6;
		break;
	case SPI_GYRO_SYNC_MODE2:
	case SPI_GYRO_SYNC_MODE3:
		xfer |= mode << SPI_XFER_SYNC_SHIFT;
		break;
	default:	/* the RDY pin */
		if (id != SPI_GYRO_CTRL) {
			spi_err("%s: SPI%d not support RDY PIN\r\n", "spi_startGyro", id);
			*ret = SPI_E_NOSPT;
			break;
		}
		xfer |= 1 << SPI_XFER_SYNC_SHIFT | SPI_XFER_GAP_B6 | SPI_XFER_GYRO_RDY;
		spi_upd(c, SPI_REG_CFG, SPI_CFG_RDY_LEVEL,
			spi_st.gcfg.rdy_level ? SPI_CFG_RDY_LEVEL : 0);
		break;
	}
	return xfer;
}

int spi_startGyro(u32 id, const SPI_GYRO_INFO *info)
{
	static const char op[] = "spi_startGyro";
	struct spi_ctrl *c;
	struct gyro_tg tg[2];
	unsigned long flags;
	u32 xfer, r, mask[GYRO_XFER_WORDS], k, w;
	int i, ret = spi_checkGyroControllerValid(id, op);

	if (ret)
		return ret;
	if (!info)
		return SPI_E_PAR;
	ret = gyro_check_offset(info, spi_st.gcfg.sync_end_offset, true);
	if (ret)
		return ret;
	/* DMA into an address the controller cannot reach would hit another page. */
	if (info->uiDma) {
		for (k = 0; k < 2; k++) {
			u64 b = gy.set[k].dma_buf;

			if (!b || !vos_cpu_get_phy_addr((void *)(uintptr_t)b)) {
				spi_err("%s: %s DMA buffer not set\r\n", op, gyro_set_name[k]);
				return SPI_E_PAR;
			}
		}
	}

	c = &spi_st.ctrl[id];
	spi_waitClrFlag(id);
	r = spi_clk_rate();
	spi_upd(c, SPI_REG_XFER, SPI_XFER_GYRO_DMA, info->uiDma ? SPI_XFER_GYRO_DMA : 0);
	gy.dma = !!info->uiDma;
	ret = spi_getGyroTGInfo(info, gy.dma, r, tg);
	if (ret) {
		spi_give(id);
		return ret;
	}

	xfer = gyro_sync_mode(c, id, info->uiSyncMode, spi_rd(c, SPI_REG_XFER), &ret);
	if (ret) {
		spi_give(id);
		return ret;
	}
	if (tg[0].ofs_dly || tg[1].ofs_dly)
		xfer |= SPI_XFER_GYRO_OFS;
	else
		xfer &= ~SPI_XFER_GYRO_OFS;
	spi_wr(c, SPI_REG_XFER, xfer);

	gyro_program_set(c, 0, &tg[0]);
	gyro_program_set(c, 1, &tg[1]);
	if (spi_st.gcfg.tg_ext & 0xF)
		vos_util_delay_us(r > 1000000 ? 1 : 1000000 / r);

	WRITE_ONCE(gy.cb[id], info->pEventCb);
	gy.total[0] = tg[0].total;
	gy.total[1] = tg[1].total;
	for (k = 0; k < SPI_GYRO_OP_MAX; k++)
		for (w = 0; w < 2; w++)
			spi_wr(c, GYRO_REG_OP(k, w), info->uiOp[k][w]);

	flags = _vk_spin_lock_irqsave(&spi_st.lock);
	if (!gy.dma) {
		gy.sync_end_bit = tg[0].count - 1 - spi_st.gcfg.sync_end_offset;
		gyro_queue_reset();
		for (i = 0; i < GYRO_XFER_WORDS; i++)
			spi_wr(c, gyro_sts_reg[i], 0xFFFFFFFF);
		spi_wr(c, SPI_REG_STS, GYRO_INTEN_PIO);
		gyro_masks(&tg[0], gy.sync_end_bit, mask, op);
		for (i = 0; i < GYRO_XFER_WORDS; i++)
			spi_wr(c, gyro_inten_reg[i], mask[i]);
		spi_set(c, SPI_REG_INTEN, GYRO_INTEN_PIO);
	} else {
		gyro_reset_dma_bookkeeping(c);
		for (k = 0; k < 2; k++)
			gyro_write_buf(c, gyro_regs[k].dma, gy.set[k].dma_buf);
	}
	vk_spin_unlock_irqrestore(&spi_st.lock, flags);
	if (gy.dma) {
		for (k = 0; k < 2; k++)
			vos_cpu_dcache_sync((void *)(uintptr_t)gy.set[k].dma_buf, tg[k].total * 8,
					    VOS_DCACHE_INVALIDATE);
		for (i = 0; i < GYRO_XFER_WORDS; i++)
			spi_wr(c, gyro_inten_reg[i], 0);
		spi_wr(c, SPI_REG_STS, spi_rd(c, SPI_REG_STS));
		spi_wr(c, SPI_REG_INTEN, GYRO_INTEN_DMA);
	}

	gy.running = 1;
	c->state = SPI_STATE_GYRO;
	atomic_set(&gyro_token, 1);
	spi_set(c, SPI_REG_CTRL, SPI_CTRL_GYRO_START);
	return 0;
}
EXPORT_SYMBOL(spi_startGyro);

int spi_changeGyro(u32 id, const SPI_GYRO_INFO *info, u32 sync_end_offset)
{
	static const char op[] = "spi_changeGyro";
	struct gyro_stage st[2];
	struct gyro_tg tg[2];
	unsigned long flags;
	u32 first, i;
	int ret;

	gy.change_req = 1;
	ret = spi_checkGyroControllerValid(id, op);
	if (ret)
		return ret;
	if (!info)
		return SPI_E_PAR;
	ret = gyro_check_offset(info, sync_end_offset, false);
	if (ret)
		return ret;
	if (!gy.running) {
		spi_err("%s: Gyro mode is not running (0x%lx), please use spi_startGyro()\r\n", op,
			(unsigned long)gy.running);
		return SPI_E_SYS;
	}
	ret = spi_getGyroTGInfo(info, gy.dma, spi_clk_rate(), tg);
	if (ret)
		return ret;
	memset(st, 0, sizeof(st));
	for (i = 0; i < 2; i++) {
		st[i].tg = tg[i];
		st[i].sync_end_bit = GYRO_SYNC_END_NONE;
	}
	if (!gy.dma) {
		st[0].sync_end_bit = tg[0].count - 1 - sync_end_offset;
		st[1].sync_end_bit = st[0].sync_end_bit;
		gyro_masks(&tg[0], st[0].sync_end_bit, st[0].mask, op);
		memcpy(st[1].mask, st[0].mask, sizeof(st[1].mask));
	}

	flags = _vk_spin_lock_irqsave(&spi_st.lock);
	first = gy.frame & 1;
	for (i = 0; i < 2; i++) {
		struct gyro_set *s = &gy.set[first ^ i];

		if ((s32)s->staging < 0) {
			/* Nothing programmed waits: this change supersedes any older one. */
			s->cur = st[first ^ i];
			s->staging = GYRO_STAGE_READY;
			s->pending = false;
			s->staged = true;
		} else {
			s->next = st[first ^ i];
			s->pending = true;
		}
	}
	vk_spin_unlock_irqrestore(&spi_st.lock, flags);
	return 0;
}
EXPORT_SYMBOL(spi_changeGyro);

int spi_stopGyro(u32 id)
{
	static const char op[] = "spi_stopGyro";
	struct spi_ctrl *c;
	int ret = spi_checkGyroControllerValid(id, op);

	if (ret)
		return ret;
	c = &spi_st.ctrl[id];
	if (c->state != SPI_STATE_GYRO) {
		spi_wrn("%s: spi%d: not under gyro state\r\n", op, id);
		return SPI_E_STATE;
	}
	if (spi_rd(c, SPI_REG_CTRL) & SPI_CTRL_GYRO_RUNNING) {
		spi_set(c, SPI_REG_CTRL, SPI_CTRL_GYRO_STOP);
		while (spi_rd(c, SPI_REG_CTRL) & SPI_CTRL_GYRO_RUNNING)
			cpu_relax();
	}
	spi_clr(c, SPI_REG_XFER, SPI_XFER_GAP_B6 | SPI_XFER_GYRO_RDY | SPI_XFER_GAP_B18);
	if (!gy.dma) {
		/* The stopped interrupt may have told the client already. */
		if (gy.running)
			gyro_event(SPI_GYRO_EVT_STOPPED, 0);
		gy.running = 0;
		c->state = SPI_STATE_IDLE;
		/* A handler still running on another CPU ends before the caller goes on. */
		if (spi_st.irq > 0)
			synchronize_irq(spi_st.irq);
	}
	if (spi_gyro_take_token())
		spi_give(id);
	return 0;
}
EXPORT_SYMBOL(spi_stopGyro);

static int spi_getGyroDataPio(SPI_GYRO_DATA *out)
{
	if (q_rd == q_wr) {
		spi_err("%s: drv s/w buf empty: %s invoking count too much\r\n", "spi_getGyroDataPio",
			"spi_getGyroData");
		return SPI_E_QUEUE;
	}
	*out = gyro_queue[q_rd];
	q_rd = q_rd + 1 == SPI_GYRO_QUEUE_DEPTH + 1 ? 0 : q_rd + 1;
	q_cnt--;
	return 0;
}

static int spi_getGyroDataDma(SPI_GYRO_DATA *out)
{
	u32 last = gyro_frame_add(gy.frame, GYRO_FRAME_MASK);	/* the frame that finished */
	struct gyro_set *s = &gy.set[last & 1];
	u32 *buf = (u32 *)(uintptr_t)s->dma_buf;
	u32 idx;

	if (!s->avail || s->avail > s->recs || !buf) {
		spi_err("%s: dma buf empty: %s invoking count too much\r\n", "spi_getGyroDataDma",
			"spi_getGyroData");
		return SPI_E_QUEUE;
	}
	idx = s->recs - s->avail;
	if (!idx)
		vos_cpu_dcache_sync(buf, s->recs * 8, VOS_DCACHE_INVALIDATE);
	out->uiFrameCnt = last;
	out->uiOpSeq = idx;
	out->uiData[0] = buf[idx * 2];
	out->uiData[1] = buf[idx * 2 + 1];
	s->avail--;
	return 0;
}

int spi_getGyroData(u32 id, SPI_GYRO_DATA *out)
{
	unsigned long flags;
	int ret = spi_checkGyroControllerValid(id, "spi_getGyroData");

	if (ret)
		return ret;
	if (!out) {
		spi_err("%s: pGyroData is NULL\r\n", "spi_getGyroData");
		return SPI_E_NULL;
	}
	flags = _vk_spin_lock_irqsave(&spi_st.lock);
	ret = gy.dma ? spi_getGyroDataDma(out) : spi_getGyroDataPio(out);
	vk_spin_unlock_irqrestore(&spi_st.lock, flags);
	return ret;
}
EXPORT_SYMBOL(spi_getGyroData);

u32 spi_getGyroQueueCount(u32 id)
{
	unsigned long flags;
	u32 n;

	if (spi_checkGyroControllerValid(id, "spi_getGyroQueueCount"))
		return 0;
	flags = _vk_spin_lock_irqsave(&spi_st.lock);
	n = gy.dma ? gy.set[gyro_frame_add(gy.frame, GYRO_FRAME_MASK) & 1].avail : q_cnt;
	vk_spin_unlock_irqrestore(&spi_st.lock, flags);
	return n;
}
EXPORT_SYMBOL(spi_getGyroQueueCount);

int spi_readGyroCounter(u32 id, u32 *transfers, u32 *ops)
{
	static const char op[] = "spi_readGyroCounter";
	struct spi_ctrl *c;
	u32 v;
	int ret = spi_checkGyroControllerValid(id, op);

	if (ret)
		return ret;
	if (!transfers) {
		spi_err("%s: input transfer buffer NULL\r\n", op);
		return SPI_E_PAR;
	}
	if (!ops) {
		spi_err("%s: input OP buffer NULL\r\n", op);
		return SPI_E_PAR;
	}
	c = &spi_st.ctrl[id];
	/* The counter moves while it is read: the second read is the one kept. */
	v = spi_rd(c, GYRO_REG_COUNTER);
	v = spi_rd(c, GYRO_REG_COUNTER);
	*transfers = v & 0xFF;
	*ops = (v >> 16) & 3;
	return 0;
}
EXPORT_SYMBOL(spi_readGyroCounter);

u32 spi_getGyroStatus(u32 id)
{
	if (spi_checkGyroControllerValid(id, "spi_getGyroStatus"))
		return 0;
	return spi_rd(&spi_st.ctrl[id], gyro_sts_reg[0]);
}
EXPORT_SYMBOL(spi_getGyroStatus);

void spi_clrGyroStatus(u32 id, u32 bits)
{
	if (spi_checkGyroControllerValid(id, "spi_clrGyroStatus"))
		return;
	spi_wr(&spi_st.ctrl[id], gyro_sts_reg[0], bits);
}
EXPORT_SYMBOL(spi_clrGyroStatus);

int spi_getGyroFifoCnt(u32 id, unsigned long *count)
{
	int ret = spi_checkGyroControllerValid(id, "spi_getGyroFifoCnt");

	if (ret)
		return ret;
	if (count)
		*count = spi_rd(&spi_st.ctrl[id], GYRO_REG_FIFO_CNT) & 0xFF;
	return 0;
}
EXPORT_SYMBOL(spi_getGyroFifoCnt);

int spi_readGyroFifo(u32 id, unsigned long count, unsigned long *buffer)
{
	static const char op[] = "spi_readGyroFifo";
	struct spi_ctrl *c;
	unsigned long n, i;
	int ret = spi_checkGyroControllerValid(id, op);

	if (ret)
		return ret;
	if (!buffer) {
		spi_err("%s: input buffer NULL\r\n", op);
		return SPI_E_PAR;
	}
	c = &spi_st.ctrl[id];
	n = spi_rd(c, GYRO_REG_FIFO_CNT) & 0xFF;
	if (n < count)
		spi_wrn("%s: current fifo count %ld is smaller than expected count %ld\r\n", op,
			(long)n, (long)count);
	n = min(n, count);
	for (i = 0; i < n; i++)
		buffer[i] = spi_rd(c, GYRO_REG_FIFO);
	return 0;
}
EXPORT_SYMBOL(spi_readGyroFifo);
