/*
 * Allocates and frees kernel memory; the zeroing forms only add __GFP_ZERO.
 */
#ifndef _LINUX_SLAB_H
#define _LINUX_SLAB_H
#include <linux/types.h>
#include <linux/gfp.h>

/* A blocking allocation from atomic context fails the test. */
void *kmalloc(size_t size, gfp_t flags);
void kfree(const void *p);
static inline void *kzalloc(size_t size, gfp_t flags)
{
	return kmalloc(size, flags | __GFP_ZERO);
}
static inline void *kmalloc_array(size_t n, size_t size, gfp_t flags)
{
	/* Refuses a product that would wrap: with size 16, n may be at most SIZE_MAX / 16. Testing
	   size first avoids a division by 0. */
	if (size && n > (size_t)-1 / size)
		return NULL;
	return kmalloc(n * size, flags);
}
static inline void *kcalloc(size_t n, size_t size, gfp_t flags)
{
	return kmalloc_array(n, size, flags | __GFP_ZERO);
}
void *kmemdup(const void *src, size_t len, gfp_t flags);
#endif
