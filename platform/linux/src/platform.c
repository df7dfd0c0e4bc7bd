/*
 * The platform bus: drivers match devices by name or by compatible
 * string against their table, and probe on whichever side registers
 * second. A test makes a device (kstub_platform_device_new), gives it
 * memory and interrupt resources in order, as a device tree's "reg" and
 * "interrupts" would, and properties on its node, then adds it
 * (kstub_platform_device_register). A device made with a compatible
 * string has a device-tree node of its own named after it, holding that
 * string. Managed resources are released after remove or a failed probe.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

/* Holds devices and drivers in two fixed tables and pairs them from both sides: registering a
   driver offers it the registered devices, and registering a device offers it the known drivers.
   Both ways lead to try_probe(), and every unbinding goes through detach(). Resources have to be
   added between creating a device and registering it. bus_lock covers claiming and releasing table
   slots, but is not held while driver callbacks run. */
#define KSTUB_PDEVS 8
#define KSTUB_PDRVS 8
#define KSTUB_PDEV_RES 32
#define IORESOURCE_MEM 0x200
#define IORESOURCE_IRQ 0x400
#define ENOMEM 12
#define ENXIO 6
#define EINVAL 22
#define ENODATA 61

void kstub_devres_release_all(struct device *dev);
struct device_node *kstub_of_node_add(struct device_node *parent, const char *name);
void kstub_of_node_del(struct device_node *np);
int kstub_of_set_string(struct device_node *np, const char *name, const char *value);

/* The public platform_device is embedded here, and its name, resource array and compatible string
   point into the same slot, so the slot must not be moved or copied. */
struct kstub_pdev {
	struct platform_device pdev;
	char name[64];
	char compatible[128];
	struct resource res[KSTUB_PDEV_RES];
	char res_names[KSTUB_PDEV_RES][32];
	struct platform_driver *bound;
	int probe_result;
	int used;
	int registered;
};

static pthread_mutex_t bus_lock = PTHREAD_MUTEX_INITIALIZER;
static struct kstub_pdev pdevs[KSTUB_PDEVS];
static struct platform_driver *drivers[KSTUB_PDRVS];

static int matches(struct platform_driver *drv, struct kstub_pdev *d)
{
	const struct of_device_id *id;

	/* The table ends at the first entry with an empty compatible string. The comparison uses the
	   string the device was made with, not the node's property, and the driver's name is tried
	   when no entry matches. */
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
	/* Set before probe runs, because lookups such as of_device_get_match_data() reach the driver's
	   table through it. */
	d->pdev.dev.driver = &drv->driver;
	ret = drv->probe ? drv->probe(&d->pdev) : 0;
	d->probe_result = ret;
	if (ret == 0) {
		d->bound = drv;
		return;
	}
	if (d->pdev.dev.driver_data)
		kstub_fault("probe of %s failed (%d) but left driver data set", d->name, ret);
	/* A failed probe leaves the device unbound with its managed resources released, so another
	   driver can still be tried on it. */
	kstub_devres_release_all(&d->pdev.dev);
	d->pdev.dev.driver = NULL;
}

static void detach(struct kstub_pdev *d)
{
	if (!d->bound)
		return;
	/* remove runs first because it may still use the managed resources and the driver data, which
	   are released and cleared only afterwards. */
	if (d->bound->remove)
		d->bound->remove(&d->pdev);
	kstub_devres_release_all(&d->pdev.dev);
	d->pdev.dev.driver = NULL;
	d->pdev.dev.driver_data = NULL;
	d->bound = NULL;
}

int platform_driver_register(struct platform_driver *drv)
{
	int i;

	kstub_check_may_sleep("platform_driver_register()");
	if (kstub_failpoint("platform_driver_register"))
		return -ENOMEM;
	pthread_mutex_lock(&bus_lock);
	/* The whole table is checked for a duplicate before a slot is picked, since a free slot may
	   come before the driver's existing entry. */
	for (i = 0; i < KSTUB_PDRVS; i++) {
		if (drivers[i] == drv) {
			pthread_mutex_unlock(&bus_lock);
			kstub_fault("platform driver %s registered twice", drv->driver.name);
			return -EINVAL;
		}
	}
	for (i = 0; i < KSTUB_PDRVS && drivers[i]; i++)
		;
	if (i == KSTUB_PDRVS) {
		pthread_mutex_unlock(&bus_lock);
		return -ENOMEM;
	}
	drivers[i] = drv;
	pthread_mutex_unlock(&bus_lock);
	kstub_ledger_add("platform_driver", (uint64_t)(uintptr_t)drv, "%s", drv->driver.name);
	/* A failing probe does not fail the registration; its result is kept in the device's
	   probe_result. */
	for (i = 0; i < KSTUB_PDEVS; i++)
		if (pdevs[i].used && pdevs[i].registered)
			try_probe(drv, &pdevs[i]);
	return 0;
}

void platform_driver_unregister(struct platform_driver *drv)
{
	int i, found = 0;

	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < KSTUB_PDRVS; i++) {
		if (drivers[i] == drv) {
			/* The slot is emptied before any device is detached, so a device registered from then
			   on is no longer offered this driver. */
			drivers[i] = NULL;
			found = 1;
		}
	}
	pthread_mutex_unlock(&bus_lock);
	if (!found) {
		/* The kernel warns on a driver that was never registered. */
		kstub_fault("platform driver %s unregistered but not registered",
			    drv->driver.name ? drv->driver.name : "?");
		return;
	}
	for (i = 0; i < KSTUB_PDEVS; i++)
		if (pdevs[i].used && pdevs[i].bound == drv)
			detach(&pdevs[i]);
	kstub_ledger_del("platform_driver", (uint64_t)(uintptr_t)drv);
}

struct kstub_pdev *kstub_platform_device_new(const char *name, const char *compatible)
{
	struct kstub_pdev *d = NULL;
	int i;

	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < KSTUB_PDEVS; i++) {
		if (!pdevs[i].used) {
			d = &pdevs[i];
			/* A reused slot still holds the previous device's data, so it is cleared. Setting used
			   under the lock reserves the slot, and the rest can be filled in without it. */
			memset(d, 0, sizeof(*d));
			d->used = 1;
			break;
		}
	}
	pthread_mutex_unlock(&bus_lock);
	if (!d)
		return NULL;
	snprintf(d->name, sizeof(d->name), "%s", name);
	if (compatible)
		snprintf(d->compatible, sizeof(d->compatible), "%s", compatible);
	d->pdev.name = d->name;
	d->pdev.id = -1;
	d->pdev.dev.compatible = compatible ? d->compatible : NULL;
	d->pdev.dev.kstub = d;
	d->pdev.resource = d->res;
	/* Only a device with a compatible string gets a node; for others of_node stays NULL, and the
	   device_property readers then report an error. */
	if (compatible) {
		d->pdev.dev.of_node = kstub_of_node_add(NULL, d->name);
		kstub_of_set_string(d->pdev.dev.of_node, "compatible", compatible);
	}
	d->probe_result = -ENODATA;	/* no driver yet */
	return d;
}

static int add_res(struct kstub_pdev *d, uint64_t start, uint64_t end, unsigned long flags,
		   const char *name)
{
	unsigned int i = d->pdev.num_resources;

	/* Resources are fixed once the device is registered, because a driver may already have read
	   them. */
	if (d->registered || i == KSTUB_PDEV_RES)
		return -1;
	snprintf(d->res_names[i], sizeof(d->res_names[i]), "%s", name ? name : "");
	d->res[i].start = start;
	d->res[i].end = end;
	d->res[i].flags = flags;
	/* The name is copied into the slot, so the caller's string may go away. An unnamed resource
	   takes the device's name. */
	d->res[i].name = name ? d->res_names[i] : d->name;
	d->pdev.num_resources = i + 1;
	return 0;
}

int kstub_platform_add_mem(struct kstub_pdev *d, uint64_t start, uint64_t size, const char *name)
{
	/* The end address is inclusive: start 0x1000 with size 0x100 ends at 0x10ff. A size of zero
	   has no such end and is refused. */
	return size ? add_res(d, start, start + size - 1, IORESOURCE_MEM, name) : -1;
}

int kstub_platform_add_irq(struct kstub_pdev *d, unsigned int irq, const char *name)
{
	return add_res(d, irq, irq, IORESOURCE_IRQ, name);
}

struct device_node *kstub_platform_of_node(struct kstub_pdev *d) { return d->pdev.dev.of_node; }

int kstub_platform_device_register(struct kstub_pdev *d)
{
	int i;

	if (d->registered)
		return -1;
	d->registered = 1;
	/* Drivers are tried in slot order, and the first successful probe wins, since try_probe()
	   returns at once for a bound device. */
	for (i = 0; i < KSTUB_PDRVS; i++)
		if (drivers[i])
			try_probe(drivers[i], d);
	return 0;
}

struct kstub_pdev *kstub_platform_device_add(const char *name, const char *compatible)
{
	struct kstub_pdev *d = kstub_platform_device_new(name, compatible);

	if (d)
		kstub_platform_device_register(d);
	return d;
}

int kstub_platform_probe_result(const struct kstub_pdev *d) { return d->probe_result; }

/* The bound driver's legacy power hooks, as a system sleep calls them: 0 without one. */
int kstub_platform_suspend(struct kstub_pdev *d)
{
	pm_message_t state = { 2 };	/* PM_EVENT_SUSPEND */

	return d->bound && d->bound->suspend ? d->bound->suspend(&d->pdev, state) : 0;
}

int kstub_platform_resume(struct kstub_pdev *d)
{
	return d->bound && d->bound->resume ? d->bound->resume(&d->pdev) : 0;
}
int kstub_platform_bound(const struct kstub_pdev *d) { return d->bound != NULL; }
struct platform_device *kstub_platform_device(struct kstub_pdev *d) { return &d->pdev; }

void kstub_platform_device_del(struct kstub_pdev *d)
{
	/* The driver is detached while the node still exists, so its remove can read properties and
	   put its references; any left over are reported when the node is deleted. The slot is given
	   up last, and d must not be used after that. */
	detach(d);
	if (d->pdev.dev.of_node)
		kstub_of_node_del(d->pdev.dev.of_node);
	pthread_mutex_lock(&bus_lock);
	d->used = 0;
	d->registered = 0;
	pthread_mutex_unlock(&bus_lock);
}

struct resource *platform_get_resource(struct platform_device *pdev, unsigned int type,
				       unsigned int num)
{
	unsigned int i;

	/* num counts down only on resources of the wanted type. With memory, interrupt, memory in the
	   list, memory number 1 skips the first entry, passes the interrupt without counting it and
	   returns the third. */
	for (i = 0; i < pdev->num_resources; i++)
		if ((pdev->resource[i].flags & type) && num-- == 0)
			return &pdev->resource[i];
	return NULL;
}

struct resource *platform_get_resource_byname(struct platform_device *pdev, unsigned int type,
					      const char *name)
{
	unsigned int i;

	for (i = 0; i < pdev->num_resources; i++)
		if ((pdev->resource[i].flags & type) && pdev->resource[i].name &&
		    !strcmp(pdev->resource[i].name, name))
			return &pdev->resource[i];
	return NULL;
}

int platform_get_irq_optional(struct platform_device *pdev, unsigned int num)
{
	struct resource *r;

	/* The failpoint is named after platform_get_irq() but sits here, so it affects both lookups by
	   index; the lookup by name does not pass through it. */
	if (kstub_failpoint("platform_get_irq"))
		return -ENXIO;
	r = platform_get_resource(pdev, IORESOURCE_IRQ, num);
	return r ? (int)r->start : -ENXIO;
}

/* As the kernel's, a missing line is also reported in the log. */
int printk(const char *fmt, ...);
int platform_get_irq(struct platform_device *pdev, unsigned int num)
{
	/* The optional variant does the lookup without logging, which suits drivers that can work
	   without the line; only this wrapper reports the failure. */
	int irq = platform_get_irq_optional(pdev, num);

	if (irq < 0)
		printk("\0013%s %s: IRQ index %u not found\n", pdev->name, pdev->name, num);
	return irq;
}

int platform_get_irq_byname(struct platform_device *pdev, const char *name)
{
	struct resource *r = platform_get_resource_byname(pdev, IORESOURCE_IRQ, name);

	if (!r)
		printk("\0013%s %s: IRQ %s not found\n", pdev->name, pdev->name, name);
	return r ? (int)r->start : -ENXIO;
}

void *devm_ioremap_resource(struct device *dev, const struct resource *res);
void *devm_platform_ioremap_resource(struct platform_device *pdev, unsigned int index)
{
	/* The index counts memory resources only. For an index that does not exist, NULL is passed on
	   and the result is left to devm_ioremap_resource(). */
	return devm_ioremap_resource(&pdev->dev,
				     platform_get_resource(pdev, IORESOURCE_MEM, index));
}
