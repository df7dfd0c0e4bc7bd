/*
 * The media library's memory calls: named allocations of media memory,
 * pool blocks with their mappings, and the cache flush that makes CPU
 * writes visible to the accelerators (and is also called before the CPU
 * reads what they wrote). Nonzero results are failures.
 */
#ifndef MEDIAL_H
#define MEDIAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 on success, with the physical and virtual address stored. */
int mdx_common_mem_alloc(const char *name, uint64_t *pa, void **va, uint32_t size, int ddr);
int mdx_common_mem_free(uint64_t pa, void *va);
int mdx_common_mem_flush_cache(void *va, uint32_t size);
/* A block handle, or -1. */
int64_t mdx_common_mem_get_block(int pool, uint32_t size, int ddr);
/* The block's physical address, or 0. */
uint64_t mdx_common_mem_blk2pa(int64_t blk);
/* A virtual address, or NULL. */
void *mdx_common_mem_mmap(int cached, uint64_t pa, uint32_t size);
int mdx_common_mem_munmap(void *va, uint32_t size);
int mdx_common_mem_release_block(int64_t blk);

#ifdef __cplusplus
}
#endif

#endif
