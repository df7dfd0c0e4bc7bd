/*
 * Page-aligned blocks for the page allocator's calls, placed in a fake
 * physical map: each block gets a physical address of its own at 36 GiB
 * and up (beyond 32 bits, within the 36 that the camera's SoC decodes),
 * with a free page between blocks, so that a driver that drops the high
 * bits or runs past a block is caught. virt_to_phys() translates inside a
 * block; a device model reaches memory through kstub_phys_to_virt() as
 * its DMA would, and gets NULL for an address outside every block.
 */
#include <inttypes.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

#define KSTUB_PAGE 4096UL
#define KSTUB_GFP_ZERO 0x100u
#define PHYS_BASE 0x900000000ULL
#define PHYS_END 0x1000000000ULL	/* 64 GiB: the 36-bit limit */

struct block {
	char *va;
	size_t size;
	uint64_t pa;
	struct block *next;	/* sorted by pa */
};

static pthread_mutex_t mm_lock = PTHREAD_MUTEX_INITIALIZER;
static struct block *blocks;
static long pages_live;

long kstub_pages_live(void) { return __atomic_load_n(&pages_live, __ATOMIC_RELAXED); }

/* First fit in the physical map, a guard page after every block. */
static uint64_t place(size_t size, struct block ***where)
{
	uint64_t pa = PHYS_BASE;
	struct block **pp;

	for (pp = &blocks; *pp; pp = &(*pp)->next) {
		if (pa + size + KSTUB_PAGE <= (*pp)->pa)
			break;
		pa = (*pp)->pa + (*pp)->size + KSTUB_PAGE;
	}
	*where = pp;
	return pa + size <= PHYS_END ? pa : 0;
}

void *alloc_pages_exact(unsigned long size, unsigned int gfp)
{
	struct block *b, **pp;
	uint64_t pa;
	void *p;

	if (gfp & 0x400u)	/* __GFP_DIRECT_RECLAIM: may sleep */
		kstub_check_may_sleep("alloc_pages_exact()");
	if (kstub_alloc_should_fail() || !size)
		return NULL;
	size = (size + KSTUB_PAGE - 1) & ~(KSTUB_PAGE - 1);
	if (posix_memalign(&p, KSTUB_PAGE, size))
		return NULL;
	if (gfp & KSTUB_GFP_ZERO)
		memset(p, 0, size);
	else
		memset(p, 0x6b, size);
	pthread_mutex_lock(&mm_lock);
	pa = place(size, &pp);
	if (!pa) {
		pthread_mutex_unlock(&mm_lock);
		free(p);
		return NULL;
	}
	b = calloc(1, sizeof(*b));
	b->va = p;
	b->size = size;
	b->pa = pa;
	b->next = *pp;
	*pp = b;
	pthread_mutex_unlock(&mm_lock);
	__atomic_add_fetch(&pages_live, 1, __ATOMIC_RELAXED);
	kstub_ledger_add("pages", pa, "%#" PRIx64 "+%#zx", pa, (size_t)size);
	return p;
}

void free_pages_exact(void *virt, unsigned long size)
{
	struct block **pp, *b = NULL;

	(void)size;
	if (!virt)
		return;
	pthread_mutex_lock(&mm_lock);
	for (pp = &blocks; *pp; pp = &(*pp)->next) {
		if ((*pp)->va == virt) {
			b = *pp;
			*pp = b->next;
			break;
		}
	}
	pthread_mutex_unlock(&mm_lock);
	if (!b) {
		kstub_fault("free_pages_exact(%p) of a block not allocated", virt);
		return;
	}
	__atomic_sub_fetch(&pages_live, 1, __ATOMIC_RELAXED);
	kstub_ledger_del("pages", b->pa);
	free(b->va);
	free(b);
}

static struct block *block_of_va(const void *addr)
{
	struct block *b;

	for (b = blocks; b; b = b->next)
		if ((const char *)addr >= b->va && (const char *)addr < b->va + b->size)
			return b;
	return NULL;
}

_Bool virt_addr_valid(const void *addr)
{
	_Bool ok;

	pthread_mutex_lock(&mm_lock);
	ok = addr && block_of_va(addr);
	pthread_mutex_unlock(&mm_lock);
	return ok;
}

uint64_t virt_to_phys(const volatile void *addr)
{
	struct block *b;
	uint64_t pa = 0;

	pthread_mutex_lock(&mm_lock);
	b = block_of_va((const void *)addr);
	if (b)
		pa = b->pa + (uint64_t)((const char *)addr - b->va);
	pthread_mutex_unlock(&mm_lock);
	if (!b)
		kstub_fault("virt_to_phys(%p): not in a page-allocator block", (const void *)addr);
	return pa;
}

void *kstub_phys_to_virt(uint64_t pa, size_t len)
{
	struct block *b;
	void *va = NULL;

	pthread_mutex_lock(&mm_lock);
	for (b = blocks; b; b = b->next) {
		if (pa >= b->pa && pa + len <= b->pa + b->size && pa + len >= pa) {
			va = b->va + (pa - b->pa);
			break;
		}
	}
	pthread_mutex_unlock(&mm_lock);
	return va;
}

void *phys_to_virt(uint64_t pa)
{
	void *va = kstub_phys_to_virt(pa, 1);

	if (!va)
		kstub_fault("phys_to_virt(%#" PRIx64 "): no block there", pa);
	return va;
}
