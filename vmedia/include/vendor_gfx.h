/* 2D graphics commands: scaling, affine transforms, colour-key copies,
 * alpha blending, format conversion and mask drawing, each sent as one
 * command block to the graphics driver's node "/proc/crv_gfx", and wrappers
 * of the media library's own graphics calls that do not flush. Images are
 * the media library's image descriptors (mdx_img). */
#ifndef VENDOR_GFX_H
#define VENDOR_GFX_H

#include <stdint.h>

#include "medial.h"
#include "vmedia_export.h"

VMEDIA_BEGIN_DECLS

/* Source and destination formats equal: YUV 4:2:0, Y8 or ARGB8888. */
typedef struct VENDOR_GFX_ALPHA_BLEND {
	mdx_img src;
	mdx_img dst;
	uint8_t param_a[8]; /* passed to the driver unread */
	uint8_t param_b[8];
} VENDOR_GFX_ALPHA_BLEND;

typedef struct VENDOR_GFX_ALPHA_BLEND_EX {
	mdx_img src;
	mdx_img src2;
	mdx_img dst;
	uint8_t param_a[8]; /* passed to the driver unread */
	uint8_t param_b[8];
	uint32_t param_c;
} VENDOR_GFX_ALPHA_BLEND_EX;

/* Y8 scaling; line offsets at least the widths. */
typedef struct VENDOR_GFX_ISE_SCALE_Y8 {
	uint32_t src_w, src_h, dst_w, dst_h;
	uint64_t src_buf;
	uint32_t src_loff;
	uint64_t dst_buf;
	uint32_t dst_loff;
	uint32_t quality; /* 0-4 */
	uint32_t engine;  /* 0-1 */
} VENDOR_GFX_ISE_SCALE_Y8;

/* Same size and format (YUV 4:2:0, RGB888 planar or Y8) on both sides;
 * x' = a x + b y + c, y' = d x + e y + f. */
typedef struct VENDOR_GFX_AFFINE {
	mdx_img src;
	mdx_img dst;
	float coeff[6]; /* a, b, c, d, e, f */
} VENDOR_GFX_AFFINE;

typedef struct VENDOR_GFX_I8_COLORKEY {
	mdx_img src;
	mdx_img dst;
	uint8_t key[16]; /* passed to the driver unread */
	uint8_t param_a[8];
	uint8_t param_b[8];
} VENDOR_GFX_I8_COLORKEY;

typedef struct VENDOR_GFX_SCALE_LINK_LIST_BUF {
	uint64_t addr;
	uint32_t size;
} VENDOR_GFX_SCALE_LINK_LIST_BUF;

/* One job of vendor_gfx_scale_link_list. */
#define VENDOR_GFX_SCALE_JOB_MAX 8
typedef struct VENDOR_GFX_SCALE_JOB {
	mdx_img src;
	mdx_img dst;
	uint8_t region[32]; /* passed to the driver unread */
	uint32_t quality;   /* 0-4 */
	uint8_t param[8];   /* passed to the driver unread */
} VENDOR_GFX_SCALE_JOB;

/* The formats are set by the call: 4:2:2 packed source, YUYV destination
 * whose plane-0 line offset is twice the source's. */
typedef struct VENDOR_GFX_422_PACKED_TO_YUYV {
	mdx_img src;
	mdx_img dst;
} VENDOR_GFX_422_PACKED_TO_YUYV;

typedef struct VENDOR_GFX_DRAW_MASK {
	mdx_img dst;
	uint8_t param[8];  /* passed to the driver unread */
	uint32_t word[6];  /* sent as words 1, 3, 5, 0, 2, 4 */
	uint32_t param_b;
	uint32_t type;	   /* 0 or 1 */
	uint32_t param_c;
} VENDOR_GFX_DRAW_MASK;

VMEDIA_API int vendor_gfx_grph_trigger(uint32_t id, void *request);
VMEDIA_API int vendor_gfx_grph_trigger_no_flush(uint32_t id, void *request);
VMEDIA_API int vendor_gfx_alpha_blend(VENDOR_GFX_ALPHA_BLEND *param);
VMEDIA_API int vendor_gfx_alpha_blend_no_flush(VENDOR_GFX_ALPHA_BLEND *param);
VMEDIA_API int vendor_gfx_alpha_blend_ex(VENDOR_GFX_ALPHA_BLEND_EX *param);
VMEDIA_API int vendor_gfx_ise_scale_y8(VENDOR_GFX_ISE_SCALE_Y8 *param);
VMEDIA_API int vendor_gfx_affine(VENDOR_GFX_AFFINE *param);
VMEDIA_API int vendor_gfx_I8_colorkey(VENDOR_GFX_I8_COLORKEY *param);
VMEDIA_API int vendor_gfx_scale_link_list_buf(VENDOR_GFX_SCALE_LINK_LIST_BUF *param);
/* Keeps the graphics node open for the rest of the process. */
VMEDIA_API int vendor_gfx_scale_link_list(VENDOR_GFX_SCALE_JOB *jobs, int num);
VMEDIA_API int vendor_gfx_scale_dma_flush(void *param, uint32_t arg);
VMEDIA_API int vendor_gfx_422_packed_to_yuyv(VENDOR_GFX_422_PACKED_TO_YUYV *param);
VMEDIA_API int vendor_gfx_set(uint32_t id, uint32_t param_id, void *value);
VMEDIA_API int vendor_gfx_draw_mask(VENDOR_GFX_DRAW_MASK *param, int flush);

VMEDIA_API int vendor_gfx_copy_no_flush(void *param);
VMEDIA_API int vendor_gfx_copy_no_flush_eng2(void *param);
VMEDIA_API int vendor_gfx_rotate_no_flush(void *param);
VMEDIA_API int vendor_gfx_draw_rect_no_flush(void *param);
VMEDIA_API int vendor_gfx_draw_line_no_flush(void *param);
VMEDIA_API int vendor_gfx_add_draw_line_list_no_flush(void *list, void *param, uint32_t num);
VMEDIA_API int vendor_gfx_add_draw_rect_list_no_flush(void *list, void *param, uint32_t num);

VMEDIA_END_DECLS

#endif
