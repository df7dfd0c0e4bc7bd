// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in of the gyro aggregation module, as wide as a sensor driver
 * meets it: it keeps the operations object of each sensor id and drives
 * sensor 0 the way the module does per frame (open, free-run parameters,
 * data-ready callback, free-run mode; then per frame the gyroscope batch
 * with the frame time in the stamp array, and the accelerometer batch).
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/slab.h>
#include <linux/atomic.h>
#include <linux/export.h>

#include "imu_hub.h"
#include "imu_hub_drive.h"

#define IMU_HUB_SENSORS	4

static DEFINE_SPINLOCK(obj_lock);
static GYRO_OBJ *objs[IMU_HUB_SENSORS];
static atomic_t data_ready = ATOMIC_INIT(0);

int crv_imu_hub_set_obj(u32 id, GYRO_OBJ *obj)
{
	if (id >= IMU_HUB_SENSORS)
		return -EINVAL;
	spin_lock(&obj_lock);
	objs[id] = obj;
	spin_unlock(&obj_lock);
	return 0;
}
EXPORT_SYMBOL(crv_imu_hub_set_obj);

GYRO_OBJ *imu_hub_obj(u32 id)
{
	GYRO_OBJ *obj;

	if (id >= IMU_HUB_SENSORS)
		return NULL;
	spin_lock(&obj_lock);
	obj = objs[id];
	spin_unlock(&obj_lock);
	return obj;
}
EXPORT_SYMBOL(imu_hub_obj);

/* Called by the sensor driver from its batch interrupt. */
static void imu_hub_data_ready(void)
{
	atomic_inc(&data_ready);
}

u32 imu_hub_data_ready_count(void)
{
	return atomic_read(&data_ready);
}
EXPORT_SYMBOL(imu_hub_data_ready_count);

int imu_hub_start(const GYRO_FREE_RUN_PARAM *param)
{
	GYRO_OBJ *obj = imu_hub_obj(0);
	GYRO_FREE_RUN_PARAM p;
	u32 mode = GYRO_OP_FREE_RUN;
	int ret;

	if (!obj || !param)
		return -ENODEV;
	p = *param;
	ret = obj->open();
	if (!ret)
		ret = obj->set_cfg(GYRO_CFG_FREE_RUN_PARAM, &p);
	if (!ret)
		ret = obj->set_cfg(GYRO_CFG_DATA_CB, (void *)imu_hub_data_ready);
	if (!ret)
		ret = obj->set_cfg(GYRO_CFG_OP_MODE, &mode);
	return ret;
}
EXPORT_SYMBOL(imu_hub_start);

int imu_hub_fetch(u64 frame_time, struct imu_hub_batch *b)
{
	GYRO_OBJ *obj = imu_hub_obj(0);

	if (!obj || !b)
		return -ENODEV;
	memset(b, 0, sizeof(*b));
	memcpy(b->stamps, &frame_time, sizeof(frame_time));
	b->ret = obj->get_data(&b->count, b->stamps, b->x, b->y, b->z);
	b->gs_ret = obj->get_gs_data(b->ax, b->ay, b->az);
	return b->ret;
}
EXPORT_SYMBOL(imu_hub_fetch);

int imu_hub_stop(void)
{
	GYRO_OBJ *obj = imu_hub_obj(0);
	u32 mode = GYRO_OP_SINGLE;
	int ret;

	if (!obj)
		return -ENODEV;
	ret = obj->set_cfg(GYRO_CFG_OP_MODE, &mode);
	obj->close();
	return ret;
}
EXPORT_SYMBOL(imu_hub_stop);

static int __init imu_hub_init(void)
{
	atomic_set(&data_ready, 0);
	return 0;
}

static void __exit imu_hub_exit(void)
{
	int i;

	for (i = 0; i < IMU_HUB_SENSORS; i++)
		if (objs[i])
			pr_warn("WRN:imu_hub_exit() sensor %d still registered\n", i);
}

module_init(imu_hub_init);
module_exit(imu_hub_exit);

MODULE_DESCRIPTION("gyro aggregation (stand-in)");
MODULE_LICENSE("GPL");
