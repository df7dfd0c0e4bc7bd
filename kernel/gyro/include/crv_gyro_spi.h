/* SPDX-License-Identifier: GPL-2.0 */
/*
 * crv_gyro_spi: the SoC's SPI controllers as bus masters for the gyro
 * sensor, and the gyro auto-transfer engine of controller 2.
 *
 * Controllers are numbered 0 to 4; only controller 2 is wired to the gyro
 * (it alone has a register window, a semaphore held from spi_open() to
 * spi_close(), the interrupt and the engine). Every call takes the
 * controller id first and returns 0 or one of the negative codes below.
 *
 * The engine runs, for every video frame, a set of transfers of up to four
 * SPI operations (OPs) each. Its answers are queued by the interrupt as
 * SPI_GYRO_DATA records (programmed I/O) and popped with spi_getGyroData(),
 * or written by DMA into two caller buffers. The client hears of progress
 * through the event callback of SPI_GYRO_INFO, called from the interrupt
 * (and never under the driver's queue lock, so it may pop). The callback
 * must not sleep and must not call spi_stopGyro(), which waits for a
 * running interrupt handler before it returns: after it, no callback of
 * a programmed-I/O engine runs any more.
 */
#ifndef CRV_GYRO_SPI_H
#define CRV_GYRO_SPI_H

#include <linux/types.h>

/* Kernel-uapi types, so that host tests in C++ can include this header too. */

/* Controller ids. */
#define SPI_ID_1	0
#define SPI_ID_2	1
#define SPI_ID_3	2	/* the gyro's controller */
#define SPI_ID_4	3
#define SPI_ID_5	4
#define SPI_ID_COUNT	5

/* Result codes, shared with the sensor driver. */
#define SPI_E_OK	0
#define SPI_E_SYS	(-5)	/* not ready, not set up, or the hardware failed */
#define SPI_E_NOSPT	(-17)	/* not supported or invalid setting */
#define SPI_E_LEN	(-24)	/* length too large */
#define SPI_E_PAR	(-33)	/* bad parameter */
#define SPI_E_ID	(-35)	/* bad controller id */
#define SPI_E_NULL	(-65)	/* null output pointer */
#define SPI_E_STATE	(-69)	/* wrong state */
#define SPI_E_QUEUE	(-73)	/* queue full or empty */

/* Configuration ids of spi_setConfig(); stored for the next spi_open() unless noted. */
#define SPI_CONFIG_ID_BUSMODE			0	/* SPI mode 0-3 */
#define SPI_CONFIG_ID_FREQ			1	/* Hz, at most 48 MHz */
#define SPI_CONFIG_ID_XFER_BIT0			2
#define SPI_CONFIG_ID_CFG_B13_OFF		3
#define SPI_CONFIG_ID_CS_ACT_LEVEL		4	/* 0 active low, else active high */
#define SPI_CONFIG_ID_CS_DLY			5	/* microseconds (cycles with id 24) */
#define SPI_CONFIG_ID_PKT_DLY			6	/* microseconds (cycles with id 24) */
#define SPI_CONFIG_ID_RDY_LEVEL			7	/* RDY-pin level of the gyro's RDY sync */
#define SPI_CONFIG_ID_CFG_B16			8
#define SPI_CONFIG_ID_AUTOPINMUX		9	/* refused */
#define SPI_CONFIG_ID_GYRO_TG_EXT		10	/* 4-bit engine timing extension */
#define SPI_CONFIG_ID_LATCH_DELAY		11	/* at once: 0-2 */
#define SPI_CONFIG_ID_LATCH_EDGE		12	/* at once: 0 rising, 1 falling */
#define SPI_CONFIG_ID_GYRO_SYNC_END_OFFSET	18	/* data ready this many transfers before frame end */
#define SPI_CONFIG_ID_GYRO_DMA_BUF0		19	/* even set's DMA buffer: spi_setConfig64() */
#define SPI_CONFIG_ID_GYRO_DMA_BUF1		20	/* odd set's DMA buffer: spi_setConfig64() */
#define SPI_CONFIG_ID_SINGLE_FMT		21	/* transfer-format kind of single words */
#define SPI_CONFIG_ID_XFER_BIT0_NOW		22	/* at once */
#define SPI_CONFIG_ID_DMA_ABORT_TEST		23	/* every DMA start is stopped at once */
#define SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES	24	/* 1: delays and timings in clock cycles */
#define SPI_CONFIG_ID_GYRO_INT_MASK0		25	/* transfer-done interrupt masks, cycle mode */
#define SPI_CONFIG_ID_GYRO_INT_MASK1		26
#define SPI_CONFIG_ID_GYRO_INT_MASK2		27

/* spi_setTransferLen() */
#define SPI_TRANSFER_LEN_8BIT	0
#define SPI_TRANSFER_LEN_16BIT	1

/* Engine limits. */
#define SPI_GYRO_OP_MAX		4	/* OPs per transfer */
#define SPI_GYRO_OP_LEN_MAX	8	/* bytes per OP */
#define SPI_GYRO_PIO_XFER_MAX	96	/* transfers per frame, programmed I/O */
#define SPI_GYRO_DMA_XFER_MAX	256	/* transfers per frame, DMA */
#define SPI_GYRO_QUEUE_DEPTH	3072	/* records the queue holds */
#define SPI_GYRO_QUEUE_THRESHOLD 2048	/* more queued than this raises the threshold event */

/* Sync modes of SPI_GYRO_INFO; any other value selects the RDY pin. */
#define SPI_GYRO_SYNC_MODE1	1
#define SPI_GYRO_SYNC_MODE2	2
#define SPI_GYRO_SYNC_MODE3	3

/* Events, the callback's first argument. */
#define SPI_GYRO_EVT_SYNC_END		0x001	/* the frame's records are available */
#define SPI_GYRO_EVT_FIFO_OVERRUN	0x002
#define SPI_GYRO_EVT_SEQ_ERR		0x004
#define SPI_GYRO_EVT_TRS_TIMEOUT	0x008
#define SPI_GYRO_EVT_DMA_SWITCH		0x010	/* a staged timing took effect */
#define SPI_GYRO_EVT_FRAME_END		0x020	/* value: the new frame counter */
#define SPI_GYRO_EVT_STOPPED		0x040
#define SPI_GYRO_EVT_QUEUE_THRESHOLD	0x100	/* more than 2048 records queued */
#define SPI_GYRO_EVT_QUEUE_OVERRUN	0x200	/* the queue is full */

typedef void (*SPI_GYRO_EVENT_CB)(__u32 event, __u32 value);

/* One timing set; times in microseconds, or clock cycles in cycle mode. */
typedef struct {
	__u32 uiOpInterval;		/* from one OP to the next */
	__u32 uiTransferInterval;		/* from one transfer to the next */
	__u32 uiTransferCount;		/* transfers per frame */
	__u32 uiOpCount;			/* OPs per transfer, 1 to 4 */
	__u32 uiOpLength[SPI_GYRO_OP_MAX];	/* bytes of each OP in use, 1 to 8 */
	__u32 uiTransferOffsetDelay;
} SPI_GYRO_TG;

/* The start record of spi_startGyro() and spi_changeGyro(). */
typedef struct {
	__u32 uiSyncMode;
	__u32 uiDma;			/* 0 programmed I/O, 1 DMA */
	SPI_GYRO_TG tgEven;		/* timing of even frames */
	SPI_GYRO_TG tgOdd;		/* timing of odd frames */
	__u32 uiOp[SPI_GYRO_OP_MAX][2];	/* command bytes per OP, first byte lowest */
	SPI_GYRO_EVENT_CB pEventCb;
} SPI_GYRO_INFO;

/* One answer: up to 8 bytes of one OP, first byte in the low byte of uiData[0]. */
typedef struct {
	__u32 uiFrameCnt;
	__u32 uiOpSeq;	/* records queued before it in its frame (DMA: index in the buffer) */
	__u32 uiData[2];
} SPI_GYRO_DATA;

#ifdef __cplusplus
extern "C" {
#endif

int spi_open(__u32 id);
int spi_close(__u32 id);
int spi_setConfig(__u32 id, __u32 config_id, __u32 value);
int spi_setConfig64(__u32 id, __u32 config_id, __u64 value);
int spi_setTransferLen(__u32 id, __u32 length);
int spi_setBusWidth(__u32 id, __u32 width);
void spi_setCSActive(__u32 id, __u32 active);
int spi_writeSingle(__u32 id, __u32 word);
int spi_writeReadSingle(__u32 id, __u32 word, __u32 *out);
int spi_readSingle(__u32 id, __u32 *out);
int spi_writeReadData(__u32 id, __u32 count, __u32 *tx, __u32 *rx, __u32 dma);

int spi_startGyro(__u32 id, const SPI_GYRO_INFO *info);
int spi_changeGyro(__u32 id, const SPI_GYRO_INFO *info, __u32 sync_end_offset);
int spi_stopGyro(__u32 id);
int spi_getGyroData(__u32 id, SPI_GYRO_DATA *out);
__u32 spi_getGyroQueueCount(__u32 id);
int spi_readGyroCounter(__u32 id, __u32 *transfers, __u32 *ops);
__u32 spi_getGyroStatus(__u32 id);
void spi_clrGyroStatus(__u32 id, __u32 bits);
int spi_getGyroFifoCnt(__u32 id, unsigned long *count);
int spi_readGyroFifo(__u32 id, unsigned long count, unsigned long *buffer);

#ifdef __cplusplus
}
#endif

#endif
