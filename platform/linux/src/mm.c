/* Page-aligned blocks for the page allocator's calls. */
#include <stdlib.h>
#include <string.h>

#include "internal.h"

#define KSTUB_PAGE 4096UL
#define KSTUB_GFP_ZERO 0x100u

static long pages_live;

long kstub_pages_live(void) { return __atomic_load_n(&pages_live, __ATOMIC_RELAXED); }

void *alloc_pages_exact(unsigned long size, unsigned int gfp)
{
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
	__atomic_add_fetch(&pages_live, 1, __ATOMIC_RELAXED);
	return p;
}

void free_pages_exact(void *virt, unsigned long size)
{
	(void)size;
	if (!virt)
		return;
	__atomic_sub_fetch(&pages_live, 1, __ATOMIC_RELAXED);
	free(virt);
}

_Bool virt_addr_valid(const void *addr) { return addr != NULL; }
