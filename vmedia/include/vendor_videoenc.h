/* Vendor parameters of the video encoder (device 0x2200, out-ports 1-16):
 * rate-control limits, GOP lengths, quality-map offsets, background and
 * motion tuning, smart regions, motion-adaptive frame rate and GOP, privacy
 * and signed-SEI switches. Items 0 to 52 set; item 38 alone is read back.
 * Most items are range-checked and handed to the media library's encoder
 * entry; a few go to the media-flow driver or to mdx_videoenc_set. A plain
 * item takes one u32 at the start of value. */
#ifndef VENDOR_VIDEOENC_H
#define VENDOR_VIDEOENC_H

#include <stdint.h>

#include "vmedia_export.h"

VMEDIA_BEGIN_DECLS

#define VENDOR_VIDEOENC_ITEM_MAX 52

/* Item 2. */
typedef struct VENDOR_VIDEOENC_JPG_RC {
	uint32_t vbr_mode_en;  /* 0-1 */
	uint32_t jpg_rc_min_q; /* 0-100 */
	uint32_t jpg_rc_max_q; /* 0-100, not below jpg_rc_min_q */
	uint32_t vbr_priority; /* 0-2 */
	uint32_t vbr_param;
} VENDOR_VIDEOENC_JPG_RC;

/* Item 24: type 0 and 1 are one mask shape, 2 the other. */
typedef struct VENDOR_VIDEOENC_MASK {
	uint32_t type;
	uint8_t param_a[16];
	uint8_t param_b[16];
	uint32_t param_c;
} VENDOR_VIDEOENC_MASK;

/* Item 40. */
typedef struct VENDOR_VIDEOENC_MAQ_DIFF {
	uint32_t maq_diff_en; /* 0-1 */
	int8_t str;	      /* -15 to 15 */
	uint8_t start_idx;    /* 0-10, below end_idx */
	uint8_t end_idx;      /* 0-10 */
	uint8_t reserved;
} VENDOR_VIDEOENC_MAQ_DIFF;

/* Item 43. */
typedef struct VENDOR_VIDEOENC_RDO_BG {
	uint32_t b_enable;	    /* 0-1 */
	uint8_t avc_bg_skip_bias;   /* 0-31 */
	int8_t hevc_bg_skip_bias;   /* -16 to 15 */
	int8_t hevc_bg_merge_bias;  /* -16 to 15 */
	uint8_t bg_bias_shift;	    /* 0-3 */
	uint8_t mode;		    /* 0-1 */
	uint8_t reserved[3];
} VENDOR_VIDEOENC_RDO_BG;

/* Item 45: 8 entries, sent grouped by field. */
#define VENDOR_VIDEOENC_ENTRY_NUM 8
typedef struct VENDOR_VIDEOENC_ENTRY {
	uint32_t w0;
	uint32_t reserved0;
	uint64_t q;
	uint8_t b0, b1, b2;
	uint8_t reserved1;
	uint32_t w1;
} VENDOR_VIDEOENC_ENTRY;

/* Item 46. */
typedef struct VENDOR_VIDEOENC_EMBEDDED_MD {
	uint32_t b_md_enable;		/* 0-1 */
	int8_t md_delta_qp;		/* -16 to 15 */
	int8_t md_user_offset;		/* -16 to 15 */
	uint16_t md_boundary_thr;	/* 0-1000 */
	uint32_t b_motion_filter_enable; /* 0-1 */
	uint8_t motion_filter_thr;	/* 0-7 */
	int8_t motion_filter_delta_qp;	/* -16 to 15 */
	uint8_t reserved[2];
} VENDOR_VIDEOENC_EMBEDDED_MD;

/* Item 47. */
typedef struct VENDOR_VIDEOENC_SMART_ROI {
	uint32_t enable; /* 0-1 */
	uint8_t param[5];
	uint8_t mode; /* 0-1 */
	uint8_t reserved[2];
} VENDOR_VIDEOENC_SMART_ROI;

/* Item 48. */
#define VENDOR_VIDEOENC_SMART_BBOX_MAX 32
typedef struct VENDOR_VIDEOENC_SMART_BBOX {
	uint8_t head[8];
	uint8_t bbox_num; /* 0-32 */
	uint8_t reserved0[3];
	uint8_t box[VENDOR_VIDEOENC_SMART_BBOX_MAX][20];
	uint8_t reserved1[4];
	uint64_t tail;
} VENDOR_VIDEOENC_SMART_BBOX;

/* Item 49. */
typedef struct VENDOR_VIDEOENC_DYNAMIC_FR {
	uint32_t enable; /* 0-1 */
	uint32_t param;
	uint32_t motion_sensitivity; /* 0-15 */
} VENDOR_VIDEOENC_DYNAMIC_FR;

/* Item 50. */
typedef struct VENDOR_VIDEOENC_DYNAMIC_GOP {
	uint32_t enable;	     /* 0-1 */
	uint32_t max_gop;	     /* 0-4096 */
	uint32_t motion_sensitivity; /* 0-15 */
} VENDOR_VIDEOENC_DYNAMIC_GOP;

VMEDIA_API int vendor_videoenc_set(uint32_t path_id, uint32_t item, void *value);
/* Item 38 fills 24 bytes at out; any other item gives 0. */
VMEDIA_API int vendor_videoenc_get(uint32_t path_id, uint32_t item, void *out);

VMEDIA_END_DECLS

#endif
