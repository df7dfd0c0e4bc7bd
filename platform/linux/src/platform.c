/*
 * The platform bus: drivers match devices by name or by the device's
 * "compatible" property against their table, and probe on whichever side
 * registers second. A test adds devices (kstub_platform_device_add) with or
 * without a compatible string and reads the probe's result.
 */
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

#define KSTUB_PDEVS 8
#define KSTUB_PDRVS 8
#define EINVAL 22
#define ENODATA 61

struct kstub_pdev {
	struct platform_device pdev;
	char name[64];
	char compatible[128];
	struct platform_driver *bound;
	int probe_result;
	int used;
};

static pthread_mutex_t bus_lock = PTHREAD_MUTEX_INITIALIZER;
static struct kstub_pdev pdevs[KSTUB_PDEVS];
static struct platform_driver *drivers[KSTUB_PDRVS];

static int matches(struct platform_driver *drv, struct kstub_pdev *d)
{
	const struct of_device_id *id;

	if (d->compatible[0] && drv->driver.of_match_table)
		for (id = drv->driver.of_match_table; id->compatible[0]; id++)
			if (!strcmp(id->compatible, d->compatible))
				return 1;
	return !strcmp(drv->driver.name, d->name);
}

/* Probes outside the bus lock: probe may sleep and register things. */
static void try_probe(struct platform_driver *drv, struct kstub_pdev *d)
{
	int ret;

	if (d->bound || !matches(drv, d))
		return;
	ret = drv->probe ? drv->probe(&d->pdev) : 0;
	d->probe_result = ret;
	if (ret == 0)
		d->bound = drv;
	else if (d->pdev.dev.driver_data)
		kstub_fault("probe of %s failed (%d) but left driver data set", d->name, ret);
}

int platform_driver_register(struct platform_driver *drv)
{
	int i;

	kstub_check_may_sleep("platform_driver_register()");
	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < KSTUB_PDRVS && drivers[i]; i++)
		;
	if (i == KSTUB_PDRVS) {
		pthread_mutex_unlock(&bus_lock);
		return -12;
	}
	drivers[i] = drv;
	pthread_mutex_unlock(&bus_lock);
	for (i = 0; i < KSTUB_PDEVS; i++)
		if (pdevs[i].used)
			try_probe(drv, &pdevs[i]);
	return 0;
}

void platform_driver_unregister(struct platform_driver *drv)
{
	int i;

	for (i = 0; i < KSTUB_PDEVS; i++) {
		if (pdevs[i].used && pdevs[i].bound == drv) {
			if (drv->remove)
				drv->remove(&pdevs[i].pdev);
			pdevs[i].bound = NULL;
		}
	}
	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < KSTUB_PDRVS; i++)
		if (drivers[i] == drv)
			drivers[i] = NULL;
	pthread_mutex_unlock(&bus_lock);
}

struct kstub_pdev *kstub_platform_device_add(const char *name, const char *compatible)
{
	struct kstub_pdev *d = NULL;
	int i;

	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < KSTUB_PDEVS; i++) {
		if (!pdevs[i].used) {
			d = &pdevs[i];
			memset(d, 0, sizeof(*d));
			d->used = 1;
			break;
		}
	}
	pthread_mutex_unlock(&bus_lock);
	if (!d)
		return NULL;
	strncpy(d->name, name, sizeof(d->name) - 1);
	if (compatible)
		strncpy(d->compatible, compatible, sizeof(d->compatible) - 1);
	d->pdev.name = d->name;
	d->pdev.id = -1;
	d->pdev.dev.compatible = compatible ? d->compatible : NULL;
	d->pdev.dev.kstub = d;
	d->probe_result = -ENODATA;	/* no driver yet */
	for (i = 0; i < KSTUB_PDRVS; i++)
		if (drivers[i])
			try_probe(drivers[i], d);
	return d;
}

int kstub_platform_probe_result(const struct kstub_pdev *d) { return d->probe_result; }
int kstub_platform_bound(const struct kstub_pdev *d) { return d->bound != NULL; }
struct platform_device *kstub_platform_device(struct kstub_pdev *d) { return &d->pdev; }

void kstub_platform_device_del(struct kstub_pdev *d)
{
	if (d->bound && d->bound->remove)
		d->bound->remove(&d->pdev);
	pthread_mutex_lock(&bus_lock);
	d->used = 0;
	d->bound = NULL;
	pthread_mutex_unlock(&bus_lock);
}

int device_property_match_string(struct device *dev, const char *propname, const char *string)
{
	if (strcmp(propname, "compatible"))
		return -EINVAL;
	if (!dev->compatible)
		return -EINVAL;
	return strcmp(dev->compatible, string) ? -ENODATA : 0;
}
