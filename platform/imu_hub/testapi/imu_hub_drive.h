/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Test controls of the gyro aggregation stand-in: its side of the sensor
 * object, for host tests and VM test modules. imu_hub_start() opens sensor
 * 0 and puts it into free run; imu_hub_fetch() takes one frame's batch as
 * the aggregation module does (the frame time in the stamp array);
 * imu_hub_stop() leaves free run and closes the sensor.
 */
#ifndef IMU_HUB_DRIVE_H
#define IMU_HUB_DRIVE_H

#include "imu_hub.h"

#ifdef __cplusplus
extern "C" {
#endif

struct imu_hub_batch {
	int ret;		/* get_data() */
	int gs_ret;		/* get_gs_data() */
	__u32 count;
	__u32 stamps[GYRO_FREE_RUN_DATA_MAX];
	__s32 x[GYRO_FREE_RUN_DATA_MAX], y[GYRO_FREE_RUN_DATA_MAX], z[GYRO_FREE_RUN_DATA_MAX];
	__s32 ax[GYRO_FREE_RUN_DATA_MAX], ay[GYRO_FREE_RUN_DATA_MAX], az[GYRO_FREE_RUN_DATA_MAX];
};

GYRO_OBJ *imu_hub_obj(__u32 id);
int imu_hub_start(const GYRO_FREE_RUN_PARAM *param);
int imu_hub_fetch(__u64 frame_time, struct imu_hub_batch *batch);
int imu_hub_stop(void);
__u32 imu_hub_data_ready_count(void);	/* data-ready callbacks so far */

#ifdef __cplusplus
}
#endif

#endif
