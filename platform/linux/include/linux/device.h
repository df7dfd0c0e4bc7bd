#ifndef _LINUX_DEVICE_H
#define _LINUX_DEVICE_H
#include <linux/types.h>
#include <linux/err.h>
#include <linux/kdev_t.h>
#include "kstub_abi.h"

struct class;
struct class *kstub_class_create(const char *name);
#define class_create(owner, name) ((void)(owner), kstub_class_create(name))
void class_destroy(struct class *cls);
struct device *device_create(struct class *cls, struct device *parent, dev_t devt,
			     void *drvdata, const char *fmt, ...) __printf(5, 6);
void device_destroy(struct class *cls, dev_t devt);
static inline void *dev_get_drvdata(const struct device *dev) { return dev->driver_data; }
static inline void dev_set_drvdata(struct device *dev, void *data) { dev->driver_data = data; }
#endif
