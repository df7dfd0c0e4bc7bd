// SPDX-License-Identifier: GPL-2.0
/*
 * Free run of the ICM-42607: the SPI engine reads the gyroscope (7 bytes
 * from register 0x11) and the accelerometer (7 bytes from 0x0B) once per
 * sample time, and the engine's data-ready event, raised uiTriggerIdx
 * transfers before the end of each frame, moves one batch of n samples
 * into the rings and stamps it with the SoC's microsecond counter.
 *
 * A batch spans the last uiTriggerIdx transfers of one frame and the
 * first n - uiTriggerIdx of the next; each record goes to the entry its
 * OP sequence names (transfer t of the frame, OP 0 gyroscope or OP 1
 * accelerometer), so a short first batch sits at the end of its entries
 * and a missing record leaves a zeroed entry instead of shifting the rest.
 */
#include <linux/kernel.h>
#include <linux/string.h>
#include <asm/barrier.h>

#include "oshim.h"
#include "lldev_comm.h"
#include "icm_int.h"

#define GYRO_OP_WORD_GYRO	0x91	/* read from register 0x11 */
#define GYRO_OP_WORD_ACCEL	0x8B	/* read from register 0x0B */
#define GYRO_OP_BYTES		7	/* command slot, then x, y, z big-endian */
#define GYRO_OPS_PER_SAMPLE	2
#define GYRO_PERIOD_MARGIN_US	1000	/* of a frame period not given to samples */
#define GYRO_OVERRUN_REPORT	299	/* overruns counted before one message */

struct gyro_entry {
	u32 frame;
	u32 op_seq;
	s32 x, y, z;	/* unsigned 16-bit as read */
};

static struct gyro_entry gyro_ring[GYRO_RING_SIZE];
static struct gyro_entry acc_ring[GYRO_RING_SIZE];
static u64 stamp_ring[GYRO_RING_SIZE];

static u32 write_count;		/* samples written; published with release */
static u32 gyro_rd, acc_rd;	/* samples read */
static bool first_batch;	/* the next batch is the first after a start */
static u32 last_frame_id = 0xFFFFFFFF;
static u32 sample_interval;	/* microseconds */
static u32 pull_count;
static u32 overrun_count;
static u64 last_fetch;

void gyro_fr_reset(void)
{
	WRITE_ONCE(write_count, 0);
	gyro_rd = 0;
	acc_rd = 0;
	last_frame_id = 0xFFFFFFFF;
}

int gyro_startFreeRun(void)
{
	SPI_GYRO_INFO info;
	SPI_GYRO_TG *tg = &info.tgEven;
	u32 n = frParam.uiDataNum;
	int ret;

	memset(&info, 0, sizeof(info));
	info.uiSyncMode = frParam.uiFlag ? SPI_GYRO_SYNC_MODE3 : SPI_GYRO_SYNC_MODE1;
	info.uiDma = 0;
	tg->uiOpInterval = 1;
	tg->uiTransferInterval = (frParam.uiPeriod - GYRO_PERIOD_MARGIN_US) / n;
	tg->uiTransferCount = n;
	tg->uiOpCount = GYRO_OPS_PER_SAMPLE;
	tg->uiOpLength[0] = GYRO_OP_BYTES;
	tg->uiOpLength[1] = GYRO_OP_BYTES;
	info.tgOdd = *tg;
	info.uiOp[0][0] = GYRO_OP_WORD_GYRO;
	info.uiOp[1][0] = GYRO_OP_WORD_ACCEL;
	info.pEventCb = gyro_isr;
	sample_interval = tg->uiTransferInterval;

	first_batch = true;
	spi_open(GYRO_SPI_ID);
	spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_GYRO_SYNC_END_OFFSET, frParam.uiTriggerIdx);
	spi_setTransferLen(GYRO_SPI_ID, SPI_TRANSFER_LEN_8BIT);
	ret = spi_startGyro(GYRO_SPI_ID, &info);
	if (ret) {
		pr_warn("ERR:%s() spi_startGyro %d\r\n", "gyro_startFreeRun", ret);
		spi_close(GYRO_SPI_ID);
	}
	return ret;
}

/* Answer bytes b0..b6, lowest first: b1b2, b3b4, b5b6 big-endian. */
static void gyro_decode(const SPI_GYRO_DATA *rec, struct gyro_entry *e)
{
	u8 b[8];
	int i;

	for (i = 0; i < 8; i++)
		b[i] = (rec->uiData[i / 4] >> (8 * (i % 4))) & 0xFF;
	e->frame = rec->uiFrameCnt;
	e->op_seq = rec->uiOpSeq;
	e->x = b[1] << 8 | b[2];
	e->y = b[3] << 8 | b[4];
	e->z = b[5] << 8 | b[6];
}

static void gyro_batch(void)
{
	u32 n = frParam.uiDataNum, trig = frParam.uiTriggerIdx;
	u32 w = write_count, pulls, errors = 0, j, t, p, idx;
	u64 now = hwclock_get_longcounter();
	SPI_GYRO_DATA rec;

	/* A batch owns entries w .. w + n - 1: whatever does not arrive reads as zero. */
	for (p = 0; p < n; p++) {
		idx = (w + p) & GYRO_RING_MASK;
		memset(&gyro_ring[idx], 0, sizeof(gyro_ring[idx]));
		memset(&acc_ring[idx], 0, sizeof(acc_ring[idx]));
		stamp_ring[idx] = now;
	}
	pulls = GYRO_OPS_PER_SAMPLE * (first_batch ? n - trig : n);
	pull_count = pulls;
	for (j = 0; j < pulls; j++) {
		memset(&rec, 0, sizeof(rec));
		if (spi_getGyroData(GYRO_SPI_ID, &rec)) {
			/* Empty: the rest cannot come either. */
			errors += pulls - j;
			break;
		}
		t = rec.uiOpSeq / GYRO_OPS_PER_SAMPLE;
		if (t >= n) {
			errors++;
			continue;
		}
		p = (t + trig) % n;
		idx = (w + p) & GYRO_RING_MASK;
		gyro_decode(&rec, rec.uiOpSeq % GYRO_OPS_PER_SAMPLE ? &acc_ring[idx] : &gyro_ring[idx]);
	}
	if (errors)
		pr_warn("ERR:%s() que %d,err %d\r\n", "gyro_isr", pulls, errors);
	first_batch = false;
	smp_store_release(&write_count, w + n);
}

void gyro_isr(u32 event, u32 value)
{
	static const char op[] = "gyro_isr";
	GYRO_DATA_CB cb;

	switch (event) {
	case SPI_GYRO_EVT_SYNC_END:
		gyro_batch();
		cb = READ_ONCE(gyro_data_cb);
		if (cb)
			cb();
		vos_flag_set(gyro_flag_id, GYRO_FLG_BATCH);
		break;
	case SPI_GYRO_EVT_FIFO_OVERRUN:
		if (++overrun_count > GYRO_OVERRUN_REPORT) {
			pr_warn("ERR:%s() OVERRUN %d !!\r\n", op, overrun_count);
			overrun_count = 0;
		}
		break;
	case SPI_GYRO_EVT_QUEUE_THRESHOLD:
		pr_warn("ERR:%s() QUEUE_THRESHOLD!!\r\n", op);
		break;
	case SPI_GYRO_EVT_QUEUE_OVERRUN:
		pr_warn("ERR:%s() QUEUE_OVERRUN!!\r\n", op);
		break;
	case SPI_GYRO_EVT_SEQ_ERR:
	case SPI_GYRO_EVT_DMA_SWITCH:
	case SPI_GYRO_EVT_FRAME_END:
		break;
	default:
		pr_warn("ERR:%s() %d\r\n", op, event);
		break;
	}
}

static void gyro_zero(s32 *x, s32 *y, s32 *z, u32 n)
{
	if (!x || !y || !z)
		return;
	memset(x, 0, n * sizeof(*x));
	memset(y, 0, n * sizeof(*y));
	memset(z, 0, n * sizeof(*z));
}

static int gyro_check_running(const char *op)
{
	if (g_GyroStatus != GYRO_STATUS_RUN) {
		pr_warn("ERR:%s() gyro_getGyroData, g_GyroStatus=%d!!\r\n", op, g_GyroStatus);
		return SPI_E_SYS;
	}
	if (g_GyroOpMode != GYRO_OP_FREE_RUN) {
		pr_warn("ERR:%s() gyro_getGyroData, not in free run mode %d !!\r\n", op, g_GyroOpMode);
		return SPI_E_SYS;
	}
	return 0;
}

/* The ring is being overwritten: both readers skip to what is written. */
static void gyro_catch_up(u32 w)
{
	gyro_rd = w;
	acc_rd = w;
}

static void gyro_copy(const struct gyro_entry *ring, u32 from, u32 n, const s32 *ofs, s32 *x,
		      s32 *y, s32 *z)
{
	u32 i;

	for (i = 0; i < n; i++) {
		const struct gyro_entry *e = &ring[(from + i) & GYRO_RING_MASK];

		x[i] = gyro_apply_offset(e->x, ofs[0]);
		y[i] = gyro_apply_offset(e->y, ofs[1]);
		z[i] = gyro_apply_offset(e->z, ofs[2]);
	}
}

/* The wait for a batch: half the frame period, in milliseconds rounded up. */
static u32 gyro_wait_ms(u32 period_us)
{
	return DIV_ROUND_UP(period_us / 2, 1000);
}

/*
 * Waits for a batch; the new write count. The bit of a batch an earlier
 * fetch took without waiting is stale: it is cleared first, and a batch
 * that came meanwhile is looked for again before the wait.
 */
static u32 gyro_wait_batch(u32 frame_id, u32 period)
{
	u32 seen = 0, n = frParam.uiDataNum, w;
	int ret;

	vos_flag_clr(gyro_flag_id, GYRO_FLG_BATCH);
	w = smp_load_acquire(&write_count);
	if (w - gyro_rd >= n)
		return w;
	ret = vos_flag_wait_timeout(&seen, gyro_flag_id, GYRO_FLG_BATCH | GYRO_FLG_CLOSED,
				    VOS_FLAG_WAIT_CLR, vos_util_msec_to_tick(gyro_wait_ms(period)));
	w = smp_load_acquire(&write_count);
	if (!seen)
		pr_warn("wai%lld %d %d %d %d\r\n", (long long)frame_id, ret, period / 2, w, gyro_rd);
	return w;
}

int gyro_getFreeRunData(u32 *count, u32 *stamps, s32 *x, s32 *y, s32 *z)
{
	static const char op[] = "gyro_getFreeRunData";
	u32 n = frParam.uiDataNum, period = frParam.uiPeriod, frame_id = 0, w, i;
	u64 now = hwclock_get_longcounter(), frame_time = 0;
	int ret;

	if (now - last_fetch > period)
		pr_warn("WRN:%s() curr=%llu last=%llu\r\n", op, (unsigned long long)now,
			(unsigned long long)last_fetch);
	last_fetch = now;
	if (stamps) {
		memcpy(&frame_time, stamps, sizeof(frame_time));
		frame_id = (u32)frame_time;
	}
	ret = gyro_check_running(op);
	if (ret)
		return ret;

	w = smp_load_acquire(&write_count);
	if (last_frame_id == 0xFFFFFFFF)
		last_frame_id = frame_id;
	else if (frame_id != last_frame_id && w - gyro_rd < n)
		w = gyro_wait_batch(frame_id, period);

	/* Batches older than the frame are dropped. */
	while (w - gyro_rd > n && frame_time > stamp_ring[gyro_rd & GYRO_RING_MASK]) {
		pr_warn("g_ts=%lld, v_ts=%lld, g_n=%d, o_idx=%d\r\n",
			(long long)stamp_ring[gyro_rd & GYRO_RING_MASK], (long long)frame_time,
			w - gyro_rd, gyro_rd);
		gyro_rd += n;
		acc_rd += n;
	}

	if (w - gyro_rd < n) {
		pr_warn("ft%lld,%d,%d\r\n", (long long)frame_id, w, gyro_rd);
		gyro_zero(x, y, z, n);
		*count = 0;
		return SPI_E_STATE;
	}
	if (w - gyro_rd > GYRO_UNREAD_MAX) {
		pr_warn("pt%lld,%d,%d\r\n", (long long)frame_id, w, gyro_rd);
		gyro_zero(x, y, z, n);
		*count = n;
		gyro_catch_up(w);
		return SPI_E_QUEUE;
	}
	if (x && y && z) {
		gyro_copy(gyro_ring, gyro_rd, n, &gyro_offset[GYRO_OFS_GX], x, y, z);
		if (stamps)
			for (i = 0; i < n; i++)
				stamps[i] = (u32)stamp_ring[(gyro_rd + i) & GYRO_RING_MASK] -
					    (n - 1 - i) * sample_interval;
	}
	gyro_rd += n;
	*count = n;
	g_GyroStatus = GYRO_STATUS_RUN;
	return 0;
}

int gyro_getFreeRunGsData(u32 *count, s32 *x, s32 *y, s32 *z)
{
	static const char op[] = "gyro_getFreeRunGsData";
	u32 n = frParam.uiDataNum, w, avail;
	int ret = gyro_check_running(op);

	if (ret)
		return ret;
	w = smp_load_acquire(&write_count);
	avail = w - acc_rd;
	if (avail < n) {
		pr_warn("ERR:%s() ft %d %d\r\n", op, acc_rd, w);
		gyro_zero(x, y, z, n);
		*count = 0;
		return SPI_E_STATE;
	}
	if (avail != n && w - gyro_rd > GYRO_UNREAD_MAX) {
		pr_warn("ERR:%s() pt %d %d\r\n", op, acc_rd, w);
		gyro_zero(x, y, z, n);
		*count = n;
		gyro_catch_up(w);
		return SPI_E_QUEUE;
	}
	if (x && y && z)
		gyro_copy(acc_ring, acc_rd, n, &gyro_offset[GYRO_OFS_AX], x, y, z);
	acc_rd += n;
	*count = n;
	return 0;
}

void gyro_latest_acc(u32 raw[3])
{
	u32 w = smp_load_acquire(&write_count);
	const struct gyro_entry *e = &acc_ring[w ? (w - 1) & GYRO_RING_MASK : 0];

	raw[0] = e->x;
	raw[1] = e->y;
	raw[2] = e->z;
}
