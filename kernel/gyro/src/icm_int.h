/* SPDX-License-Identifier: GPL-2.0 */
/*
 * crv_gyro_icm42607 inside: the driver state its operations (icm42607.c)
 * and its free-run engine (icm_freerun.c) share.
 *
 * The sample rings are written by the SPI interrupt and read by the
 * fetches without a lock: a batch's entries are written before the write
 * count is published with release ordering, and a fetch reads only below
 * the count it loaded with acquire ordering. Counts are free-running 32-bit
 * sample numbers; every comparison between them is a difference, so the
 * wrap at 2^32 is harmless (a multiple of the ring size).
 */
#ifndef CRV_GYRO_ICM_INT_H
#define CRV_GYRO_ICM_INT_H

#include <linux/types.h>

#include "crv_gyro_spi.h"
#include "imu_hub.h"

#define GYRO_SPI_ID		SPI_ID_3
#define GYRO_RING_SIZE		512
#define GYRO_RING_MASK		(GYRO_RING_SIZE - 1)
#define GYRO_UNREAD_MAX		511	/* more unread: the ring is being overwritten */

/* "FLG_ID_GYRO" bits. */
#define GYRO_FLG_BATCH		BIT(2)
#define GYRO_FLG_CLOSED		BIT(4)

/* g_GyroStatus */
#define GYRO_STATUS_CLOSED	0
#define GYRO_STATUS_OPEN	1
#define GYRO_STATUS_RUN		2	/* free run, or a register read in progress */

/* GYRO_CFG_OFFSET order. */
enum { GYRO_OFS_GX, GYRO_OFS_GY, GYRO_OFS_GZ, GYRO_OFS_AX, GYRO_OFS_AY, GYRO_OFS_AZ, GYRO_OFS_N };

extern u32 g_GyroStatus;
extern u32 g_GyroOpMode;
extern GYRO_FREE_RUN_PARAM frParam;
extern u32 gyro_flag_id;
extern GYRO_DATA_CB gyro_data_cb;
extern s32 gyro_offset[GYRO_OFS_N];

/* A 16-bit sample as signed, plus its offset, within the signed 16-bit range. */
s32 gyro_apply_offset(u32 raw, s32 offset);
int gyro_readReg(u32 reg, u32 *val);

/* icm_freerun.c */
void gyro_fr_reset(void);
int gyro_startFreeRun(void);
void gyro_isr(u32 event, u32 value);
int gyro_getFreeRunData(u32 *count, u32 *stamps, s32 *x, s32 *y, s32 *z);
int gyro_getFreeRunGsData(u32 *count, s32 *x, s32 *y, s32 *z);
void gyro_latest_acc(u32 raw[3]);

#endif
