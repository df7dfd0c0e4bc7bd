/*
 * Connects platform drivers with their devices and hands a driver its resources, interrupts and
 * register mappings by index or by name. What a driver keeps between callbacks hangs on the single
 * driver_data pointer of the embedded device, which the two drvdata helpers share with any other
 * code that uses that field.
 */
#ifndef _LINUX_PLATFORM_DEVICE_H
#define _LINUX_PLATFORM_DEVICE_H
#include <linux/device.h>
#include <linux/ioport.h>
#include <linux/mod_devicetable.h>
#include "kstub_abi.h"
/* Probes every device that matches by name or compatible string. */
int platform_driver_register(struct platform_driver *drv);
void platform_driver_unregister(struct platform_driver *drv);
static inline void *platform_get_drvdata(const struct platform_device *pdev)
{
	return pdev->dev.driver_data;
}
static inline void platform_set_drvdata(struct platform_device *pdev, void *data)
{
	/* Replaces the old pointer without freeing it. */
	pdev->dev.driver_data = data;
}
/* The device's resources in the order a test gave them. */
struct resource *platform_get_resource(struct platform_device *pdev, unsigned int type,
				       unsigned int num);
struct resource *platform_get_resource_byname(struct platform_device *pdev, unsigned int type,
					      const char *name);
int platform_get_irq(struct platform_device *pdev, unsigned int num);
int platform_get_irq_optional(struct platform_device *pdev, unsigned int num);
int platform_get_irq_byname(struct platform_device *pdev, const char *name);
void __iomem *devm_platform_ioremap_resource(struct platform_device *pdev, unsigned int index);
#endif
