/* Common media memory: pools on the memory-pool device that the media
 * library keeps open, fixed pools mapped into the caller, block locking,
 * cache maintenance, memory queries, memory hot-plug through sysfs, and the
 * maximum buffer size of a frame under the process-wide buffer
 * configuration. The media library must be loaded, and its common memory
 * initialised, before these calls are made. */
#ifndef VENDOR_COMMON_H
#define VENDOR_COMMON_H

#include <stdint.h>

#include "vmedia_export.h"

VMEDIA_BEGIN_DECLS

/* Parameter ids of vendor_common_mem_set and vendor_common_mem_get. */
typedef enum VENDOR_COMMON_MEM_ITEM {
	VENDOR_COMMON_MEM_ITEM_HOTPLUG = 0,	  /* set: VENDOR_COMMON_MEM_HOTPLUG */
	VENDOR_COMMON_MEM_ITEM_BRIDGE_MEM = 1,	  /* get: VENDOR_COMMON_MEM_BRIDGE */
	VENDOR_COMMON_MEM_ITEM_MAX_FREE_BLK = 2,  /* get: VENDOR_COMMON_MEM_FREE_BLK */
	VENDOR_COMMON_MEM_ITEM_POOL_RANGE = 3,	  /* get: VENDOR_COMMON_MEM_POOL_RANGE */
	VENDOR_COMMON_MEM_ITEM_MAX_FREE_BLK2 = 4, /* get: VENDOR_COMMON_MEM_FREE_BLK */
	VENDOR_COMMON_MEM_ITEM_VA2PA = 5,	  /* get: VENDOR_COMMON_MEM_VA2PA */
	VENDOR_COMMON_MEM_ITEM_MAX_BUF_CFG = 6,	  /* set: VENDOR_COMMON_MAX_BUF_CFG */
} VENDOR_COMMON_MEM_ITEM;

/* Memory to add to Linux; both aligned to the memory block size. */
typedef struct VENDOR_COMMON_MEM_HOTPLUG {
	uint64_t phy_addr;
	uint32_t size;
} VENDOR_COMMON_MEM_HOTPLUG;

typedef struct VENDOR_COMMON_MEM_BRIDGE {
	uint64_t phy_addr; /* out */
	uint32_t size;	   /* out */
} VENDOR_COMMON_MEM_BRIDGE;

typedef struct VENDOR_COMMON_MEM_FREE_BLK {
	uint32_t ddr_id;
	uint32_t size; /* out: largest free block */
} VENDOR_COMMON_MEM_FREE_BLK;

typedef struct VENDOR_COMMON_MEM_POOL_RANGE {
	uint32_t ddr_id;
	uint64_t phy_addr; /* out */
	uint32_t size;	   /* out */
} VENDOR_COMMON_MEM_POOL_RANGE;

typedef struct VENDOR_COMMON_MEM_VA2PA {
	uint64_t virt_addr;
	uint64_t phy_addr;  /* out */
	uint32_t word;	    /* out: the driver's third word */
	uint32_t is_medial; /* out: the media library's verdict on (phy_addr, word) */
} VENDOR_COMMON_MEM_VA2PA;

/* What the maximum buffer size is computed for. */
typedef struct VENDOR_COMMON_MAX_BUF_CFG {
	uint32_t md_func;	     /* motion-detection data after YUV frames */
	uint32_t vprc_max_in_w;	     /* pixels */
	uint32_t vprc_max_in_h;	     /* pixels */
	uint32_t eis_func;	     /* stabilisation data after frames */
	uint32_t gyro_max_num;	     /* gyro samples per frame, at most 256 */
	uint32_t raw_compress_ratio; /* percent, 41 to 59 */
} VENDOR_COMMON_MAX_BUF_CFG;

/* Process-wide; initially {1, 3840, 2160, 0, 32, 41}. */
VMEDIA_API extern VENDOR_COMMON_MAX_BUF_CFG vendor_common_max_buf_cfg;

/* One entry of the pool table of vendor_common_mem_relayout; an entry whose
 * third word is 0 is not in use. */
#define VENDOR_COMMON_POOL_TABLE_NUM 128
#define VENDOR_COMMON_POOL_MAX 32
typedef struct VENDOR_COMMON_POOL_LAYOUT {
	uint32_t word[4];
	uint8_t reserved[16];
} VENDOR_COMMON_POOL_LAYOUT;

VMEDIA_API int vendor_common_mem_set(uint32_t id, void *param);
VMEDIA_API int vendor_common_mem_get(uint32_t id, void *param);

/* Creates a fixed pool and maps it read-write into the caller. The driver
 * gives a fixed pool no handle, so there is nothing to destroy it with. */
VMEDIA_API int vendor_common_mem_alloc_fixed_pool(const char *name, uint64_t *phy_addr,
						  void **virt_addr, uint32_t size, uint32_t ddr_id);
/* table: VENDOR_COMMON_POOL_TABLE_NUM entries, at most VENDOR_COMMON_POOL_MAX
 * in use. A failure closes the memory-pool descriptor of the media library. */
VMEDIA_API int vendor_common_mem_relayout(const VENDOR_COMMON_POOL_LAYOUT *table);
VMEDIA_API int vendor_common_mem_cache_sync(void *virt_addr, uint32_t size, uint32_t dir);
VMEDIA_API int vendor_common_mem_cache_sync_all(void *virt_addr, uint32_t size, uint32_t dir);
/* The pool handle, or VENDOR_COMMON_POOL_FAIL. */
#define VENDOR_COMMON_POOL_FAIL 0xFFFFFFFFu
VMEDIA_API uint32_t vendor_common_mem_create_pool(const char *name, uint32_t blk_size,
						  uint32_t blk_cnt, uint32_t ddr_id);
VMEDIA_API int vendor_common_mem_destroy_pool(uint32_t pool);
VMEDIA_API int vendor_common_mem_lock_block(uint64_t blk);

VMEDIA_API uint32_t _vendor_common_mem_calc_vcap_extra_size_for_eis(void);
VMEDIA_API uint32_t _vendor_common_mem_calc_vprc_extra_size_for_eis(void);
/* Bytes of the largest buffer a width x height frame of pxlfmt needs; 0 for
 * an unknown format or a size beyond 32 bits. */
VMEDIA_API uint32_t vendor_common_mem_calc_max_buf_size(uint32_t width, uint32_t height,
							uint32_t pxlfmt);
/* A single DDR: always 0. */
VMEDIA_API int vendor_common_get_ddrid(uint32_t arg0, uint32_t arg1, uint32_t *ddr_id);

VMEDIA_END_DECLS

#endif
