// SPDX-License-Identifier: GPL-2.0
/*
 * Test module: registers the platform device "crv_eis" that a device tree
 * would describe on the camera. The x86 kernel has no device tree, so the
 * compatible string comes from a software node property instead, which
 * crv_eis reads through the same property call. compatible=0 leaves it out
 * to show the probe refusing such a device; squat_class=1 takes the class
 * name "crv_eis" first, so the probe fails half-way and must unwind.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/platform_device.h>
#include <linux/property.h>
#include <linux/device.h>
#include <linux/err.h>

static int compatible = 1;
module_param(compatible, int, 0444);

static int squat_class;
module_param(squat_class, int, 0444);

static struct platform_device *pdev;
static struct class *squatter;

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
