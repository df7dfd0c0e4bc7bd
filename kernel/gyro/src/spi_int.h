/* SPDX-License-Identifier: GPL-2.0 */
/*
 * crv_gyro_spi inside: the controller registers, the state the controller
 * calls (spi_ctrl.c), the gyro engine (spi_gyro.c) and the platform driver
 * (spi_drv.c) share, and the message levels.
 *
 * Locking: a controller's idle bit in the event-flag group is its
 * ownership token (set means free); a transfer takes it with a clearing
 * wait and gives it back by setting it. The done bit carries the end of
 * one word or one DMA chunk from the interrupt to the waiting caller. The
 * spinlock (interrupts saved in process context, a plain acquisition in
 * the interrupt) guards the gyro queue, the DMA availability counts, the
 * staging of timing sets and the read-modify-writes of the interrupt
 * enable register. No event callback runs under it.
 */
#ifndef CRV_GYRO_SPI_INT_H
#define CRV_GYRO_SPI_INT_H

#include <linux/types.h>
#include <linux/io.h>
#include <linux/bits.h>
#include <linux/interrupt.h>

#include "oshim.h"
#include "crv_gyro_spi.h"

/* Registers of a controller window, 32 bits each. */
#define SPI_REG_CTRL		0x00
#define  SPI_CTRL_EN		BIT(0)
#define  SPI_CTRL_CS_LEVEL	BIT(1)	/* chip-select output level */
#define  SPI_CTRL_DMA_START	BIT(2)
#define  SPI_CTRL_DMA_STOP	BIT(3)
#define  SPI_CTRL_GYRO_START	BIT(6)
#define  SPI_CTRL_GYRO_STOP	BIT(7)	/* stop request */
#define  SPI_CTRL_GYRO_TAKE(k)	BIT(8 + (k))	/* take set k's staged timing */
#define  SPI_CTRL_GYRO_RUNNING	BIT(18)	/* read only */
#define SPI_REG_CFG		0x04
#define  SPI_CFG_CS_ACT_HIGH	BIT(0)
#define  SPI_CFG_MODE_SHIFT	2	/* bits 2-3 */
#define  SPI_CFG_WIDTH_MASK	(3 << 8)
#define  SPI_CFG_WIDTH_SHIFT	8
#define  SPI_CFG_DATA_OUT	BIT(12)	/* multi-line: the data lines drive (write) */
#define  SPI_CFG_B13		BIT(13)
#define  SPI_CFG_B16		BIT(16)
#define  SPI_CFG_RDY_LEVEL	BIT(20)
#define SPI_REG_XFER		0x08
#define  SPI_XFER_BIT0		BIT(0)
#define  SPI_XFER_16BIT		BIT(2)
#define  SPI_XFER_FMT_MASK	(3 << 4)
#define  SPI_XFER_FMT_SHIFT	4
#define  SPI_XFER_GAP_B6	BIT(6)	/* DMA packet-gap mode, with bit 18 */
#define  SPI_XFER_GYRO_DMA	BIT(7)
#define  SPI_XFER_GYRO_OFS	BIT(8)	/* transfer offset delay in use */
#define  SPI_XFER_SYNC_MASK	(3 << 12)
#define  SPI_XFER_SYNC_SHIFT	12
#define  SPI_XFER_GYRO_RDY	BIT(16)
#define  SPI_XFER_GAP_B18	BIT(18)
#define SPI_REG_DLY		0x0C
#define  SPI_DLY_CS_MAX		0xFF	/* bits 0-7, chip-select delay in cycles */
#define  SPI_DLY_PKT_SHIFT	16
#define  SPI_DLY_PKT_MAX	0x1FFF	/* bits 16-28, packet delay in cycles */
#define SPI_REG_SAMPLE		0x14
#define  SPI_SAMPLE_LATCH_SHIFT	16	/* bits 16-17 */
#define  SPI_SAMPLE_LATCH_MASK	(3 << 16)
#define  SPI_SAMPLE_EDGE	BIT(20)
#define SPI_REG_STS		0x18	/* write 1 to clear */
#define SPI_REG_INTEN		0x1C
#define  SPI_INT_TX_READY	BIT(0)
#define  SPI_INT_WORD_DONE	BIT(1)
#define  SPI_INT_DMA_ABORT	BIT(2)
#define  SPI_INT_DMA_DONE	BIT(3)
#define  SPI_INT_OPEN_MASK	0x18
#define  SPI_INT_GYRO_MASK	0xFFE0
#define SPI_REG_RX		0x20
#define SPI_REG_TX		0x24
#define SPI_REG_DMA_DIR		0x30
#define  SPI_DMA_DIR_TX		1	/* memory to controller */
#define  SPI_DMA_DIR_RX		0
#define SPI_REG_DMA_LEN		0x34	/* bits 0-23, bytes */
#define  SPI_DMA_LEN_MAX	0xFFFFFF
#define SPI_REG_DMA_ADDR	0x38	/* physical address, low word */
#define SPI_REG_DMA_ADDR_HI	0x3C	/* its bits 32-35 */

/* Gyro engine registers of controller 2. */
#define GYRO_REG_FIFO_CNT	0x4C	/* bits 0-7 */
#define GYRO_REG_COUNTER	0x58	/* bits 0-7 transfers, 16-17 OPs */
#define GYRO_REG_FIFO		0x5C
#define GYRO_REG_OP(k, w)	(0x60 + 0x10 * (k) + 4 * (w))
#define GYRO_REG_DMA_HI		4	/* a DMA-address register's high word follows it */
#define  GYRO_ITV_MAX		0x1FFFFF	/* intervals and offset delays: 21 bits */
#define  GYRO_FMT_OPC_SHIFT	8
#define  GYRO_FMT_EXT_SHIFT	12
#define  GYRO_FMT_LEN_SHIFT(k)	(16 + 4 * (k))
#define  GYRO_CNT_TOTAL_SHIFT	16
#define  GYRO_CNT_TOTAL_MASK	0x7FF

/* Engine interrupt bits of SPI_REG_STS and SPI_REG_INTEN. */
#define GYRO_INT_XFER_DONE	0x0020	/* enabled, not acted on */
#define GYRO_INT_FIFO_OVERRUN	0x0040
#define GYRO_INT_FRAME_END	0x0080
#define GYRO_INT_SEQ_ERR	0x0100
#define GYRO_INT_TRS_TIMEOUT	0x0200
#define GYRO_INT_STOP_PIO	0x0800
#define GYRO_INT_STOP_DMA	0x1000
#define GYRO_INT_BUF_DONE(k)	(0x2000 << (k))
#define GYRO_INTEN_PIO		0x8FE0
#define GYRO_INTEN_DMA		0xF740

/* The three transfer-done status words and their enables (bit i: transfer i). */
#define GYRO_XFER_WORDS		3
extern const u32 gyro_sts_reg[GYRO_XFER_WORDS];
extern const u32 gyro_inten_reg[GYRO_XFER_WORDS];

#define SPI_GYRO_CTRL		SPI_ID_3
#define SPI_GYRO_IRQ_NAME	"GYRO_INT"
#define SPI_MAX_FREQ		48000000

/* Capability word bits. */
#define SPI_CAP_DMA		BIT(0)
#define SPI_CAP_GYRO		BIT(1)
#define SPI_CAP_MULTI_LINE	(3 << 8)

/* Event-flag bits of controller id. */
#define SPI_FLG_IDLE(id)	(0x1u << (id))
#define SPI_FLG_DONE(id)	(0x400u << (id))

/* Controller transfer states. */
#define SPI_STATE_IDLE		0
#define SPI_STATE_WORD		1
#define SPI_STATE_DMA		2
#define SPI_STATE_GYRO		5

/* Configuration kept per controller until changed. */
struct spi_cfg {
	u32 cs_active_low;
	u32 freq;		/* requested clock, Hz */
	u32 mode;
	u32 xfer_bit0;
	u32 b13_off;		/* configuration id 3 */
	u32 cs_delay;
	u32 pkt_delay;
	u32 b16;		/* configuration id 8 */
	u32 single_fmt;		/* configuration id 21 */
};

struct spi_ctrl {
	void __iomem *base;	/* NULL: no register window, the controller is refused */
	u32 sem_id;		/* 0: no semaphore */
	struct spi_cfg cfg;
	u32 opened;
	u32 opened_by_open;
	struct task_struct *owner;	/* the task whose spi_open() opened it */
	u32 state;
	u32 word_len;		/* SPI_TRANSFER_LEN_* */
	u32 bus_width;		/* 0, 1 or 2 */
	void *dma_rx_buf;	/* outstanding DMA receive */
	u32 dma_rx_bytes;
	u32 dma_left;		/* bytes of the current DMA request not yet started */
};

/* Module-wide configuration items. */
struct spi_gcfg {
	u32 rdy_level;
	u32 tg_ext;
	u32 sync_end_offset;
	u32 dma_abort_test;
	u32 timing_in_cycles;
	u32 int_mask[GYRO_XFER_WORDS];
};

struct spi_state {
	const u32 *caps;	/* NULL until the platform initialisation ran */
	struct spi_ctrl ctrl[SPI_ID_COUNT];
	struct spi_gcfg gcfg;
	u32 flag_id;
	vk_spinlock_t lock;
	struct clk *clk;
	int irq;
};

extern struct spi_state spi_st;
extern int gyro_spi_debug_level;

/* Messages print when the level is above their threshold. */
#define spi_msg(lvl, fmt, ...)						\
	do {								\
		if (gyro_spi_debug_level > (lvl))			\
			pr_warn(fmt, ##__VA_ARGS__);			\
	} while (0)
#define spi_err(fmt, ...)	spi_msg(0, fmt, ##__VA_ARGS__)
#define spi_wrn(fmt, ...)	spi_msg(1, fmt, ##__VA_ARGS__)
#define spi_ind(fmt, ...)	spi_msg(4, fmt, ##__VA_ARGS__)
#define spi_dbg(fmt, ...)	spi_msg(5, fmt, ##__VA_ARGS__)

/* Register access: writel()/readl() carry the device-ordering barriers. */
static inline u32 spi_rd(const struct spi_ctrl *c, u32 off)
{
	return readl(c->base + off);
}

static inline void spi_wr(struct spi_ctrl *c, u32 off, u32 val)
{
	writel(val, c->base + off);
}

static inline void spi_upd(struct spi_ctrl *c, u32 off, u32 mask, u32 val)
{
	spi_wr(c, off, (spi_rd(c, off) & ~mask) | (val & mask));
}

static inline void spi_set(struct spi_ctrl *c, u32 off, u32 bits)
{
	spi_upd(c, off, bits, bits);
}

static inline void spi_clr(struct spi_ctrl *c, u32 off, u32 bits)
{
	spi_upd(c, off, bits, 0);
}

/* The clock's rate in Hz, 0 taken as 1. */
u32 spi_clk_rate(void);

/* The checks every operation starts with: 0 or the code to return. */
int spi_check_id(u32 id, const char *op);
int spi_check_ctrl(u32 id, const char *op);	/* also needs the register window */

int spi_waitClrFlag(u32 id);
int spi_waitFlag(u32 id);
void spi_give(u32 id);

/* Gyro engine (spi_gyro.c). */
void spi_gyro_reset(void);		/* platform initialisation */
void spi_gyro_queue_empty(void);	/* spi_open() of the gyro controller */
void spi_isrGyro(u32 bits);		/* the interrupt's engine bits, state 5 */
bool spi_gyro_take_token(void);		/* the token spi_startGyro() kept, once */
void spi_gyro_set_dma_buf(u32 set, u64 addr);	/* configuration ids 19 and 20 */

irqreturn_t spi_isr(int irq, void *cookie);
void spi_ctrl_reset(void);

#endif
