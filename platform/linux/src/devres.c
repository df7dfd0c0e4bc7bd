/*
 * Managed resources (devm_*): each is released when its device's driver
 * detaches, after remove() or after a failed probe, newest first, as the
 * kernel's devres does. The underlying acquires are in the ledger like
 * unmanaged ones, so a test sees the same list either way.
 */
#include <stdlib.h>
#include <string.h>

#include "internal.h"

/* Keeps a list of release records per device, headed at dev->devres. The devm_ calls that acquire
   something make the plain acquire first and add a record only if it succeeded.
   kstub_devres_release_all() pops the records and runs their callbacks, while an explicit devm_
   release unlinks its record so that the resource is not released twice. The release pointer also
   serves as the record's kind in searches. The list has no lock here, so calls for one device must
   not overlap. */
#define ENOMEM_NR 12
#define EINVAL_NR 22
#define EBUSY_NR 16

void *kmalloc(size_t size, unsigned int flags);
void kfree(const void *p);
struct resource *request_mem_region(resource_size_t start, resource_size_t n, const char *name);
void release_mem_region(resource_size_t start, resource_size_t n);
void *ioremap(uint64_t phys, size_t size);
void iounmap(volatile void *addr);
typedef int (*handler_fn)(int irq, void *dev);
int request_threaded_irq(unsigned int irq, handler_fn handler, handler_fn thread_fn,
			 unsigned long flags, const char *name, void *dev);
const void *free_irq(unsigned int irq, void *dev);
struct clk;
struct clk *clk_get(struct device *dev, const char *id);
void clk_put(struct clk *clk);

/* The release function decides which fields count: a and b are start and length of a region, a
   alone is an interrupt number, ptr is the pointer to release or the callback's data, and action
   is used by rel_action() only. */
struct devres {
	void (*release)(struct devres *d);
	void *ptr;
	uint64_t a, b;
	void (*action)(void *);
	struct devres *next;
};

static struct devres *devres_new(struct device *dev, void (*release)(struct devres *))
{
	struct devres *d = calloc(1, sizeof(*d));

	d->release = release;
	/* Pushing at the head is what makes the release order newest first. */
	d->next = dev->devres;
	dev->devres = d;
	return d;
}

/* Drops the newest record whose pointer is ptr, without releasing it. */
static struct devres *devres_take(struct device *dev, void (*release)(struct devres *), void *ptr)
{
	struct devres **pp, *d;

	for (pp = (struct devres **)&dev->devres; *pp; pp = &(*pp)->next) {
		/* The kind must match as well as the pointer, since the same address may also be recorded
		   as, say, the data of an action. */
		if ((*pp)->release == release && (*pp)->ptr == ptr) {
			d = *pp;
			*pp = d->next;
			return d;
		}
	}
	return NULL;
}

void kstub_devres_release_all(struct device *dev)
{
	struct devres *d;

	while ((d = dev->devres)) {
		/* Unlinked before the callback runs, so a callback that changes this list finds it
		   consistent. The loop reads the head again each time and so also releases records added
		   meanwhile. */
		dev->devres = d->next;
		d->release(d);
		free(d);
	}
}

static void rel_kmalloc(struct devres *d) { kfree(d->ptr); }

void *devm_kmalloc(struct device *dev, size_t size, unsigned int gfp)
{
	void *p = kmalloc(size, gfp);

	if (p)
		devres_new(dev, rel_kmalloc)->ptr = p;
	return p;
}

void devm_kfree(struct device *dev, const void *p)
{
	/* A NULL p ends in the fault below, because failed allocations are never recorded. */
	struct devres *d = devres_take(dev, rel_kmalloc, (void *)p);

	if (!d) {
		kstub_fault("devm_kfree(%p) of memory the device does not manage", p);
		return;
	}
	kfree(p);
	free(d);
}

static void rel_action(struct devres *d) { d->action(d->ptr); }

int devm_add_action(struct device *dev, void (*action)(void *), void *data)
{
	struct devres *d = devres_new(dev, rel_action);

	d->action = action;
	d->ptr = data;
	return 0;
}

int devm_add_action_or_reset(struct device *dev, void (*action)(void *), void *data)
{
	return devm_add_action(dev, action, data);
}

static void rel_region(struct devres *d) { release_mem_region(d->a, d->b); }

struct resource *devm_request_mem_region(struct device *dev, resource_size_t start,
					 resource_size_t n, const char *name)
{
	struct resource *r = request_mem_region(start, n, name);
	struct devres *d;

	if (r) {
		/* The range is kept rather than r, because release_mem_region() finds a region by start
		   and length. */
		d = devres_new(dev, rel_region);
		d->a = start;
		d->b = n;
	}
	return r;
}

static void rel_iomap(struct devres *d) { iounmap(d->ptr); }

void *devm_ioremap(struct device *dev, resource_size_t offset, resource_size_t size)
{
	void *p = ioremap(offset, size);

	if (p)
		devres_new(dev, rel_iomap)->ptr = p;
	return p;
}

void devm_iounmap(struct device *dev, void *addr)
{
	struct devres *d = devres_take(dev, rel_iomap, addr);

	if (!d) {
		kstub_fault("devm_iounmap(%p) of a mapping the device does not manage", addr);
		return;
	}
	iounmap(addr);
	free(d);
}

/* As the kernel's: request the range, map it, ERR_PTR on failure. */
void *devm_ioremap_resource(struct device *dev, const struct resource *res)
{
	resource_size_t n;
	struct devres *d;
	void *p;

	if (!res || !(res->flags & 0x200) || res->end < res->start)
		return (void *)(long)-EINVAL_NR;
	/* The end is inclusive: 0x1000 to 0x1fff gives 0x1000 bytes. The check above has ruled out end
	   below start, which would wrap here. */
	n = res->end - res->start + 1;
	if (!request_mem_region(res->start, n, res->name ? res->name : ""))
		return (void *)(long)-EBUSY_NR;
	p = ioremap(res->start, n);
	if (!p) {
		/* No record exists yet, so the region has to be given back by hand. */
		release_mem_region(res->start, n);
		return (void *)(long)-ENOMEM_NR;
	}
	/* The region is recorded before the mapping, so that the reverse release order unmaps first
	   and gives up the range afterwards. */
	d = devres_new(dev, rel_region);
	d->a = res->start;
	d->b = n;
	devres_new(dev, rel_iomap)->ptr = p;
	return p;
}

static void rel_irq(struct devres *d) { free_irq((unsigned int)d->a, d->ptr); }

int devm_request_threaded_irq(struct device *dev, unsigned int irq, handler_fn handler,
			      handler_fn thread_fn, unsigned long flags, const char *name,
			      void *dev_id)
{
	int ret = request_threaded_irq(irq, handler, thread_fn, flags, name, dev_id);
	struct devres *d;

	if (!ret) {
		d = devres_new(dev, rel_irq);
		d->a = irq;
		d->ptr = dev_id;
	}
	return ret;
}

void devm_free_irq(struct device *dev, unsigned int irq, void *dev_id)
{
	struct devres **pp, *d = NULL;

	for (pp = (struct devres **)&dev->devres; *pp; pp = &(*pp)->next) {
		/* devres_take() would not do here: several lines may share one dev_id, so the interrupt
		   number in a has to match too. */
		if ((*pp)->release == rel_irq && (*pp)->a == irq && (*pp)->ptr == dev_id) {
			d = *pp;
			*pp = d->next;
			break;
		}
	}
	if (!d) {
		kstub_fault("devm_free_irq(%u) of a line the device does not manage", irq);
		return;
	}
	free_irq(irq, dev_id);
	free(d);
}

static void rel_clk(struct devres *d) { clk_put(d->ptr); }

struct clk *devm_clk_get(struct device *dev, const char *id)
{
	struct clk *c = clk_get(dev, id);

	/* Error pointers occupy the top 4095 addresses, so -2 cast to unsigned long is not below -4095
	   and gets no record; neither does NULL. The caller receives either unchanged. */
	if ((unsigned long)c < (unsigned long)-4095 && c)
		devres_new(dev, rel_clk)->ptr = c;
	return c;
}
