/*
 * kmalloc and kfree over the C library, with a header per block so that
 * a double or foreign kfree is caught, a count of live blocks for leak
 * checks, and failures that a test injects into a chosen allocation.
 */
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

#define GFP_ZERO 0x100u
#define GFP_DIRECT_RECLAIM 0x400u
#define BLOCK_MAGIC 0x6b6d616cu
#define BLOCK_FREED 0x66726565u

struct block {
	unsigned int magic;
	unsigned int pad;
	size_t size;
	unsigned char data[];
};

static long live;
static long fail_countdown = -1;

long kstub_alloc_live(void) { return __atomic_load_n(&live, __ATOMIC_RELAXED); }
void kstub_fail_alloc(long nth) { __atomic_store_n(&fail_countdown, nth, __ATOMIC_RELAXED); }
void kstub_fail_alloc_off(void) { kstub_fail_alloc(-1); }

/* True when this allocation is the one a test asked to fail. */
int kstub_alloc_should_fail(void)
{
	long n = __atomic_load_n(&fail_countdown, __ATOMIC_RELAXED);

	if (n < 0)
		return 0;
	__atomic_store_n(&fail_countdown, n - 1, __ATOMIC_RELAXED);
	return n == 0;
}

/*
 * Freed blocks wait in a small ring before they go back to the C library,
 * so that a second kfree of a recent block finds the freed mark instead of
 * reused memory.
 */
#define QUARANTINE 256
static struct block *freed_ring[QUARANTINE];
static unsigned int freed_next;
static pthread_mutex_t freed_lock = PTHREAD_MUTEX_INITIALIZER;

static void quarantine(struct block *b)
{
	struct block *old;

	pthread_mutex_lock(&freed_lock);
	old = freed_ring[freed_next];
	freed_ring[freed_next] = b;
	freed_next = (freed_next + 1) % QUARANTINE;
	pthread_mutex_unlock(&freed_lock);
	free(old);
}

void *kmalloc(size_t size, unsigned int flags)
{
	struct block *b;

	if (flags & GFP_DIRECT_RECLAIM)
		kstub_check_may_sleep("kmalloc(GFP_KERNEL)");
	if (kstub_alloc_should_fail())
		return NULL;
	b = malloc(sizeof(*b) + (size ? size : 1));
	if (!b)
		return NULL;
	b->magic = BLOCK_MAGIC;
	b->size = size;
	if (flags & GFP_ZERO)
		memset(b->data, 0, size);
	else
		memset(b->data, 0x6b, size);	/* as slub's poison: no reliance on zeroes */
	__atomic_add_fetch(&live, 1, __ATOMIC_RELAXED);
	return b->data;
}

void kfree(const void *p)
{
	struct block *b;

	if (!p)
		return;
	b = (struct block *)((unsigned char *)p - offsetof(struct block, data));
	if (b->magic != BLOCK_MAGIC) {
		kstub_fault("kfree(%p): %s", p,
			    b->magic == BLOCK_FREED ? "freed twice" : "not from kmalloc");
		return;
	}
	b->magic = BLOCK_FREED;
	__atomic_sub_fetch(&live, 1, __ATOMIC_RELAXED);
	quarantine(b);
}

/*
 * Fills the ring with blocks of its own: from here on every kfree hands
 * one block back to the C library, so a run that frees what it allocated
 * leaves the C library's heap where it was.
 */
void kstub_alloc_quarantine_fill(void)
{
	for (unsigned int i = 0; i < QUARANTINE; i++)
		kfree(kmalloc(1, 0));
}

void *kmemdup(const void *src, size_t len, unsigned int flags)
{
	void *p = kmalloc(len, flags);

	if (p)
		memcpy(p, src, len);
	return p;
}

/* vmalloc blocks are kmalloc blocks here: the same accounting and checks. */
void *vmalloc(unsigned long size)
{
	kstub_check_may_sleep("vmalloc()");
	return kmalloc(size, GFP_DIRECT_RECLAIM);
}

void *vzalloc(unsigned long size)
{
	kstub_check_may_sleep("vzalloc()");
	return kmalloc(size, GFP_DIRECT_RECLAIM | GFP_ZERO);
}

void vfree(const void *p)
{
	kfree(p);
}
