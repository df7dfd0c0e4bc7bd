/*
 * The media library: its memory calls (named allocations of media memory,
 * pool blocks with their mappings, and the cache flush that makes CPU
 * writes visible to the accelerators and is also called before the CPU
 * reads what they wrote), and the calls and objects its vendor extensions
 * use: the memory-pool and flow descriptors it keeps open, its debug
 * levels and log sink, its graphics, on-screen, output and encoder calls.
 * Nonzero results of the memory calls are failures.
 */
#ifndef MEDIAL_H
#define MEDIAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- debug output ---- */

/* Per-module debug levels, one pointer per module (NULL: module silent). */
enum {
	MDX_DBG_COMMON = 0,
	MDX_DBG_VIDEOCAP = 1,
	MDX_DBG_VIDEOPROC = 2,
	MDX_DBG_AUDIOCAP = 6,
	MDX_DBG_AUDIOOUT = 7,
	MDX_DBG_AUDIOENC = 8,
	MDX_DBG_AUDIODEC = 9,
	MDX_DBG_NUM = 16,
};
extern uint32_t *mdx_flow_dbg_lvl[MDX_DBG_NUM];
/* printf-like sink of the media library's trace lines. */
int medial_flow_log_p(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* ---- common memory ---- */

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

/* Descriptor of "/dev/crvmpp", opened by the library's memory init;
 * negative while common memory is not initialised. */
extern int crvmpp_hdl;

/* Descriptor of the media-flow device; 0 or less when it is not open. */
int _mdx_common_get_fd(void);

int mdx_common_mem_cache_sync(void *virt_addr, uint32_t size, uint32_t dir);
/* 1 when [phy_addr, phy_addr + size) is media memory, else 0. */
int mdx_common_chk_if_medial_mem(uint64_t phy_addr, uint32_t size);
/* Makes the library take hot-plugged memory into account. */
int mdx_common_rescan_linux_mem(void);

/* ---- graphics ---- */

/* Media image descriptor as the library's image calls take it. */
#define MDX_PXLFMT_YUV420	0x520C0420u /* two planes */
#define MDX_PXLFMT_Y8		0x51080400u
#define MDX_PXLFMT_ARGB8888	0x21208888u
#define MDX_PXLFMT_RGB888_PLANAR 0x23180888u
#define MDX_PXLFMT_YUV422_PACKED 0x52100422u
#define MDX_PXLFMT_YUYV		0x51100422u

typedef struct mdx_img {
	uint32_t width;
	uint32_t height;
	uint32_t pxlfmt;
	uint32_t reserved0;
	uint64_t phy_addr[3];
	uint32_t loff[3];
	uint8_t reserved1[68];
} mdx_img;

/* The graphics driver's image, filled by copy_mdx_img_to_gfx. */
typedef struct gfx_img {
	uint8_t data[120];
} gfx_img;

/* 0, or an error code when the descriptor cannot be converted. */
int copy_mdx_img_to_gfx(const mdx_img *img, gfx_img *out);

/* The driver's command block, laid out by libvmedia (vmedia_medial.h). */
struct gfx_cmd_block;

/* Fills a whole block (header included) for a scale with DMA flush. */
int config_scale_param(struct gfx_cmd_block *block, const void *param, uint32_t arg);

/* The library's own graphics calls. */
int _mdx_gfx_copy(void *param, int flush, int engine);
int _mdx_gfx_rotate(void *param, int flush);
int _mdx_gfx_draw_rect(void *param, int flush);
int _mdx_gfx_draw_line(void *param, int flush);
int _mdx_gfx_add_draw_line_list(void *list, void *param, uint32_t num, int flush);
int _mdx_gfx_add_draw_rect_list(void *list, void *param, uint32_t num, int flush);

/* ---- video output and frame-buffer layers ("/dev/fb_misc") ---- */

int mdx_videoout_set(uint32_t path_id, uint32_t kind, void *record);
/* The rle value of a frame-buffer layer. */
int _mdx_videoout_query_fb_rle(uint32_t dev_idx, uint32_t fb_id, int layer);

/* ---- on-screen objects of the video process ---- */

int _mdx_osg_set_vpe_mask(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_vpe_mosaic(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_ime_fisheye(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_vproc_polygon_mask(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_vpe_polygon_mask(uint32_t unit, uint32_t port, uint32_t obj, void *param);

/* ---- vendor entries of the audio and encoder units ---- */

int _mdx_audiocap_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id,
					    uint32_t value);
int _mdx_audioout_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id,
					    uint32_t value);
int _mdx_videoenc_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id,
					    uint64_t value);
/* kind and record as vmedia_medial.h lays them out. */
int mdx_videoenc_set(uint32_t path_id, uint32_t kind, void *record);
int _mdx_get_struct_param(uint32_t unit, uint32_t port, uint32_t param_id, void *buf,
			  uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
