/*
 * Declares device classes, device nodes, per-device driver data and managed resources, and routes
 * the dev_ log macros to the pr_ ones. A device is created and destroyed by its class and device
 * number, so the same devt must be kept for both calls.
 */
#ifndef _LINUX_DEVICE_H
#define _LINUX_DEVICE_H
#include <linux/types.h>
#include <linux/err.h>
#include <linux/kdev_t.h>
#include <linux/gfp.h>
#include <linux/printk.h>
#include "kstub_abi.h"

struct class;
struct class *kstub_class_create(const char *name);
/* The owner is evaluated and dropped; only the name reaches the class. */
#define class_create(owner, name) ((void)(owner), kstub_class_create(name))
void class_destroy(struct class *cls);
struct device *device_create(struct class *cls, struct device *parent, dev_t devt,
			     void *drvdata, const char *fmt, ...) __printf(5, 6);
void device_destroy(struct class *cls, dev_t devt);
static inline void *dev_get_drvdata(const struct device *dev) { return dev->driver_data; }

/* Managed resources: released after remove or a failed probe, newest first. */
void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp);
static inline void *devm_kzalloc(struct device *dev, size_t size, gfp_t gfp)
{
	/* 0x100u is the value of __GFP_ZERO, which asks devm_kmalloc for cleared memory. */
	return devm_kmalloc(dev, size, gfp | 0x100u);
}
void devm_kfree(struct device *dev, const void *p);
int devm_add_action(struct device *dev, void (*action)(void *), void *data);
int devm_add_action_or_reset(struct device *dev, void (*action)(void *), void *data);
struct resource;
void __iomem *devm_ioremap_resource(struct device *dev, const struct resource *res);

/* The device is evaluated but not printed, so messages carry no device name. */
#define dev_err(dev, fmt, ...) ((void)(dev), pr_err(fmt, ##__VA_ARGS__))
#define dev_warn(dev, fmt, ...) ((void)(dev), pr_warn(fmt, ##__VA_ARGS__))
#define dev_info(dev, fmt, ...) ((void)(dev), pr_info(fmt, ##__VA_ARGS__))
#define dev_dbg(dev, fmt, ...) ((void)(dev), pr_debug(fmt, ##__VA_ARGS__))
static inline void dev_set_drvdata(struct device *dev, void *data) { dev->driver_data = data; }
#endif
