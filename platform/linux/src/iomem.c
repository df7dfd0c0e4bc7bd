/*
 * I/O memory. A test places register windows at fake physical addresses
 * (kstub_regs_create); a window holds 32-bit registers and may have a
 * device model whose callbacks decide what a read returns and what a
 * write does. Drivers reach a window the kernel's way: request the range
 * in the I/O memory tree, ioremap it, and access it with readl/writel.
 *
 * A mapping is a range of address space with no access rights, so module
 * code that dereferences it instead of using the accessors crashes; an
 * accessor outside every live mapping, or not 4-aligned for the 32-bit
 * ones, is a fault. Every access goes into one log across all windows, in
 * order, so a test can check the register writes of an operation and the
 * order between devices. Accesses are serialised as on one bus; after an
 * access, interrupts a model raised are delivered (irq.c).
 */
#include <inttypes.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "internal.h"

#define EBUSY_NR 16
#define KSTUB_LOG_MAX 65536

struct kstub_regs {
	char name[32];
	uint64_t phys;
	uint32_t size;
	uint32_t *store;
	kstub_reg_read_fn read;
	kstub_reg_write_fn write;
	void *model;
	int mappings;
	struct kstub_regs *next;
};

struct mapping {
	char *base;
	size_t len;
	uint64_t phys;
	struct kstub_regs *regs;	/* NULL: the range has no window behind it */
	struct mapping *next;
};

struct region {
	uint64_t start, end;	/* inclusive, as struct resource */
	char name[48];
	struct resource res;
	struct region *next;
};

/* One recursive lock for the bus: model callbacks may touch other windows. */
static pthread_mutex_t bus_lock;
static pthread_once_t bus_once = PTHREAD_ONCE_INIT;
static struct kstub_regs *windows;
static struct mapping *maps;
static struct region *regions;
static struct kstub_mmio_access *mlog;
static size_t mlog_n;
static unsigned long mlog_total;

static void bus_init(void)
{
	pthread_mutexattr_t a;

	pthread_mutexattr_init(&a);
	pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&bus_lock, &a);
	pthread_mutexattr_destroy(&a);
}

static void bus_take(void)
{
	pthread_once(&bus_once, bus_init);
	pthread_mutex_lock(&bus_lock);
}

static void bus_drop(void) { pthread_mutex_unlock(&bus_lock); }

struct kstub_regs *kstub_regs_create(const char *name, uint64_t phys, uint32_t size)
{
	struct kstub_regs *r, *w;

	if (!size || size % 4 || phys % 4)
		return NULL;
	bus_take();
	for (w = windows; w; w = w->next) {
		if (phys < w->phys + w->size && w->phys < phys + size) {
			bus_drop();
			return NULL;
		}
	}
	r = calloc(1, sizeof(*r));
	snprintf(r->name, sizeof(r->name), "%s", name ? name : "regs");
	r->phys = phys;
	r->size = size;
	r->store = calloc(size / 4, sizeof(uint32_t));
	r->next = windows;
	windows = r;
	bus_drop();
	return r;
}

void kstub_regs_set_model(struct kstub_regs *r, kstub_reg_read_fn read, kstub_reg_write_fn write,
			  void *model)
{
	bus_take();
	r->read = read;
	r->write = write;
	r->model = model;
	bus_drop();
}

void kstub_regs_destroy(struct kstub_regs *r)
{
	struct kstub_regs **pp;

	if (!r)
		return;
	bus_take();
	if (r->mappings)
		kstub_fault("register window %s destroyed while mapped %d times", r->name, r->mappings);
	for (pp = &windows; *pp; pp = &(*pp)->next) {
		if (*pp == r) {
			*pp = r->next;
			break;
		}
	}
	bus_drop();
	free(r->store);
	free(r);
}

uint32_t kstub_regs_get(const struct kstub_regs *r, uint32_t offset)
{
	if (offset % 4 || offset >= r->size)
		return 0;
	return __atomic_load_n(&r->store[offset / 4], __ATOMIC_RELAXED);
}

void kstub_regs_set(struct kstub_regs *r, uint32_t offset, uint32_t value)
{
	if (offset % 4 || offset >= r->size)
		return;
	__atomic_store_n(&r->store[offset / 4], value, __ATOMIC_RELAXED);
}

uint64_t kstub_regs_phys(const struct kstub_regs *r) { return r->phys; }
uint32_t kstub_regs_size(const struct kstub_regs *r) { return r->size; }
const char *kstub_regs_name(const struct kstub_regs *r) { return r->name; }

int kstub_regs_mapped(const struct kstub_regs *r)
{
	int n;

	bus_take();
	n = r->mappings;
	bus_drop();
	return n;
}

size_t kstub_mmio_log(struct kstub_mmio_access *out, size_t cap)
{
	size_t n;

	bus_take();
	n = mlog_n < cap ? mlog_n : cap;
	if (out && n)
		memcpy(out, mlog, n * sizeof(*out));
	n = mlog_n;
	bus_drop();
	return n;
}

unsigned long kstub_mmio_accesses(void)
{
	unsigned long n;

	bus_take();
	n = mlog_total;
	bus_drop();
	return n;
}

void kstub_mmio_log_clear(void)
{
	bus_take();
	mlog_n = 0;
	bus_drop();
}

static void log_access(struct kstub_regs *r, uint32_t offset, uint32_t value, int write)
{
	mlog_total++;
	if (mlog_n == KSTUB_LOG_MAX)
		return;
	if (!mlog)
		mlog = malloc(KSTUB_LOG_MAX * sizeof(*mlog));
	mlog[mlog_n].regs = r;
	mlog[mlog_n].offset = offset;
	mlog[mlog_n].value = value;
	mlog[mlog_n].write = write;
	mlog_n++;
}

/* The I/O memory tree: ranges a driver requested under its name. */
struct resource *request_mem_region(resource_size_t start, resource_size_t n, const char *name)
{
	struct region *g;

	kstub_check_may_sleep("request_mem_region()");
	if (!n || kstub_failpoint("request_mem_region"))
		return NULL;
	bus_take();
	for (g = regions; g; g = g->next) {
		if (start <= g->end && g->start <= start + n - 1) {
			bus_drop();
			return NULL;	/* busy, as __request_region() */
		}
	}
	g = calloc(1, sizeof(*g));
	g->start = start;
	g->end = start + n - 1;
	snprintf(g->name, sizeof(g->name), "%s", name ? name : "");
	g->res.start = g->start;
	g->res.end = g->end;
	g->res.name = g->name;
	g->res.flags = 0x200;	/* IORESOURCE_MEM */
	g->res.kstub = g;
	g->next = regions;
	regions = g;
	bus_drop();
	kstub_ledger_add("iomem", start, "%#" PRIx64 "-%#" PRIx64 " %s", (uint64_t)start,
			 (uint64_t)(start + n - 1), name ? name : "");
	return &g->res;
}

void release_mem_region(resource_size_t start, resource_size_t n)
{
	struct region **pp, *g = NULL;

	bus_take();
	for (pp = &regions; *pp; pp = &(*pp)->next) {
		if ((*pp)->start == start && (*pp)->end == start + n - 1) {
			g = *pp;
			*pp = g->next;
			break;
		}
	}
	bus_drop();
	if (!g) {
		/* The kernel warns "Trying to free nonexistent resource". */
		kstub_fault("release_mem_region(%#" PRIx64 ", %#" PRIx64 ") of a range not requested",
			    (uint64_t)start, (uint64_t)n);
		return;
	}
	kstub_ledger_del("iomem", start);
	free(g);
}

static struct kstub_regs *window_of(uint64_t phys, size_t len)
{
	struct kstub_regs *w;

	for (w = windows; w; w = w->next)
		if (phys >= w->phys && phys + len <= w->phys + w->size)
			return w;
	return NULL;
}

/*
 * Maps a range of one window. A range with no window behind it gives
 * NULL: on the host there is nothing there to reach.
 */
void *ioremap(uint64_t phys, size_t size)
{
	struct mapping *m;
	struct kstub_regs *w;
	void *base;

	if (!size || kstub_failpoint("ioremap"))
		return NULL;
	bus_take();
	w = window_of(phys, size);
	if (!w) {
		bus_drop();
		return NULL;
	}
	base = mmap(NULL, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (base == MAP_FAILED) {
		bus_drop();
		return NULL;
	}
	m = calloc(1, sizeof(*m));
	m->base = base;
	m->len = size;
	m->phys = phys;
	m->regs = w;
	m->next = maps;
	maps = m;
	w->mappings++;
	bus_drop();
	kstub_ledger_add("ioremap", (uint64_t)(uintptr_t)base, "%#" PRIx64 "+%#zx %s", phys, size,
			 w->name);
	return base;
}

void iounmap(volatile void *addr)
{
	struct mapping **pp, *m = NULL;

	if (!addr)
		return;
	bus_take();
	for (pp = &maps; *pp; pp = &(*pp)->next) {
		if ((*pp)->base == (const volatile char *)addr) {
			m = *pp;
			*pp = m->next;
			break;
		}
	}
	if (m)
		m->regs->mappings--;
	bus_drop();
	if (!m) {
		kstub_fault("iounmap(%p) of an address ioremap did not return", (const void *)addr);
		return;
	}
	kstub_ledger_del("ioremap", (uint64_t)(uintptr_t)m->base);
	munmap(m->base, m->len);
	free(m);
}

/* Finds the register behind a mapped address; NULL (and a fault) when none. */
static struct kstub_regs *reg_of(const volatile void *addr, uint32_t *offset, const char *what)
{
	const volatile char *a = addr;
	struct mapping *m;

	for (m = maps; m; m = m->next) {
		if (a >= m->base && a < m->base + m->len) {
			uint64_t phys = m->phys + (uint64_t)(a - m->base);

			if (phys % 4) {
				kstub_fault("%s(%p): not 4-aligned", what, (const void *)addr);
				return NULL;
			}
			*offset = (uint32_t)(phys - m->regs->phys);
			return m->regs;
		}
	}
	kstub_fault("%s(%p): no register window is mapped there", what, (const void *)addr);
	return NULL;
}

uint32_t readl(const volatile void *addr)
{
	struct kstub_regs *r;
	uint32_t offset, v = 0;

	bus_take();
	r = reg_of(addr, &offset, "readl");
	if (r) {
		v = r->read ? r->read(r->model, r, offset) : kstub_regs_get(r, offset);
		log_access(r, offset, v, 0);
	}
	bus_drop();
	kstub_irq_deliver_here();
	return r ? v : 0xffffffffu;
}

void writel(uint32_t value, volatile void *addr)
{
	struct kstub_regs *r;
	uint32_t offset;

	bus_take();
	r = reg_of(addr, &offset, "writel");
	if (r) {
		log_access(r, offset, value, 1);
		if (r->write)
			r->write(r->model, r, offset, value);
		else
			kstub_regs_set(r, offset, value);
	}
	bus_drop();
	kstub_irq_deliver_here();
}
