/* Vendor parameters of the video flow units (capture, video process,
 * decoder, output) that the media library's standard calls do not cover,
 * each one request to the kernel media-flow driver on the media library's
 * flow descriptor; a few items call the media library instead, and the
 * output also drives the frame-buffer layers of "/dev/fb_misc".
 *
 * Devices: capture 0x2000-0x200D, output 0x2100-0x2101, video process
 * 0x2400-0x247F, decoder 0x2300; see VMEDIA_PATH for path_id. A plain item
 * takes or gives one u32 at the start of value or out. */
#ifndef VENDOR_VIDEO_H
#define VENDOR_VIDEO_H

#include <stdint.h>

#include "vmedia_export.h"

VMEDIA_BEGIN_DECLS

/* ---- capture ---- */

/* Items of the control path (low half 0xFFFF) and of a port path; the
 * port bytes of a port path are not used. */
typedef enum VENDOR_VIDEOCAP_ITEM {
	VENDOR_VIDEOCAP_ITEM_MCLK_SRC_SYNC_SET = 3,   /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_BUILTIN_HDR = 4,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_DATA_LANE = 5,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_CCIR_INFO = 6,	      /* port, VENDOR_VIDEOCAP_CCIR_INFO */
	VENDOR_VIDEOCAP_ITEM_GET_PLUG = 7,	      /* get, control, u32 */
	VENDOR_VIDEOCAP_ITEM_GET_PLUG_INFO = 8,	      /* get, control, VENDOR_VIDEOCAP_PLUG_INFO */
	VENDOR_VIDEOCAP_ITEM_SET_FPS = 9,	      /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_AD_MAP = 10,	      /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_AD_TYPE = 11,	      /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_PDAF_MAP = 12,	      /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_DVS_INFO = 13,	      /* port, VENDOR_VIDEOCAP_DVS_INFO */
	VENDOR_VIDEOCAP_ITEM_ABORT = 14,	      /* control, value unread but not NULL */
	VENDOR_VIDEOCAP_ITEM_SIE_MAP = 15,	      /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_ENC_RATE = 16,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_AE_PRESET = 17,	      /* port, VENDOR_VIDEOCAP_AE_PRESET */
	VENDOR_VIDEOCAP_ITEM_BP3_RATIO = 18,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_QUEUE_FLUSH_SCHEME = 19, /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_CSI_ERR_CNT = 20,	      /* get, control, u32 */
	VENDOR_VIDEOCAP_ITEM_SW_VD_SYNC = 21,	      /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_PROBE_SENSOR = 22,	      /* control, VENDOR_VIDEOCAP_SENSOR */
	VENDOR_VIDEOCAP_ITEM_MODE_TYPE = 23,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_PDAF_TYPE = 24,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_RESET_FC = 25,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_GYRO_INFO = 26,	      /* port, VENDOR_VIDEOCAP_GYRO_INFO */
	VENDOR_VIDEOCAP_ITEM_USER_PINMUX = 27,	      /* control, VENDOR_VIDEOCAP_USER_PINMUX */
	VENDOR_VIDEOCAP_ITEM_DEFAULT_CCIR_FMT = 28,   /* control, u32 */
	VENDOR_VIDEOCAP_ITEM_SSENIF_FORCE_DIS = 29,   /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_KEEP_PINMUX_SETTING = 30, /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_PDAF_PXLFMT = 31,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_EVS_INFO = 32,	      /* port, VENDOR_VIDEOCAP_EVS_INFO */
	VENDOR_VIDEOCAP_ITEM_ADVANCE_PUSH = 33,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_TGE_CTRL = 34,	      /* port, u32 */
	VENDOR_VIDEOCAP_ITEM_TSEN_CFG = 35,	      /* port, VENDOR_VIDEOCAP_TSEN_CFG */
	VENDOR_VIDEOCAP_ITEM_TSEN_OOC = 36,	      /* port, VENDOR_VIDEOCAP_TSEN_OOC */
} VENDOR_VIDEOCAP_ITEM;

typedef struct VENDOR_VIDEOCAP_CCIR_INFO {
	uint32_t field_sel;
	uint32_t fmt;
	uint32_t interlace;
	uint32_t mux_data_index;
} VENDOR_VIDEOCAP_CCIR_INFO;

typedef struct VENDOR_VIDEOCAP_DVS_INFO {
	uint32_t en;
	uint8_t exp_time;
	uint8_t gain_ratio;
	uint8_t option;
	uint8_t reserved; /* sent as 0 */
} VENDOR_VIDEOCAP_DVS_INFO;

typedef struct VENDOR_VIDEOCAP_AE_PRESET {
	uint32_t en;
	uint32_t exp_time;
	uint32_t gain_ratio;
} VENDOR_VIDEOCAP_AE_PRESET;

typedef struct VENDOR_VIDEOCAP_GYRO_INFO {
	uint32_t en;
	uint32_t data_num;
} VENDOR_VIDEOCAP_GYRO_INFO;

typedef struct VENDOR_VIDEOCAP_EVS_INFO {
	uint32_t max_out_pixel_cnt;
} VENDOR_VIDEOCAP_EVS_INFO;

typedef struct VENDOR_VIDEOCAP_TSEN_CFG {
	uint32_t len;
	uint32_t tx_data[16];
	uint32_t id;
} VENDOR_VIDEOCAP_TSEN_CFG;

typedef struct VENDOR_VIDEOCAP_TSEN_OOC {
	uint64_t buf_pa;
	uint32_t pack_bus_sel;
	uint32_t lofs;
	uint32_t id;
	uint32_t reserved; /* sent as 0 */
} VENDOR_VIDEOCAP_TSEN_OOC;

/* Sensor interface types of PROBE_SENSOR. */
#define VENDOR_VIDEOCAP_IF_TYPE_FIRST 5
#define VENDOR_VIDEOCAP_IF_TYPE_LAST 11

typedef struct VENDOR_VIDEOCAP_SENSOR {
	char driver_name[32];
	uint32_t if_type; /* 5-11 */
	uint8_t cfg_a[16];
	uint8_t cfg_b[16];
	struct {
		uint32_t sensor_pinmux;
		uint32_t reserved[2];
		uint32_t clk_lane_sel;
	} pinmux;
	struct {
		uint32_t sen_2_serial_pin_map[8];
		uint8_t reserved[32];
	} serial;
	uint8_t cfg_e[16];
	uint8_t cfg_f[16];
} VENDOR_VIDEOCAP_SENSOR;

#define VENDOR_VIDEOCAP_PINMUX_MAX 6
typedef struct VENDOR_VIDEOCAP_PINMUX_ENTRY {
	uint32_t func;
	uint32_t value;
} VENDOR_VIDEOCAP_PINMUX_ENTRY;

typedef struct VENDOR_VIDEOCAP_USER_PINMUX {
	uint32_t count; /* at most VENDOR_VIDEOCAP_PINMUX_MAX */
	VENDOR_VIDEOCAP_PINMUX_ENTRY *entries;
} VENDOR_VIDEOCAP_USER_PINMUX;

typedef struct VENDOR_VIDEOCAP_PLUG_INFO {
	uint32_t width;
	uint32_t height;
	uint32_t fps;
	uint32_t interlace;
	uint32_t reserved[5];
} VENDOR_VIDEOCAP_PLUG_INFO;

/* The item's name in buf (at most 20 bytes): 0, or -1 and "error". */
VMEDIA_API int vendor_videocap_param_cvt_name(uint32_t id, void *buf);
VMEDIA_API int vendor_videocap_set(uint32_t path_id, uint32_t item, void *value);
VMEDIA_API int vendor_videocap_get(uint32_t path_id, uint32_t item, void *out);
/* Not ready: -10 for any value. */
VMEDIA_API int vendor_videocap_set_lite(uint32_t path_id, uint32_t item, void *value);

/* ---- video process ---- */

/* An in-port or out-port byte 0x81-0xE0 names an on-screen object
 * (VENDOR_VIDEOPROC_ITEM_VPE_MASK to VPE_POLYGON_MASK). */
typedef enum VENDOR_VIDEOPROC_ITEM {
	VENDOR_VIDEOPROC_ITEM_HEIGHT_ALIGN = 0,	      /* port, u32 */
	VENDOR_VIDEOPROC_ITEM_IN_DEPT = 1,	      /* control, u32 */
	VENDOR_VIDEOPROC_ITEM_DMA_ABORT = 2,	      /* control, u32 */
	VENDOR_VIDEOPROC_ITEM_SLICE_MODE = 3,	      /* control, VENDOR_VIDEOPROC_SLICE_MODE */
	VENDOR_VIDEOPROC_ITEM_USER_CROP_TRIG = 4,     /* port, u32 */
	VENDOR_VIDEOPROC_ITEM_DIS_SCALERATIO = 5,     /* control, u32 */
	VENDOR_VIDEOPROC_ITEM_DIS_SUBSAMPLE = 6,      /* control, u32 */
	VENDOR_VIDEOPROC_ITEM_STRIP = 7,	      /* control, u32 */
	VENDOR_VIDEOPROC_ITEM_OUT_ONEBUF_MAX = 8,     /* port, u32 */
	VENDOR_VIDEOPROC_ITEM_LINEOFFSET_ALIGN = 9,   /* port, u32, even */
	VENDOR_VIDEOPROC_ITEM_VSP_CFG = 10,	      /* control, VENDOR_VIDEOPROC_VSP_CFG */
	VENDOR_VIDEOPROC_ITEM_DRE_CFG = 11,	      /* port, VENDOR_VIDEOPROC_DRE_CFG */
	VENDOR_VIDEOPROC_ITEM_EIS_FUNC = 12,	      /* control, u32 */
	VENDOR_VIDEOPROC_ITEM_VPE_CLEAR_WIN = 13,     /* port, VENDOR_VIDEOPROC_CLEAR_WIN */
	VENDOR_VIDEOPROC_ITEM_OUT_WORD = 14,	      /* port, the u32 at byte 8 of value */
	VENDOR_VIDEOPROC_ITEM_AI_CB = 15,	      /* control, 8 bytes */
	VENDOR_VIDEOPROC_ITEM_ISP_AI_START = 16,      /* control, VENDOR_VIDEOPROC_PAIR */
	VENDOR_VIDEOPROC_ITEM_ISP_AI_STOP = 17,	      /* control, VENDOR_VIDEOPROC_PAIR */
	VENDOR_VIDEOPROC_ITEM_ISP_CB = 18,	      /* get, control, 8 bytes */
	VENDOR_VIDEOPROC_ITEM_VPE_MASK = 19,	      /* on-screen object */
	VENDOR_VIDEOPROC_ITEM_VPE_MOSAIC = 20,	      /* on-screen object */
	VENDOR_VIDEOPROC_ITEM_IME_FISHEYE = 21,	      /* on-screen object */
	VENDOR_VIDEOPROC_ITEM_VPROC_POLYGON_MASK = 22, /* on-screen object */
	VENDOR_VIDEOPROC_ITEM_VPE_POLYGON_MASK = 23,  /* on-screen object */
	VENDOR_VIDEOPROC_ITEM_SRC_PATH = 24,	      /* port, VENDOR_VIDEOPROC_SRC_PATH */
	VENDOR_VIDEOPROC_ITEM_THERMAL_INFO = 25,      /* control, u32 */
} VENDOR_VIDEOPROC_ITEM;

typedef struct VENDOR_VIDEOPROC_SLICE_MODE {
	uint8_t param[16];
	uint8_t cnt;
} VENDOR_VIDEOPROC_SLICE_MODE;

typedef struct VENDOR_VIDEOPROC_VSP_CFG {
	uint32_t frm_num;
	uint8_t reserved0[64];
	uint32_t mode;
	uint32_t level;
	uint8_t reserved1[536];
	uint32_t size;
	uint8_t reserved2[16];
} VENDOR_VIDEOPROC_VSP_CFG;

typedef struct VENDOR_VIDEOPROC_DRE_CFG {
	uint32_t mode;
	uint32_t level;
	uint8_t reserved[176];
} VENDOR_VIDEOPROC_DRE_CFG;

typedef struct VENDOR_VIDEOPROC_CLEAR_WIN {
	uint32_t color;
	uint32_t x, y, w, h;
} VENDOR_VIDEOPROC_CLEAR_WIN;

typedef struct VENDOR_VIDEOPROC_PAIR {
	uint32_t first;
	uint32_t second;
} VENDOR_VIDEOPROC_PAIR;

typedef struct VENDOR_VIDEOPROC_SRC_PATH {
	uint32_t src_path;
	uint32_t depth;
	uint32_t reserved;
	uint32_t op;
	uint8_t param[16];
} VENDOR_VIDEOPROC_SRC_PATH;

VMEDIA_API int vendor_videoproc_set(uint32_t path_id, uint32_t item, void *value);
VMEDIA_API int vendor_videoproc_get(uint32_t path_id, uint32_t item, void *out);

/* ---- decoder ---- */

/* Set items 0, 1 and 3 (u32, in-port 1-16); get item 2 (u32, out-port
 * 1-16; the other items give 0 and leave out alone). */
VMEDIA_API int vendor_videodec_set(uint32_t path_id, uint32_t item, void *value);
VMEDIA_API int vendor_videodec_get(uint32_t path_id, uint32_t item, void *out);

/* ---- output ---- */

typedef enum VENDOR_VIDEOOUT_ITEM {
	VENDOR_VIDEOOUT_ITEM_INCONTINUOUS_MASK = 0, /* 36 bytes for the media library */
	VENDOR_VIDEOOUT_ITEM_FB_INIT = 1,	    /* VENDOR_VIDEOOUT_FB_LAYER; path_id 0 or 1 */
	VENDOR_VIDEOOUT_ITEM_FB_DEINIT = 2,	    /* VENDOR_VIDEOOUT_FB_LAYER; path_id 0 or 1 */
} VENDOR_VIDEOOUT_ITEM;

typedef struct VENDOR_VIDEOOUT_FB_LAYER {
	uint32_t fb_id; /* 0 to 2 */
	uint64_t buf_addr;
	uint32_t buf_size;
} VENDOR_VIDEOOUT_FB_LAYER;

/* Descriptor of "/dev/fb_misc" while a frame-buffer layer is set up, else
 * -1. Layer init and deinit must not run concurrently. */
VMEDIA_API extern int misc_fd;

VMEDIA_API int vendor_videoout_set(uint32_t path_id, uint32_t item, void *value);
/* Nothing to read: -1. */
VMEDIA_API int vendor_videoout_get(uint32_t path_id, uint32_t item, void *out);

VMEDIA_END_DECLS

#endif
