// SPDX-License-Identifier: GPL-2.0
/*
 * crv_gyro_spi controllers: open and close, configuration items, single
 * words and word buffers (programmed I/O or DMA), and the interrupt entry
 * of controller 2.
 *
 * Only controllers with a register window are driven; the others fail
 * with -5 instead of writing through a null base. The driver has no
 * transfer time-out: a word waits for the hardware without limit.
 */
#include <linux/kernel.h>
#include <linux/delay.h>
#include <linux/sched.h>
#include <linux/sched/task_stack.h>
#include <linux/mm.h>
#include <linux/clk.h>
#include <linux/math64.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/export.h>

#include "spi_int.h"

struct spi_state spi_st;

/* DMA requests are cut into chunks the 24-bit byte count holds. */
#define SPI_DMA_CHUNK_WORDS	0x3FFFFF
#define SPI_DMA_SETTLE_US	30

/* Word waits busy-poll above this clock and below this packet gap. */
#define SPI_POLL_MIN_HZ		500000
#define SPI_POLL_MAX_GAP_US	15
/* The controller adds four cycles to a packet delay longer than this product. */
#define SPI_PKT_SELF_CYCLES	4
#define SPI_PKT_SELF_PRODUCT	4000000ULL

#define SPI_CLOSE_CYCLES_US	3000000	/* three cycles of 1 Hz: the rate read 0 */

static const struct spi_cfg spi_cfg_default = {
	.cs_active_low = 1,
	.freq = 24000000,
	.xfer_bit0 = 1,
	.single_fmt = 1,
};

void spi_ctrl_reset(void)
{
	u32 id;

	for (id = 0; id < SPI_ID_COUNT; id++) {
		struct spi_ctrl *c = &spi_st.ctrl[id];

		memset(c, 0, sizeof(*c));
		c->cfg = spi_cfg_default;
		if (id == SPI_ID_1)
			c->cfg.freq = 12000000;
	}
	memset(&spi_st.gcfg, 0, sizeof(spi_st.gcfg));
}

u32 spi_clk_rate(void)
{
	unsigned long r = spi_st.clk ? clk_get_rate(spi_st.clk) : 0;

	return r ? (u32)r : 1;
}

int spi_check_id(u32 id, const char *op)
{
	if (id >= SPI_ID_COUNT)
		return SPI_E_ID;
	if (!READ_ONCE(spi_st.caps)) {
		spi_err("%s: %s: spi_platform_init() never exec\r\n", op, op);
		return SPI_E_SYS;
	}
	return 0;
}

int spi_check_ctrl(u32 id, const char *op)
{
	int ret = spi_check_id(id, op);

	if (ret)
		return ret;
	if (!spi_st.ctrl[id].base) {
		spi_err("%s: SPI%d: no register window\r\n", op, id);
		return SPI_E_SYS;
	}
	return 0;
}

void spi_give(u32 id)
{
	vos_flag_set(spi_st.flag_id, SPI_FLG_IDLE(id));
}

/* Stop (or start) the controller's DMA. */
static void spi_enableDma(struct spi_ctrl *c, bool start)
{
	u32 v;

	if (!start) {
		spi_upd(c, SPI_REG_XFER, SPI_XFER_GAP_B6 | SPI_XFER_GAP_B18, SPI_XFER_GAP_B6);
		spi_wr(c, SPI_REG_STS, SPI_INT_DMA_ABORT);
		spi_set(c, SPI_REG_CTRL, SPI_CTRL_DMA_STOP);
		return;
	}
	if (spi_rd(c, SPI_REG_DLY) & (SPI_DLY_PKT_MAX << SPI_DLY_PKT_SHIFT))
		spi_upd(c, SPI_REG_XFER, SPI_XFER_GAP_B6 | SPI_XFER_GAP_B18, SPI_XFER_GAP_B18);
	spi_wr(c, SPI_REG_STS, SPI_INT_DMA_ABORT);
	spi_set(c, SPI_REG_CTRL, SPI_CTRL_DMA_START);
	if (spi_st.gcfg.dma_abort_test) {
		v = (spi_rd(c, SPI_REG_CTRL) & ~(SPI_CTRL_DMA_START | SPI_CTRL_DMA_STOP)) |
		    SPI_CTRL_DMA_STOP;
		spi_wr(c, SPI_REG_CTRL, v);
		spi_dbg("%s: \r\nabort DMA, 0x%lx\r\n", "spi_enableDma", (unsigned long)v);
	}
}

/* After a wait for the idle bit: the bookkeeping of a DMA request that ended. */
static void spi_dma_finish(u32 id, const char *op)
{
	struct spi_ctrl *c = &spi_st.ctrl[id];

	if (c->state != SPI_STATE_DMA)
		return;
	if (spi_rd(c, SPI_REG_STS) & SPI_INT_DMA_ABORT)
		spi_dbg("%s: %s: DMA aborted\r\n", op, op);
	if (spi_rd(c, SPI_REG_DMA_DIR) == SPI_DMA_DIR_RX && c->dma_rx_buf)
		vos_cpu_dcache_sync(c->dma_rx_buf, c->dma_rx_bytes, VOS_DCACHE_INVALIDATE);
	c->state = SPI_STATE_IDLE;
	c->dma_rx_buf = NULL;
	c->dma_rx_bytes = 0;
	spi_enableDma(c, false);
}

/* Waits for the controller's idle bit, then ends a DMA request it finished. */
static int spi_wait_idle(u32 id, u32 mode, const char *op)
{
	u32 seen;

	if (id >= SPI_ID_COUNT)
		return SPI_E_ID;
	vos_flag_wait(&seen, spi_st.flag_id, SPI_FLG_IDLE(id), mode);
	spi_dma_finish(id, op);
	return 0;
}

/* Takes the controller: waits for its idle bit and clears it. */
int spi_waitClrFlag(u32 id)
{
	return spi_wait_idle(id, VOS_FLAG_WAIT_CLR, "spi_waitClrFlag");
}

/* Waits until the controller is idle without taking it. */
int spi_waitFlag(u32 id)
{
	return spi_wait_idle(id, VOS_FLAG_WAIT_OR, "spi_waitFlag");
}

/* Transfer-control bits 4-5 for transfer kind k. */
static u32 spi_fmt_code(u32 kind)
{
	switch (kind) {
	case 1:
		return 0;
	case 2:
		return 1;
	case 3:
		return 2;
	default:
		return 3;
	}
}

static void spi_set_fmt(struct spi_ctrl *c, u32 kind)
{
	spi_upd(c, SPI_REG_XFER, SPI_XFER_FMT_MASK, spi_fmt_code(kind) << SPI_XFER_FMT_SHIFT);
}

/*
 * Cycles of a delay in microseconds at rate r: ceil(r * us / 1e6), one
 * cycle for a zero product (r * us goes to *product).
 */
static u64 spi_delay_cycles(u64 r, u32 us, u64 *product)
{
	*product = r * us;
	return *product ? div_u64(*product + 999999, 1000000) : 1;
}

/* The delays register: chip-select and packet delay, clamped to their fields. */
static u32 spi_open_delays(struct spi_ctrl *c)
{
	u64 r, cs_prod, pkt_prod, cs, pkt, field, real;
	bool self;

	if (spi_st.gcfg.timing_in_cycles == 1)
		return min_t(u32, c->cfg.pkt_delay, SPI_DLY_PKT_MAX) << SPI_DLY_PKT_SHIFT |
		       min_t(u32, c->cfg.cs_delay, SPI_DLY_CS_MAX);

	r = spi_clk_rate();
	cs = min_t(u64, spi_delay_cycles(r, c->cfg.cs_delay, &cs_prod), SPI_DLY_CS_MAX);
	pkt = spi_delay_cycles(r, c->cfg.pkt_delay, &pkt_prod);
	self = pkt_prod > SPI_PKT_SELF_PRODUCT;
	field = min_t(u64, self ? pkt - SPI_PKT_SELF_CYCLES : pkt, SPI_DLY_PKT_MAX);
	pkt = self ? field + SPI_PKT_SELF_CYCLES : field;

	real = div_u64(cs * 1000000, r);
	if (real != c->cfg.cs_delay)
		spi_wrn("%s: expec CS delay is %d us, real delay will be %lld us\r\n", "spi_open",
			c->cfg.cs_delay, (long long)real);
	real = div_u64(pkt * 1000000, r);
	if (real != c->cfg.pkt_delay)
		spi_wrn("%s: expec PKT delay is %d us, real delay will be %lld us\r\n", "spi_open",
			c->cfg.pkt_delay, (long long)real);
	return (u32)field << SPI_DLY_PKT_SHIFT | (u32)cs;
}

int spi_open(u32 id)
{
	struct spi_ctrl *c;
	u32 v, want;
	int ret;

	if (id >= SPI_ID_COUNT)
		return SPI_E_ID;
	c = &spi_st.ctrl[id];
	/* Opened by this task already; anyone else waits for the close. */
	if (READ_ONCE(c->opened) && READ_ONCE(c->owner) == current)
		return 0;
	ret = spi_check_ctrl(id, "spi_open");
	if (ret)
		return ret;
	if (c->sem_id)
		vos_sem_wait(c->sem_id);
	if (!c->opened_by_open)
		c->opened_by_open = 1;
	if (spi_st.caps[id] & SPI_CAP_GYRO)
		spi_gyro_queue_empty();

	spi_clr(c, SPI_REG_CTRL, SPI_CTRL_EN);
	while ((v = spi_rd(c, SPI_REG_CTRL)) & SPI_CTRL_EN)
		cpu_relax();

	/* Latch delay and edge follow the mode; ids 11 and 12 act after the open. */
	spi_upd(c, SPI_REG_SAMPLE, SPI_SAMPLE_LATCH_MASK | SPI_SAMPLE_EDGE,
		(c->cfg.mode & 1) ? 1 << SPI_SAMPLE_LATCH_SHIFT : SPI_SAMPLE_EDGE);
	spi_wr(c, SPI_REG_XFER, (c->word_len ? SPI_XFER_16BIT : 0) | c->cfg.xfer_bit0);
	spi_wr(c, SPI_REG_CFG, (c->cfg.mode & 3) << SPI_CFG_MODE_SHIFT |
	       (c->cfg.cs_active_low ? 0 : SPI_CFG_CS_ACT_HIGH) | SPI_CFG_DATA_OUT |
	       (c->cfg.b13_off ? 0 : SPI_CFG_B13) | (c->cfg.b16 ? SPI_CFG_B16 : 0));

	/* Enabled, chip select at its inactive level. */
	want = (v & ~SPI_CTRL_CS_LEVEL) | SPI_CTRL_EN |
	       (c->cfg.cs_active_low ? SPI_CTRL_CS_LEVEL : 0);
	spi_wr(c, SPI_REG_CTRL, want);
	while (spi_rd(c, SPI_REG_CTRL) != want)
		cpu_relax();

	spi_wr(c, SPI_REG_INTEN, SPI_INT_OPEN_MASK);
	spi_wr(c, SPI_REG_DLY, spi_open_delays(c));

	c->state = SPI_STATE_IDLE;
	WRITE_ONCE(c->owner, current);
	WRITE_ONCE(c->opened, 1);
	vos_flag_set(spi_st.flag_id, SPI_FLG_IDLE(id) |
		     ((spi_st.caps[id] & SPI_CAP_DMA) ? SPI_FLG_DONE(id) : 0));
	return 0;
}
EXPORT_SYMBOL(spi_open);

int spi_close(u32 id)
{
	struct spi_ctrl *c;
	unsigned long r;
	int ret;

	if (id >= SPI_ID_COUNT)
		return SPI_E_ID;
	c = &spi_st.ctrl[id];
	if (!READ_ONCE(c->opened))
		return 0;
	ret = spi_check_ctrl(id, "spi_close");
	if (ret)
		return ret;
	spi_waitFlag(id);
	spi_clr(c, SPI_REG_CTRL, SPI_CTRL_EN);
	/* Let three bus clock cycles pass. */
	r = spi_st.clk ? clk_get_rate(spi_st.clk) : 0;
	vos_util_delay_us(r ? (u32)((r + 2999999) / r) : SPI_CLOSE_CYCLES_US);
	if (c->opened_by_open == 1)
		c->opened_by_open = 0;
	WRITE_ONCE(c->owner, NULL);
	WRITE_ONCE(c->opened, 0);
	if (c->sem_id)
		vos_sem_sig(c->sem_id);
	return 0;
}
EXPORT_SYMBOL(spi_close);

int spi_setConfig(u32 id, u32 config_id, u32 value)
{
	static const char op[] = "spi_setConfig";
	struct spi_ctrl *c;
	struct spi_gcfg *g = &spi_st.gcfg;
	int ret = spi_check_id(id, op);

	if (ret)
		return ret;
	c = &spi_st.ctrl[id];
	switch (config_id) {
	case SPI_CONFIG_ID_BUSMODE:
		c->cfg.mode = value;
		break;
	case SPI_CONFIG_ID_FREQ:
		if (value > SPI_MAX_FREQ) {
			spi_wrn("%s: SPI_ID_%d upper limit is 48MHz, not %d Hz\r\n", op, id + 1,
				value);
			value = SPI_MAX_FREQ;
		}
		c->cfg.freq = value;
		break;
	case SPI_CONFIG_ID_XFER_BIT0:
		c->cfg.xfer_bit0 = !!value;
		break;
	case SPI_CONFIG_ID_CFG_B13_OFF:
		c->cfg.b13_off = value;
		break;
	case SPI_CONFIG_ID_CS_ACT_LEVEL:
		c->cfg.cs_active_low = !value;
		break;
	case SPI_CONFIG_ID_CS_DLY:
		c->cfg.cs_delay = value;
		break;
	case SPI_CONFIG_ID_PKT_DLY:
		c->cfg.pkt_delay = value;
		break;
	case SPI_CONFIG_ID_RDY_LEVEL:
		g->rdy_level = value;
		break;
	case SPI_CONFIG_ID_CFG_B16:
		c->cfg.b16 = value;
		break;
	case SPI_CONFIG_ID_AUTOPINMUX:
		spi_wrn("%s: %s: not support SPI_CONFIG_ID_AUTOPINMUX\r\n", op, op);
		return SPI_E_NOSPT;
	case SPI_CONFIG_ID_GYRO_TG_EXT:
		g->tg_ext = value;
		break;
	case SPI_CONFIG_ID_LATCH_DELAY:
		ret = spi_check_ctrl(id, op);
		if (ret)
			return ret;
		if (value > 2) {
			spi_wrn("%s: configID 0x%lx with invalid configContext 0x%x, force it to 2T\r\n",
				op, (unsigned long)config_id, value);
			value = 2;
		}
		spi_upd(c, SPI_REG_SAMPLE, SPI_SAMPLE_LATCH_MASK, value << SPI_SAMPLE_LATCH_SHIFT);
		break;
	case SPI_CONFIG_ID_LATCH_EDGE:
		ret = spi_check_ctrl(id, op);
		if (ret)
			return ret;
		if (value > 1) {
			spi_wrn("%s: configID 0x%lx with invalid configContext 0x%x, force it to rising edge\r\n",
				op, (unsigned long)config_id, value);
			value = 0;
		}
		spi_upd(c, SPI_REG_SAMPLE, SPI_SAMPLE_EDGE, value ? SPI_SAMPLE_EDGE : 0);
		break;
	case SPI_CONFIG_ID_GYRO_SYNC_END_OFFSET:
		g->sync_end_offset = value;
		break;
	case SPI_CONFIG_ID_GYRO_DMA_BUF0:
	case SPI_CONFIG_ID_GYRO_DMA_BUF1:
		return spi_setConfig64(id, config_id, value);
	case SPI_CONFIG_ID_SINGLE_FMT:
		c->cfg.single_fmt = value;
		break;
	case SPI_CONFIG_ID_XFER_BIT0_NOW:
		ret = spi_check_ctrl(id, op);
		if (ret)
			return ret;
		spi_upd(c, SPI_REG_XFER, SPI_XFER_BIT0, value ? SPI_XFER_BIT0 : 0);
		break;
	case SPI_CONFIG_ID_DMA_ABORT_TEST:
		g->dma_abort_test = value;
		break;
	case SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES:
		g->timing_in_cycles = value;
		break;
	case SPI_CONFIG_ID_GYRO_INT_MASK0:
	case SPI_CONFIG_ID_GYRO_INT_MASK1:
	case SPI_CONFIG_ID_GYRO_INT_MASK2:
		g->int_mask[config_id - SPI_CONFIG_ID_GYRO_INT_MASK0] = value;
		break;
	default:
		return SPI_E_NOSPT;
	}
	return 0;
}
EXPORT_SYMBOL(spi_setConfig);

/* The gyro DMA buffers: kernel addresses, wider than spi_setConfig() holds. */
int spi_setConfig64(u32 id, u32 config_id, u64 value)
{
	int ret = spi_check_id(id, "spi_setConfig64");

	if (ret)
		return ret;
	if (config_id != SPI_CONFIG_ID_GYRO_DMA_BUF0 && config_id != SPI_CONFIG_ID_GYRO_DMA_BUF1)
		return SPI_E_NOSPT;
	spi_gyro_set_dma_buf(config_id - SPI_CONFIG_ID_GYRO_DMA_BUF0, value);
	return 0;
}
EXPORT_SYMBOL(spi_setConfig64);

int spi_setTransferLen(u32 id, u32 length)
{
	static const char op[] = "spi_setTransferLen";
	struct spi_ctrl *c;
	int ret = spi_check_ctrl(id, op);

	if (ret)
		return ret;
	if (length > SPI_TRANSFER_LEN_16BIT) {
		spi_err("%s: SPI%d: incorrect length: 0x%lx. Only support 1 or 2 byte\r\n", op, id,
			(unsigned long)length);
		return SPI_E_PAR;
	}
	c = &spi_st.ctrl[id];
	spi_waitFlag(id);
	c->word_len = length;
	spi_upd(c, SPI_REG_XFER, SPI_XFER_16BIT, length ? SPI_XFER_16BIT : 0);
	return 0;
}
EXPORT_SYMBOL(spi_setTransferLen);

int spi_setBusWidth(u32 id, u32 width)
{
	/* Configuration bits 8-9 and the data-line bit of each width. */
	static const u32 width_cfg[] = {
		0 << SPI_CFG_WIDTH_SHIFT | SPI_CFG_DATA_OUT,
		2 << SPI_CFG_WIDTH_SHIFT,
		1 << SPI_CFG_WIDTH_SHIFT,
	};
	struct spi_ctrl *c;
	int ret = spi_check_ctrl(id, "spi_setBusWidth");

	if (ret)
		return ret;
	if ((width & SPI_CAP_MULTI_LINE) && !(spi_st.caps[id] & SPI_CAP_MULTI_LINE))
		return SPI_E_NOSPT;
	if (width >= ARRAY_SIZE(width_cfg))
		return SPI_E_PAR;
	c = &spi_st.ctrl[id];
	spi_waitFlag(id);
	c->bus_width = width;
	spi_upd(c, SPI_REG_CFG, SPI_CFG_WIDTH_MASK | SPI_CFG_DATA_OUT, width_cfg[width]);
	return 0;
}
EXPORT_SYMBOL(spi_setBusWidth);

void spi_setCSActive(u32 id, u32 active)
{
	struct spi_ctrl *c;
	u32 level;

	if (id >= SPI_ID_COUNT || spi_check_ctrl(id, "spi_setCSActive"))
		return;
	c = &spi_st.ctrl[id];
	spi_waitFlag(id);
	level = (!!active ^ !!c->cfg.cs_active_low) ? SPI_CTRL_CS_LEVEL : 0;
	spi_upd(c, SPI_REG_CTRL, SPI_CTRL_CS_LEVEL, level);
	while ((spi_rd(c, SPI_REG_CTRL) & SPI_CTRL_CS_LEVEL) != level)
		cpu_relax();
}
EXPORT_SYMBOL(spi_setCSActive);

/* Short words busy-poll; slow ones wait for the word-done interrupt. */
static bool spi_word_polls(struct spi_ctrl *c)
{
	const u32 gap_bits = SPI_XFER_GAP_B6 | SPI_XFER_GAP_B18;
	u32 freq = c->cfg.freq;
	u64 gap_us;

	if (freq <= SPI_POLL_MIN_HZ)
		return false;
	if ((spi_rd(c, SPI_REG_XFER) & gap_bits) != gap_bits)
		return true;
	gap_us = div_u64((u64)((spi_rd(c, SPI_REG_DLY) >> SPI_DLY_PKT_SHIFT) & SPI_DLY_PKT_MAX) *
			 1000000 + SPI_PKT_SELF_CYCLES * 1000000ULL, freq);
	return gap_us <= SPI_POLL_MAX_GAP_US;
}

/* One programmed-I/O word on a controller the caller has taken. */
static u32 spi_xfer_word(u32 id, u32 word)
{
	struct spi_ctrl *c = &spi_st.ctrl[id];
	unsigned long flags;
	u32 seen, rx;

	while (!(spi_rd(c, SPI_REG_STS) & SPI_INT_TX_READY))
		cpu_relax();
	c->state = SPI_STATE_WORD;
	spi_wr(c, SPI_REG_TX, word);
	if (spi_word_polls(c)) {
		while (!(spi_rd(c, SPI_REG_STS) & SPI_INT_WORD_DONE))
			cpu_relax();
	} else {
		vos_flag_clr(spi_st.flag_id, SPI_FLG_DONE(id));
		flags = _vk_spin_lock_irqsave(&spi_st.lock);
		spi_set(c, SPI_REG_INTEN, SPI_INT_WORD_DONE);
		vk_spin_unlock_irqrestore(&spi_st.lock, flags);
		vos_flag_wait(&seen, spi_st.flag_id, SPI_FLG_DONE(id), VOS_FLAG_WAIT_CLR);
	}
	c->state = SPI_STATE_IDLE;
	rx = spi_rd(c, SPI_REG_RX);
	return rx;
}

/* Multi-line widths drive the data lines for writes only. */
static void spi_set_direction(struct spi_ctrl *c, bool write)
{
	if (c->bus_width)
		spi_upd(c, SPI_REG_CFG, SPI_CFG_DATA_OUT, write ? SPI_CFG_DATA_OUT : 0);
}

static int spi_single(u32 id, u32 word, u32 *out, bool write, bool need_out, const char *op)
{
	struct spi_ctrl *c;
	u32 rx;
	int ret = spi_check_ctrl(id, op);

	if (ret)
		return ret;
	if (need_out && !out) {
		spi_err("%s: SPI%d: rx buffer is NULL\r\n", op, id);
		return SPI_E_PAR;
	}
	c = &spi_st.ctrl[id];
	spi_waitClrFlag(id);
	spi_set_direction(c, write);
	spi_set_fmt(c, c->cfg.single_fmt);
	rx = spi_xfer_word(id, word);
	if (out)
		*out = rx;
	spi_give(id);
	return 0;
}

int spi_writeSingle(u32 id, u32 word)
{
	return spi_single(id, word, NULL, true, false, "spi_writeSingle");
}
EXPORT_SYMBOL(spi_writeSingle);

int spi_writeReadSingle(u32 id, u32 word, u32 *out)
{
	return spi_single(id, word, out, true, true, "spi_writeReadSingle");
}
EXPORT_SYMBOL(spi_writeReadSingle);

int spi_readSingle(u32 id, u32 *out)
{
	return spi_single(id, 0, out, false, true, "spi_readSingle");
}
EXPORT_SYMBOL(spi_readSingle);

/*
 * Runs a DMA request chunk by chunk and returns once the last chunk has
 * started; its completion interrupt gives the controller back. A chunk the
 * hardware aborts ends the request with -5.
 */
static int spi_dma_chunks(u32 id, u8 *buf, u32 count, u32 dir, const char *op)
{
	struct spi_ctrl *c = &spi_st.ctrl[id];
	u64 left = count;
	u32 chunk, seen;
	u64 pa;

	c->state = SPI_STATE_DMA;
	for (;;) {
		chunk = min_t(u64, left, SPI_DMA_CHUNK_WORDS);
		vos_flag_clr(spi_st.flag_id, SPI_FLG_DONE(id));
		left -= chunk;
		c->dma_left = (u32)(left * 4);
		spi_enableDma(c, false);
		pa = vos_cpu_get_phy_addr(buf);
		spi_wr(c, SPI_REG_DMA_LEN, (chunk * 4) & SPI_DMA_LEN_MAX);
		spi_wr(c, SPI_REG_DMA_ADDR, lower_32_bits(pa));
		spi_wr(c, SPI_REG_DMA_ADDR_HI, upper_32_bits(pa));
		spi_wr(c, SPI_REG_DMA_DIR, dir);
		vos_util_delay_us(SPI_DMA_SETTLE_US);
		spi_enableDma(c, true);
		if (!left)
			return 0;
		vos_flag_wait(&seen, spi_st.flag_id, SPI_FLG_DONE(id), VOS_FLAG_WAIT_CLR);
		if (spi_rd(c, SPI_REG_STS) & SPI_INT_DMA_ABORT) {
			spi_dbg("%s: DMA aborted\r\n", op);
			spi_give(id);
			return SPI_E_SYS;
		}
		buf += chunk * 4;
	}
}

static int spi_setDmaWrite(u32 id, u32 *tx, u32 count)
{
	vos_cpu_dcache_sync(tx, count * 4, VOS_DCACHE_CLEAN);
	return spi_dma_chunks(id, (u8 *)tx, count, SPI_DMA_DIR_TX, "spi_setDmaWrite");
}

static int spi_setDmaRead(u32 id, u32 *rx, u32 count)
{
	struct spi_ctrl *c = &spi_st.ctrl[id];

	vos_cpu_dcache_sync(rx, count * 4, VOS_DCACHE_INVALIDATE);
	c->dma_rx_buf = rx;
	c->dma_rx_bytes = count * 4;
	return spi_dma_chunks(id, (u8 *)rx, count, SPI_DMA_DIR_RX, "spi_setDmaRead");
}

/* The controller reaches a buffer only through the linear map, never on a stack. */
static bool spi_dma_able(const u32 *buf, u32 count)
{
	if (!buf)
		return true;
	return virt_addr_valid(buf) && virt_addr_valid((const u8 *)buf + (u64)count * 4 - 1) &&
	       !object_is_on_stack(buf);
}

static int spi_pio_data(u32 id, u32 count, u32 *tx, u32 *rx, const char *op)
{
	struct spi_ctrl *c = &spi_st.ctrl[id];
	u32 i, w;

	if (tx && rx && c->bus_width) {
		spi_err("%s: SPI%d: don't support full duplex transfer PIO mode without 1bit transfer mode\r\n",
			op, id);
		return SPI_E_PAR;
	}
	spi_waitClrFlag(id);
	spi_set_fmt(c, c->word_len ? 2 : 4);
	if (tx && rx)
		spi_set(c, SPI_REG_CFG, SPI_CFG_DATA_OUT);
	else
		spi_set_direction(c, tx != NULL);
	if (!tx && !rx)
		spi_wrn("%s: SPI%d: both tx and rx buffer are NULL, send dummy data\r\n", op, id);
	/* The buffers may be misaligned (DMA refused them for it): copy each word. */
	for (i = 0; i < count; i++) {
		w = 0;
		if (tx)
			memcpy(&w, &tx[i], sizeof(w));
		w = spi_xfer_word(id, w);
		if (rx)
			memcpy(&rx[i], &w, sizeof(w));
	}
	spi_give(id);
	return 0;
}

int spi_writeReadData(u32 id, u32 count, u32 *tx, u32 *rx, u32 dma)
{
	static const char op[] = "spi_writeReadData";
	struct spi_ctrl *c;
	bool use_dma = false;
	int ret = spi_check_ctrl(id, op);

	if (ret)
		return ret;
	if (!count) {
		spi_wrn("%s: Input uiWordCount is 0, just return\r\n", op);
		return SPI_E_PAR;
	}
	c = &spi_st.ctrl[id];
	if (dma && !(spi_st.caps[id] & SPI_CAP_DMA)) {
		spi_wrn("%s: spi%d not support DMA mode, switch to PIO\r\n", op, id);
	} else if (dma == 1) {
		if (((uintptr_t)tx | (uintptr_t)rx) & 3)
			spi_err("%s: buffer not word alignment, switch to PIO\r\n", op);
		else if (!spi_dma_able(tx, count) || !spi_dma_able(rx, count))
			spi_err("%s: buffer not DMA-able, switch to PIO\r\n", op);
		else
			use_dma = true;
	}
	/* DMA moves one buffer: both or neither go by programmed I/O. */
	if (use_dma && tx && rx && c->bus_width) {
		spi_err("%s: SPI%d: don't support full duplex transfer DMA mode without 1bit transfer mode\r\n",
			op, id);
		return SPI_E_PAR;
	}
	if (!use_dma || !tx == !rx)
		return spi_pio_data(id, count, tx, rx, op);

	spi_waitClrFlag(id);
	spi_set_fmt(c, c->word_len ? 2 : 4);
	spi_set_direction(c, tx != NULL);
	ret = tx ? spi_setDmaWrite(id, tx, count) : spi_setDmaRead(id, rx, count);
	if (!ret && (u64)count * 4 > SPI_DMA_LEN_MAX)
		ret = SPI_E_LEN;
	return ret;
}
EXPORT_SYMBOL(spi_writeReadData);

/*
 * The interrupt of controller 2. The non-gyro bits are acknowledged first;
 * the engine's bits go to the gyro handling while it runs. A DMA chunk or
 * a word hands the done bit (or, at the end of a request, the idle bit)
 * to the waiting caller. The engine's first interrupt gives back the
 * controller that spi_startGyro() kept; no other interrupt gives it back.
 */
irqreturn_t spi_isr(int irq, void *cookie)
{
	struct spi_ctrl *c = &spi_st.ctrl[SPI_GYRO_CTRL];
	u32 pending, gyro;
	bool engine;

	if (!c->base)
		return IRQ_HANDLED;
	pending = spi_rd(c, SPI_REG_STS) & spi_rd(c, SPI_REG_INTEN);
	if (!pending)
		return IRQ_HANDLED;
	spi_wr(c, SPI_REG_STS, pending & ~SPI_INT_GYRO_MASK);
	gyro = pending & SPI_INT_GYRO_MASK;
	engine = c->state == SPI_STATE_GYRO;
	if (engine)
		spi_isrGyro(gyro);
	if (gyro)
		spi_wr(c, SPI_REG_STS, gyro);

	if (pending & SPI_INT_DMA_DONE) {
		vos_flag_set(spi_st.flag_id, c->dma_left ? SPI_FLG_DONE(SPI_GYRO_CTRL) :
							   SPI_FLG_IDLE(SPI_GYRO_CTRL));
	} else if (pending & SPI_INT_WORD_DONE) {
		spin_lock(&spi_st.lock);
		spi_clr(c, SPI_REG_INTEN, SPI_INT_WORD_DONE);
		spin_unlock(&spi_st.lock);
		vos_flag_set(spi_st.flag_id, SPI_FLG_DONE(SPI_GYRO_CTRL));
	} else if (engine && gyro && spi_gyro_take_token()) {
		spi_give(SPI_GYRO_CTRL);
	}
	return IRQ_HANDLED;
}
