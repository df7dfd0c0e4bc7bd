/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The gyro aggregation module's sensor interface. A sensor driver hands
 * it one operations object per sensor id; the module opens the sensor,
 * sets the free-run parameters, the data-ready callback and the free-run
 * mode, and then fetches, once per video frame, a batch of timestamped
 * gyroscope samples (get_data) and the matching accelerometer samples
 * (get_gs_data).
 */
#ifndef IMU_HUB_H
#define IMU_HUB_H

#include <linux/types.h>

/* set_cfg() types; the value is always a pointer. */
#define GYRO_CFG_OP_MODE	0	/* u32: GYRO_OP_* */
#define GYRO_CFG_FREE_RUN_PARAM	1	/* GYRO_FREE_RUN_PARAM */
#define GYRO_CFG_DATA_CB	2	/* the pointer is the GYRO_DATA_CB itself */
#define GYRO_CFG_SPI_TG_EXT	3	/* u32: the SPI engine's timing extension */
#define GYRO_CFG_OFFSET		4	/* s32[6]: gyro x, y, z, accelerometer x, y, z */

/* Operating modes. */
#define GYRO_OP_SINGLE		0	/* each fetch reads the sensor */
#define GYRO_OP_FREE_RUN	1	/* the SPI engine samples, fetches read the rings */

#define GYRO_FREE_RUN_DATA_MAX	512	/* samples per frame */

typedef struct {
	u32 uiPeriod;		/* frame period, microseconds; 0: not set */
	u32 uiDataNum;		/* samples per frame, 1 to 512 */
	u32 uiTriggerIdx;	/* data ready this many samples before frame end */
	u32 uiFlag;		/* nonzero: frame-sync mode 3, no per-sample stamps */
} GYRO_FREE_RUN_PARAM;

/* Called after each free-run batch, in interrupt context. */
typedef void (*GYRO_DATA_CB)(void);

/*
 * get_data(): count samples; stamps[0..1] carry the frame time (64 bits)
 * in and the per-sample stamps (32-bit microseconds) out.
 */
typedef struct {
	u64 reserved;		/* zero */
	int (*open)(void);
	int (*close)(void);
	int (*set_cfg)(u32 type, void *value);
	int (*get_cfg)(void);
	int (*get_data)(u32 *count, u32 *stamps, s32 *x, s32 *y, s32 *z);
	int (*get_gs_data)(s32 *x, s32 *y, s32 *z);
} GYRO_OBJ;

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps obj for sensor id (NULL withdraws it). */
int crv_imu_hub_set_obj(u32 id, GYRO_OBJ *obj);

/*
 * Stand-in only: the aggregation module's side of the object, for host
 * tests and VM test modules. imu_hub_start() opens sensor 0 and puts it
 * into free run; imu_hub_fetch() takes one frame's batch as the module
 * does (the frame time in the stamp array); imu_hub_stop() leaves free
 * run and closes the sensor.
 */
struct imu_hub_batch {
	int ret;		/* get_data() */
	int gs_ret;		/* get_gs_data() */
	u32 count;
	u32 stamps[GYRO_FREE_RUN_DATA_MAX];
	s32 x[GYRO_FREE_RUN_DATA_MAX], y[GYRO_FREE_RUN_DATA_MAX], z[GYRO_FREE_RUN_DATA_MAX];
	s32 ax[GYRO_FREE_RUN_DATA_MAX], ay[GYRO_FREE_RUN_DATA_MAX], az[GYRO_FREE_RUN_DATA_MAX];
};

GYRO_OBJ *imu_hub_obj(u32 id);
int imu_hub_start(const GYRO_FREE_RUN_PARAM *param);
int imu_hub_fetch(u64 frame_time, struct imu_hub_batch *batch);
int imu_hub_stop(void);
u32 imu_hub_data_ready_count(void);	/* data-ready callbacks so far */

#ifdef __cplusplus
}
#endif

#endif
