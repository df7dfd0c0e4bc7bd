/*
 * Clocks by name, as the common clock framework hands them to consumers.
 * A test adds clocks (kstub_clk_add) with a rate; a consumer gets a
 * handle by name (clk_get's connection id, or the device's name when it
 * gives none), prepares and enables it, moves it to another parent, sets
 * rates and the phase, and puts the handle. The kernel's warnings are
 * faults here: enabling an unprepared clock, disabling or unpreparing one
 * more often than it was enabled or prepared, unpreparing while enabled,
 * putting an error pointer; an error pointer handed to any call but
 * disable and unprepare (which pass it over) is dereferenced there, so it
 * is a fault too. Every call but enable and disable takes the
 * framework's prepare mutex in the kernel, so it is a sleeping call here.
 * A clock without a rate of its own runs at its parent's.
 *
 * The NULL clock is the optional clock that is not there: every call on
 * it succeeds and does nothing, as in the kernel.
 */
#include <pthread.h>
#include <stdio.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

#define KSTUB_CLKS 64
#define ENOENT_NR 2
#define ENOMEM_NR 12
#define EINVAL_NR 22
#define ESHUTDOWN_NR 108

struct clk_core {
	char name[40];
	unsigned long rate;	/* 0: the parent's */
	struct clk_core *parent;
	int phase;
	int prepared, enabled, users;
	int used;
};

struct clk {
	struct clk_core *core;
	unsigned int magic;
};
#define CLK_MAGIC 0x636c6b21u
#define CLK_BORROWED 0x626f7277u

static pthread_mutex_t clk_lock = PTHREAD_MUTEX_INITIALIZER;
static struct clk_core cores[KSTUB_CLKS];

static struct clk_core *core_find(const char *name)
{
	int i;

	for (i = 0; i < KSTUB_CLKS; i++)
		if (cores[i].used && !strcmp(cores[i].name, name))
			return &cores[i];
	return NULL;
}

int kstub_clk_add(const char *name, unsigned long rate)
{
	int i;

	pthread_mutex_lock(&clk_lock);
	if (!name || core_find(name)) {
		pthread_mutex_unlock(&clk_lock);
		return -1;
	}
	for (i = 0; i < KSTUB_CLKS && cores[i].used; i++)
		;
	if (i == KSTUB_CLKS) {
		pthread_mutex_unlock(&clk_lock);
		return -1;
	}
	memset(&cores[i], 0, sizeof(cores[i]));
	snprintf(cores[i].name, sizeof(cores[i].name), "%s", name);
	cores[i].rate = rate;
	cores[i].used = 1;
	pthread_mutex_unlock(&clk_lock);
	return 0;
}

void kstub_clk_remove(const char *name)
{
	struct clk_core *c;
	int i;

	pthread_mutex_lock(&clk_lock);
	c = core_find(name);
	if (c) {
		if (c->users || c->prepared || c->enabled)
			kstub_fault("clock %s removed with %d users, prepared %d, enabled %d", name,
				    c->users, c->prepared, c->enabled);
		for (i = 0; i < KSTUB_CLKS; i++)
			if (cores[i].parent == c)
				cores[i].parent = NULL;
		c->used = 0;
	}
	pthread_mutex_unlock(&clk_lock);
}

static unsigned long rate_of(const struct clk_core *c)
{
	int hops = 0;

	while (c && !c->rate && hops++ < KSTUB_CLKS)
		c = c->parent;
	return c ? c->rate : 0;
}

/* What a test reads of a clock: -1 (or 0, or "") for a clock not there. */
long kstub_clk_rate(const char *name)
{
	struct clk_core *c;
	long r;

	pthread_mutex_lock(&clk_lock);
	c = core_find(name);
	r = c ? (long)rate_of(c) : -1;
	pthread_mutex_unlock(&clk_lock);
	return r;
}

const char *kstub_clk_parent(const char *name)
{
	struct clk_core *c;
	const char *p;

	pthread_mutex_lock(&clk_lock);
	c = core_find(name);
	p = c && c->parent ? c->parent->name : "";
	pthread_mutex_unlock(&clk_lock);
	return p;
}

static int core_field(const char *name, size_t off)
{
	struct clk_core *c;
	int v;

	pthread_mutex_lock(&clk_lock);
	c = core_find(name);
	v = c ? *(int *)((char *)c + off) : -1;
	pthread_mutex_unlock(&clk_lock);
	return v;
}

int kstub_clk_phase(const char *name) { return core_field(name, offsetof(struct clk_core, phase)); }
int kstub_clk_prepared(const char *name)
{
	return core_field(name, offsetof(struct clk_core, prepared));
}
int kstub_clk_enabled(const char *name) { return core_field(name, offsetof(struct clk_core, enabled)); }
int kstub_clk_users(const char *name) { return core_field(name, offsetof(struct clk_core, users)); }

static struct clk *clk_lookup(const char *con_id)
{
	struct clk_core *c;
	struct clk *h;

	if (!con_id)
		return (struct clk *)(long)-ENOENT_NR;
	if (kstub_failpoint("clk_get"))
		return (struct clk *)(long)-ENOENT_NR;
	pthread_mutex_lock(&clk_lock);
	c = core_find(con_id);
	if (!c) {
		pthread_mutex_unlock(&clk_lock);
		return (struct clk *)(long)-ENOENT_NR;
	}
	h = calloc(1, sizeof(*h));
	h->core = c;
	h->magic = CLK_MAGIC;
	c->users++;
	pthread_mutex_unlock(&clk_lock);
	kstub_ledger_add("clk", (uint64_t)(uintptr_t)h, "%s", con_id);
	return h;
}

struct clk *clk_get(struct device *dev, const char *id)
{
	kstub_check_may_sleep("clk_get()");
	if (!id && dev && dev->kstub)
		id = ((struct platform_device *)((char *)dev - offsetof(struct platform_device, dev)))->name;
	return clk_lookup(id);
}

static int is_err(const struct clk *clk)
{
	return (unsigned long)clk >= (unsigned long)-4095;
}

/*
 * The calls that look into the handle past the NULL check: the kernel
 * dereferences an error pointer there (an oops), so it is a fault here.
 */
static int err_handle(const struct clk *clk, const char *what)
{
	if (!is_err(clk))
		return 0;
	kstub_fault("%s of an error pointer", what);
	return 1;
}

/* A handle check: the magic catches a put handle used again. */
static struct clk_core *core_of(struct clk *clk, const char *what)
{
	if (clk->magic != CLK_MAGIC && clk->magic != CLK_BORROWED) {
		kstub_fault("%s on a clock handle that is not one (put already?)", what);
		return NULL;
	}
	return clk->core;
}

void clk_put(struct clk *clk)
{
	struct clk_core *c;

	if (!clk)
		return;
	if (err_handle(clk, "clk_put()"))	/* WARN_ON_ONCE in the kernel */
		return;
	kstub_check_may_sleep("clk_put()");
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_put()");
	if (c && clk->magic == CLK_BORROWED) {
		kstub_fault("clk_put() of the borrowed handle clk_get_parent() gave");
		c = NULL;
	} else if (c) {
		c->users--;
		clk->magic = 0;
	}
	pthread_mutex_unlock(&clk_lock);
	if (!c)
		return;
	kstub_ledger_del("clk", (uint64_t)(uintptr_t)clk);
	free(clk);
}

int clk_prepare(struct clk *clk)
{
	struct clk_core *c;

	kstub_check_may_sleep("clk_prepare()");
	if (!clk)
		return 0;
	if (err_handle(clk, "clk_prepare()"))
		return -EINVAL_NR;
	if (kstub_failpoint("clk_prepare"))
		return -ENOMEM_NR;
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_prepare()");
	if (c)
		c->prepared++;
	pthread_mutex_unlock(&clk_lock);
	if (c)
		kstub_ledger_add("clk_prepare", (uint64_t)(uintptr_t)c, "%s", c->name);
	return c ? 0 : -EINVAL_NR;
}

void clk_unprepare(struct clk *clk)
{
	struct clk_core *c;
	int ok = 0;

	kstub_check_may_sleep("clk_unprepare()");
	if (!clk || is_err(clk))
		return;
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_unprepare()");
	if (c && c->prepared == 0)
		kstub_fault("clock %s already unprepared", c->name);
	else if (c && c->prepared == 1 && c->enabled)
		kstub_fault("unpreparing clock %s while it is enabled", c->name);
	else if (c)
		ok = c->prepared--;
	pthread_mutex_unlock(&clk_lock);
	if (ok)
		kstub_ledger_del("clk_prepare", (uint64_t)(uintptr_t)c);
}

int clk_enable(struct clk *clk)
{
	struct clk_core *c;
	int ret = 0;

	if (!clk)
		return 0;
	if (err_handle(clk, "clk_enable()"))
		return -EINVAL_NR;
	if (kstub_failpoint("clk_enable"))
		return -EINVAL_NR;
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_enable()");
	if (c && !c->prepared) {
		kstub_fault("enabling unprepared clock %s", c->name);
		ret = -ESHUTDOWN_NR;
	} else if (c) {
		c->enabled++;
	}
	pthread_mutex_unlock(&clk_lock);
	if (c && !ret)
		kstub_ledger_add("clk_enable", (uint64_t)(uintptr_t)c, "%s", c->name);
	return c ? ret : -EINVAL_NR;
}

void clk_disable(struct clk *clk)
{
	struct clk_core *c;
	int ok = 0;

	if (!clk || is_err(clk))
		return;
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_disable()");
	if (c && c->enabled == 0)
		kstub_fault("clock %s already disabled", c->name);
	else if (c)
		ok = c->enabled--;
	pthread_mutex_unlock(&clk_lock);
	if (ok)
		kstub_ledger_del("clk_enable", (uint64_t)(uintptr_t)c);
}

unsigned long clk_get_rate(struct clk *clk)
{
	unsigned long r = 0;

	if (!clk || err_handle(clk, "clk_get_rate()"))
		return 0;
	kstub_check_may_sleep("clk_get_rate()");
	pthread_mutex_lock(&clk_lock);
	if (core_of(clk, "clk_get_rate()"))
		r = rate_of(clk->core);
	pthread_mutex_unlock(&clk_lock);
	return r;
}

int clk_set_rate(struct clk *clk, unsigned long rate)
{
	struct clk_core *c;

	kstub_check_may_sleep("clk_set_rate()");
	if (!clk)
		return 0;
	if (err_handle(clk, "clk_set_rate()") || !rate)
		return -EINVAL_NR;
	if (kstub_failpoint("clk_set_rate"))
		return -EINVAL_NR;
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_set_rate()");
	if (c)
		c->rate = rate;
	pthread_mutex_unlock(&clk_lock);
	return c ? 0 : -EINVAL_NR;
}

int clk_set_parent(struct clk *clk, struct clk *parent)
{
	struct clk_core *c, *p, *a;
	int ret = 0;

	kstub_check_may_sleep("clk_set_parent()");
	if (!clk)
		return 0;
	if (err_handle(clk, "clk_set_parent()") || !parent || err_handle(parent, "clk_set_parent()"))
		return -EINVAL_NR;
	if (kstub_failpoint("clk_set_parent"))
		return -EINVAL_NR;
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_set_parent()");
	p = core_of(parent, "clk_set_parent()");
	for (a = p; a && c && !ret; a = a->parent)
		if (a == c)
			ret = -EINVAL_NR;	/* a loop */
	if (c && p && !ret)
		c->parent = p;
	pthread_mutex_unlock(&clk_lock);
	return c && p ? ret : -EINVAL_NR;
}

/* The parent's own handle, borrowed as in the kernel: the caller never puts it. */
struct clk *clk_get_parent(struct clk *clk)
{
	struct clk_core *c;
	struct clk *h = NULL;

	if (!clk || err_handle(clk, "clk_get_parent()"))
		return NULL;
	kstub_check_may_sleep("clk_get_parent()");
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_get_parent()");
	if (c && c->parent) {
		static struct clk parents[KSTUB_CLKS];
		size_t i = (size_t)(c->parent - cores);

		parents[i].core = c->parent;
		parents[i].magic = CLK_BORROWED;
		h = &parents[i];
	}
	pthread_mutex_unlock(&clk_lock);
	return h;
}

int clk_set_phase(struct clk *clk, int degrees)
{
	struct clk_core *c;

	if (!clk)
		return 0;
	if (err_handle(clk, "clk_set_phase()"))
		return -EINVAL_NR;
	kstub_check_may_sleep("clk_set_phase()");
	if (kstub_failpoint("clk_set_phase"))
		return -EINVAL_NR;
	degrees %= 360;
	if (degrees < 0)
		degrees += 360;
	pthread_mutex_lock(&clk_lock);
	c = core_of(clk, "clk_set_phase()");
	if (c)
		c->phase = degrees;
	pthread_mutex_unlock(&clk_lock);
	return c ? 0 : -EINVAL_NR;
}

int clk_get_phase(struct clk *clk)
{
	int p = 0;

	if (!clk || err_handle(clk, "clk_get_phase()"))
		return 0;
	kstub_check_may_sleep("clk_get_phase()");
	pthread_mutex_lock(&clk_lock);
	if (core_of(clk, "clk_get_phase()"))
		p = clk->core->phase;
	pthread_mutex_unlock(&clk_lock);
	return p;
}
