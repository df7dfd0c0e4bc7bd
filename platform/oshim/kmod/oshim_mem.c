// SPDX-License-Identifier: GPL-2.0
/*
 * Physically contiguous memory, physical addresses and cache maintenance.
 * Blocks come from the page allocator, so they are page aligned and their
 * physical address is the linear map's.
 */
#include <linux/kernel.h>
#include <linux/gfp.h>
#include <linux/mm.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/io.h>
#include <linux/export.h>
#ifdef CONFIG_X86
#include <asm/cacheflush.h>
#endif

#include "oshim.h"

struct vos_mem_block {
	void *va;
	size_t size;
};

int vos_mem_init_info(struct vos_mem_info *info, u32 type, u64 size, u32 attr)
{
	if (!info || type != VOS_MEM_CONTIGUOUS || size == 0 || size > SIZE_MAX)
		return VOS_E_SYS;
	memset(info, 0, sizeof(*info));
	info->type = type;
	info->size = size;
	info->attr = attr;
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_mem_init_info);

void *vos_mem_alloc_contiguous(struct vos_mem_info *info)
{
	struct vos_mem_block *b;

	if (!info || info->type != VOS_MEM_CONTIGUOUS || info->size == 0)
		return NULL;
	b = kzalloc(sizeof(*b), GFP_KERNEL);
	if (!b)
		return NULL;
	b->size = info->size;
	b->va = alloc_pages_exact(b->size, GFP_KERNEL | __GFP_ZERO | __GFP_NOWARN);
	if (!b->va) {
		kfree(b);
		return NULL;
	}
	info->pa = virt_to_phys(b->va);
	info->va = (u64)(uintptr_t)b->va;
	return b;
}
EXPORT_SYMBOL(vos_mem_alloc_contiguous);

int vos_mem_release_contiguous(void *handle)
{
	struct vos_mem_block *b = handle;

	if (!b)
		return VOS_E_SYS;
	free_pages_exact(b->va, b->size);
	kfree(b);
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_mem_release_contiguous);

/* Only linear-map addresses have a physical address worth giving. */
u64 vos_cpu_get_phy_addr(const void *addr)
{
	if (!addr || !virt_addr_valid(addr))
		return 0;
	return virt_to_phys((void *)addr);
}
EXPORT_SYMBOL(vos_cpu_get_phy_addr);

int vos_cpu_dcache_sync(void *addr, u32 size, u32 direction)
{
	if (!addr)
		return VOS_E_SYS;
	switch (direction) {
	case VOS_DCACHE_CLEAN:
	case VOS_DCACHE_CLEAN_TO_DEV:
	case VOS_DCACHE_INVALIDATE:
		break;
	default:
		return VOS_E_SYS;
	}
#ifdef CONFIG_X86
	/* Flushing writes back and invalidates: right for every direction. */
	clflush_cache_range(addr, size);
#endif
	return VOS_E_OK;
}
EXPORT_SYMBOL(vos_cpu_dcache_sync);
