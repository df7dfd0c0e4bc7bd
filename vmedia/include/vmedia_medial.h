/* Records of libvmedia that the media library's calls take: the graphics
 * driver's command block (which config_scale_param fills for the DMA-flush
 * scale), the tagged records and kinds of mdx_videoenc_set, and the grouped
 * entries of encoder parameter 0xF078. */
#ifndef VMEDIA_MEDIAL_H
#define VMEDIA_MEDIAL_H

#include <stdint.h>

#include "medial.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- graphics commands ---- */

/* One command to "/proc/crv_gfx"; the ioctl request is the command number. */
#define GFX_CMD_VERSION 20181022u
#define GFX_CMD_PAYLOAD_SIZE 384

enum {
	GFX_CMD_422_PACKED_TO_YUYV = 10,
	GFX_CMD_ISE_SCALE_Y8 = 15,
	GFX_CMD_AFFINE = 16,
	GFX_CMD_I8_COLORKEY = 17,
	GFX_CMD_SCALE_LINK_LIST_BUF = 18,
	GFX_CMD_SCALE_LINK_LIST = 19, /* GFX_SCALE_LINK_LIST_MAX blocks in a row */
	GFX_CMD_ALPHA_BLEND = 20,
	GFX_CMD_GRPH_TRIGGER = 21,
	GFX_CMD_SET = 22,
	GFX_CMD_ALPHA_BLEND_EX = 24,
	GFX_CMD_DRAW_MASK = 25,
};
#define GFX_SCALE_LINK_LIST_MAX 8
#define GFX_GRPH_REQUEST_SIZE 496

typedef struct gfx_two_images {
	gfx_img src;
	gfx_img dst;
} gfx_two_images;

typedef struct gfx_ise_scale_y8 {
	uint32_t src_w, src_h, dst_w, dst_h;
	uint64_t src_buf;
	uint32_t src_loff;
	uint32_t reserved;
	uint64_t dst_buf;
	uint32_t dst_loff;
	uint32_t quality;
	uint32_t engine;
} gfx_ise_scale_y8;

typedef struct gfx_affine {
	uint32_t width, height;
	uint32_t plane_num;
	uint32_t reserved0;
	uint64_t src_addr[3];
	uint32_t src_loff[3];
	uint32_t reserved1;
	uint64_t dst_addr[3];
	uint32_t dst_loff[3];
	uint32_t reserved2;
	uint32_t yuv420;
	uint32_t reserved3;
	float coeff[6][3]; /* a..f, one copy per plane */
} gfx_affine;

typedef struct gfx_i8_colorkey {
	gfx_two_images img;
	uint8_t key[16];
	uint8_t param_a[8];
	uint8_t param_b[8];
} gfx_i8_colorkey;

typedef struct gfx_scale_link_list_buf {
	uint64_t addr;
	uint32_t size;
} gfx_scale_link_list_buf;

typedef struct gfx_scale_job {
	gfx_two_images img;
	uint8_t region[32];
	uint32_t method;
	uint8_t param[8];
} gfx_scale_job;

typedef struct gfx_alpha_blend {
	gfx_two_images img;
	uint8_t param_a[8];
	uint8_t param_b[8];
	uint32_t flush;
} gfx_alpha_blend;

typedef struct gfx_grph_trigger {
	uint32_t id;
	uint32_t reserved;
	uint64_t request;     /* address of the caller's request */
	uint32_t request_size; /* GFX_GRPH_REQUEST_SIZE */
	uint32_t flush;
} gfx_grph_trigger;

typedef struct gfx_set {
	uint32_t id;
} gfx_set;

typedef struct gfx_alpha_blend_ex {
	gfx_img src;
	gfx_img src2;
	gfx_img dst;
	uint8_t param_a[8];
	uint8_t param_b[8];
	uint32_t param_c;
} gfx_alpha_blend_ex;

typedef struct gfx_draw_mask {
	gfx_img dst;
	uint32_t shape; /* 1 or 2 */
	uint8_t param[8];
	uint32_t word[6];
	uint32_t param_b;
	uint32_t param_c;
	uint32_t flush;
} gfx_draw_mask;

typedef struct gfx_cmd_block {
	uint32_t version; /* GFX_CMD_VERSION */
	uint32_t cmd;
	union {
		uint8_t raw[GFX_CMD_PAYLOAD_SIZE];
		gfx_two_images two_images;
		gfx_ise_scale_y8 ise_scale_y8;
		gfx_affine affine;
		gfx_i8_colorkey i8_colorkey;
		gfx_scale_link_list_buf link_list_buf;
		gfx_scale_job scale_job;
		gfx_alpha_blend alpha_blend;
		gfx_grph_trigger grph_trigger;
		gfx_set set;
		gfx_alpha_blend_ex alpha_blend_ex;
		gfx_draw_mask draw_mask;
	} u;
} gfx_cmd_block;

/* ---- encoder records ---- */


/* Tagged records of mdx_videoenc_set kinds 19, 20 and 21 start with this. */
#define VENDOR_VIDEOENC_TAG 0xABCDEFABu
/* Kinds of mdx_videoenc_set: 10, 11 and 16 take the caller's record;
 * 19, 20 and 21 a tagged record whose sub-kind says which of these it is. */
enum {
	VENDOR_VIDEOENC_KIND_RECORD_A = 10,
	VENDOR_VIDEOENC_KIND_RECORD_B = 11,
	VENDOR_VIDEOENC_KIND_RECORD_C = 16,
	VENDOR_VIDEOENC_KIND_TAGGED_A = 19, /* sub-kinds 1 u16_u8, 2 bytes8, 3 u32, 4 bytes48_u32 */
	VENDOR_VIDEOENC_KIND_MASK = 20,	 /* sub-kind 1 mask */
	VENDOR_VIDEOENC_KIND_TAGGED_B = 21, /* sub-kinds 1 bytes40, 2 bytes8, 3 u32 */
};

typedef struct vendor_videoenc_tag {
	uint32_t tag; /* VENDOR_VIDEOENC_TAG */
	uint32_t sub_kind;
} vendor_videoenc_tag;

typedef struct vendor_videoenc_tag_u16_u8 {
	vendor_videoenc_tag head;
	uint16_t v16;
	uint8_t v8;
	uint8_t reserved;
} vendor_videoenc_tag_u16_u8;

typedef struct vendor_videoenc_tag_bytes8 {
	vendor_videoenc_tag head;
	uint8_t data[8];
} vendor_videoenc_tag_bytes8;

typedef struct vendor_videoenc_tag_u32 {
	vendor_videoenc_tag head;
	uint32_t v;
} vendor_videoenc_tag_u32;

typedef struct vendor_videoenc_tag_bytes48_u32 {
	vendor_videoenc_tag head;
	uint8_t data[48];
	uint32_t v;
} vendor_videoenc_tag_bytes48_u32;

typedef struct vendor_videoenc_tag_bytes40 {
	vendor_videoenc_tag head;
	uint8_t data[40];
} vendor_videoenc_tag_bytes40;

typedef struct vendor_videoenc_tag_mask {
	vendor_videoenc_tag head;
	uint32_t code; /* 1 or 2 */
	uint8_t param_a[16];
	uint8_t param_b[16];
	uint32_t v;
} vendor_videoenc_tag_mask;

/* The 8 entries of parameter 0xF078, grouped by field. */
typedef struct vendor_videoenc_grouped8 {
	uint32_t w0[8];
	uint8_t b1[8];
	uint8_t b2[8];
	uint32_t w1[8];
	uint8_t b0[8];
	uint64_t q[8];
} vendor_videoenc_grouped8;

#ifdef __cplusplus
}
#endif

#endif
