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

/* Kernel-uapi types, so that host tests in C++ can include this header too. */

/* set_cfg() types; the value is always a pointer. */
#define GYRO_CFG_OP_MODE	0	/* __u32: GYRO_OP_* */
#define GYRO_CFG_FREE_RUN_PARAM	1	/* GYRO_FREE_RUN_PARAM */
#define GYRO_CFG_DATA_CB	2	/* the pointer is the GYRO_DATA_CB itself */
#define GYRO_CFG_SPI_TG_EXT	3	/* __u32: the SPI engine's timing extension */
#define GYRO_CFG_OFFSET		4	/* __s32[6]: gyro x, y, z, accelerometer x, y, z */

/* Operating modes. */
#define GYRO_OP_SINGLE		0	/* each fetch reads the sensor */
#define GYRO_OP_FREE_RUN	1	/* the SPI engine samples, fetches read the rings */

#define GYRO_FREE_RUN_DATA_MAX	512	/* samples per frame */

typedef struct {
	__u32 uiPeriod;		/* frame period, microseconds; 0: not set */
	__u32 uiDataNum;		/* samples per frame, 1 to 512 */
	__u32 uiTriggerIdx;	/* data ready this many samples before frame end */
	__u32 uiFlag;		/* nonzero: frame-sync mode 3, no per-sample stamps */
} GYRO_FREE_RUN_PARAM;

/* Called after each free-run batch, in interrupt context. */
typedef void (*GYRO_DATA_CB)(void);

/*
 * get_data(): count samples; stamps[0..1] carry the frame time (64 bits)
 * in and the per-sample stamps (32-bit microseconds) out.
 */
typedef struct {
	__u64 reserved;		/* zero */
	int (*open)(void);
	int (*close)(void);
	int (*set_cfg)(__u32 type, void *value);
	int (*get_cfg)(void);
	int (*get_data)(__u32 *count, __u32 *stamps, __s32 *x, __s32 *y, __s32 *z);
	int (*get_gs_data)(__s32 *x, __s32 *y, __s32 *z);
} GYRO_OBJ;

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps obj for sensor id (NULL withdraws it). */
int crv_imu_hub_set_obj(__u32 id, GYRO_OBJ *obj);

#ifdef __cplusplus
}
#endif

#endif
