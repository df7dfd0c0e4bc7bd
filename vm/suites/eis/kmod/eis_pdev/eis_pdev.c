// SPDX-License-Identifier: GPL-2.0
/*
 * Test module: registers the platform device "crv_eis" that a device tree
 * would describe on the camera. The x86 kernel has no device tree, so the
 * compatible string comes from a software node property instead, which
 * crv_eis reads through the same property call. compatible=0 leaves it out
 * to show the probe refusing such a device; squat_class=1 takes the class
 * name "crv_eis" first, so the probe fails half-way and must unwind.
 * Writing N to the parameter "rebind" removes and probes the driver N times
 * in the kernel, so leak counts see the driver alone (no sysfs writes, no
 * software node created again). Writing N to "flow" plays the video-process
 * flow for N frames in the writer's context: queue each frame's message,
 * wait for its table (served by the user-space client) and check it, then
 * wait for a frame nobody serves, which must time out.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/platform_device.h>
#include <linux/property.h>
#include <linux/device.h>
#include <linux/err.h>
#include <linux/slab.h>

#include "vdoprc_eis.h"

static int compatible = 1;
module_param(compatible, int, 0444);

static int squat_class;
module_param(squat_class, int, 0444);

static struct platform_device *pdev;
static struct class *squatter;

static int rebind_set(const char *val, const struct kernel_param *kp)
{
	int n, i, ret = kstrtoint(val, 0, &n);

	if (ret)
		return ret;
	if (!pdev)
		return -ENODEV;
	for (i = 0; i < n; i++) {
		device_release_driver(&pdev->dev);
		if (device_attach(&pdev->dev) != 1) {
			pr_warn("eis_pdev: probe %d of %d did not bind\n", i + 1, n);
			return -EIO;
		}
	}
	return 0;
}

/* The client's tables: byte i of frame f's table is f * 7 + i. */
static int flow_frame(u64 f, u8 *buf)
{
	EIS_OUT_REQUEST req = {
		.frame_count = f,
		.timeout_ms = 30000,	/* the client may be slow to answer */
		.buf = buf,
		.buf_size = EIS_LUT_MAX_SIZE,
	};
	u32 i, len = f % 2 ? 432 : 17680;
	int ret;

	ret = vdoprc_eis_trigger(f, NULL, 0);
	if (ret)
		return ret;
	ret = vdoprc_eis_output(&req);
	if (ret)
		return ret;
	if (req.buf_size != len || req.extra != (u32)f)
		return -EBADMSG;
	for (i = 0; i < len; i++)
		if (buf[i] != (u8)(f * 7 + i))
			return -EBADMSG;
	return 0;
}

static int flow_set(const char *val, const struct kernel_param *kp)
{
	EIS_OUT_REQUEST never = { .frame_count = ~0ull, .timeout_ms = 40 };
	int n, ret = kstrtoint(val, 0, &n);
	u8 *buf;
	u64 f;

	if (ret)
		return ret;
	buf = kmalloc(EIS_LUT_MAX_SIZE, GFP_KERNEL);
	if (!buf)
		return -ENOMEM;
	for (f = 1; f <= n; f++) {
		ret = flow_frame(f, buf);
		if (ret) {
			pr_warn("eis_pdev: frame %llu: %d\n", f, ret);
			goto out;
		}
	}
	never.buf = buf;
	never.buf_size = EIS_LUT_MAX_SIZE;
	ret = vdoprc_eis_output(&never);
	if (ret != -85) {
		pr_warn("eis_pdev: unserved frame: %d, not the time-out\n", ret);
		ret = -EIO;
		goto out;
	}
	ret = 0;
out:
	kfree(buf);
	return ret ? -EIO : 0;
}

static const struct kernel_param_ops flow_ops = {
	.set = flow_set,
	.get = param_get_int,
};
static int flow;
module_param_cb(flow, &flow_ops, &flow, 0644);

static const struct kernel_param_ops rebind_ops = {
	.set = rebind_set,
	.get = param_get_int,
};
static int rebind;
module_param_cb(rebind, &rebind_ops, &rebind, 0644);

static const struct property_entry eis_props[] = {
	PROPERTY_ENTRY_STRING("compatible", "crv,crv_eis"),
	{ }
};

static int __init eis_pdev_init(void)
{
	struct platform_device_info info = {
		.name = "crv_eis",
		.id = PLATFORM_DEVID_NONE,
		.properties = compatible ? eis_props : NULL,
	};

	if (squat_class) {
		squatter = class_create(THIS_MODULE, "crv_eis");
		if (IS_ERR(squatter))
			return PTR_ERR(squatter);
	}
	pdev = platform_device_register_full(&info);
	if (IS_ERR(pdev)) {
		if (squatter)
			class_destroy(squatter);
		return PTR_ERR(pdev);
	}
	return 0;
}

static void __exit eis_pdev_exit(void)
{
	platform_device_unregister(pdev);
	if (squatter)
		class_destroy(squatter);
}

module_init(eis_pdev_init);
module_exit(eis_pdev_exit);
MODULE_LICENSE("GPL");
