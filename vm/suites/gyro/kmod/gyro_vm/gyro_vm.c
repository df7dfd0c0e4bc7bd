// SPDX-License-Identifier: GPL-2.0
/*
 * Test module of the VM suite "gyro": plays the gyro aggregation module's
 * side on a real kernel that has no gyro controller (nothing probes by
 * compatible string there, and a modelled register window cannot be
 * backed by RAM). It refuses to load unless the sensor driver registered
 * its object. Writing 1 to "open" drives the object as the aggregation
 * module would and logs each result; writing 1 to "probe" adds and removes
 * a platform device named as the SPI driver, whose probe runs and refuses
 * it for want of a device-tree match.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/platform_device.h>
#include <linux/err.h>

#include "imu_hub.h"
#include "imu_hub_drive.h"

static int open_set(const char *val, const struct kernel_param *kp)
{
	GYRO_OBJ *obj = imu_hub_obj(0);
	GYRO_FREE_RUN_PARAM p = { 33333, 90, 10, 0 };
	u32 mode = GYRO_OP_FREE_RUN, type = 9;
	int open, cfg, bad, nul, run;

	if (!obj)
		return -ENODEV;
	open = obj->open();
	cfg = obj->get_cfg();
	bad = obj->set_cfg(type, &mode);
	nul = obj->set_cfg(GYRO_CFG_OP_MODE, NULL);
	obj->set_cfg(GYRO_CFG_FREE_RUN_PARAM, &p);
	run = obj->set_cfg(GYRO_CFG_OP_MODE, &mode);
	obj->close();
	pr_info("gyro_vm: open %d get_cfg %d set_cfg %d null %d mode %d\n", open, cfg, bad, nul,
		run);
	return 0;
}

static const struct kernel_param_ops open_ops = { .set = open_set };
module_param_cb(open, &open_ops, NULL, 0200);

static int probe_set(const char *val, const struct kernel_param *kp)
{
	struct platform_device *pdev;

	pdev = platform_device_register_simple("crv_gyro", -1, NULL, 0);
	if (IS_ERR(pdev))
		return PTR_ERR(pdev);
	pr_info("gyro_vm: device %s bound %d\n", pdev->name, pdev->dev.driver != NULL);
	platform_device_unregister(pdev);
	return 0;
}

static const struct kernel_param_ops probe_ops = { .set = probe_set };
module_param_cb(probe, &probe_ops, NULL, 0200);

static int __init gyro_vm_init(void)
{
	return imu_hub_obj(0) ? 0 : -ENODEV;
}

static void __exit gyro_vm_exit(void)
{
}

module_init(gyro_vm_init);
module_exit(gyro_vm_exit);

MODULE_DESCRIPTION("gyro drivers VM test");
MODULE_LICENSE("GPL");
