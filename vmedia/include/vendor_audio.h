/* Vendor parameters of the audio flow units (capture, output, encoder,
 * decoder) and the pull of captured audio frames, each one request to the
 * kernel media-flow driver on the media library's flow descriptor. The two
 * volume items also tell the media library.
 *
 * Devices: capture 0x1000-0x1001 (out-ports 1-2), output 0x1100-0x1103
 * (out-port 1), encoder 0x1200-0x120F (out-ports 1-2), decoder
 * 0x1300-0x130F (in-ports 1-2); see VMEDIA_PATH for path_id. */
#ifndef VENDOR_AUDIO_H
#define VENDOR_AUDIO_H

#include <stdint.h>

#include "vmedia_export.h"

VMEDIA_BEGIN_DECLS

typedef enum VENDOR_AUDIOCAP_ITEM {
	VENDOR_AUDIOCAP_ITEM_EXT = 0,		  /* VENDOR_AUDIO_EXT, control path */
	VENDOR_AUDIOCAP_ITEM_DEFAULT_SETTING = 1, /* u32, out-port */
	VENDOR_AUDIOCAP_ITEM_NG_TH = 2,		  /* u32, out-port */
	VENDOR_AUDIOCAP_ITEM_AGC_CONFIG = 3,	  /* not served */
	VENDOR_AUDIOCAP_ITEM_ALC_EN = 4,	  /* u32 */
	VENDOR_AUDIOCAP_ITEM_VOLUME = 5,	  /* u32, out-port */
	VENDOR_AUDIOCAP_ITEM_REC_SRC = 6,	  /* u32 */
	VENDOR_AUDIOCAP_ITEM_PREPWR = 7,	  /* u32 */
	VENDOR_AUDIOCAP_ITEM_LB_CONFIG = 8,	  /* VENDOR_AUDIOCAP_LB_CONFIG */
	VENDOR_AUDIOCAP_ITEM_FRAME = 9,		  /* get: VENDOR_AUDIO_FRAME, out-port */
	VENDOR_AUDIOCAP_ITEM_ABORT = 10,	  /* u32 */
	VENDOR_AUDIOCAP_ITEM_GAIN_LVL = 11,	  /* u32 */
	VENDOR_AUDIOCAP_ITEM_TDM_CH = 12,	  /* u32 */
	VENDOR_AUDIOCAP_ITEM_ALC_CONFIG = 13,	  /* VENDOR_AUDIOCAP_ALC_CONFIG */
	VENDOR_AUDIOCAP_ITEM_MONO_EXPAND = 14,	  /* u32 */
} VENDOR_AUDIOCAP_ITEM;

typedef enum VENDOR_AUDIOOUT_ITEM {
	VENDOR_AUDIOOUT_ITEM_EXT = 0,	       /* VENDOR_AUDIO_EXT, control path */
	VENDOR_AUDIOOUT_ITEM_FILTER = 1,       /* not served */
	VENDOR_AUDIOOUT_ITEM_WAIT_PUSH = 2,    /* u32 */
	VENDOR_AUDIOOUT_ITEM_PRELOAD_DONE = 3, /* get: u32 */
	VENDOR_AUDIOOUT_ITEM_DONE_SIZE = 4,    /* get: u32 */
	VENDOR_AUDIOOUT_ITEM_NEEDED = 5,       /* get: u32 */
	VENDOR_AUDIOOUT_ITEM_ALLOC = 6,	       /* VENDOR_AUDIOOUT_ALLOC */
	VENDOR_AUDIOOUT_ITEM_CHN_STATE = 7,    /* get: VENDOR_AUDIOOUT_CHN_STATE, out-port 1 */
	VENDOR_AUDIOOUT_ITEM_VOLUME = 8,       /* u32, out-port 1 */
	VENDOR_AUDIOOUT_ITEM_PREPWR = 9,       /* u32 */
	VENDOR_AUDIOOUT_ITEM_ABORT = 10,       /* u32 */
} VENDOR_AUDIOOUT_ITEM;

typedef enum VENDOR_AUDIOENC_ITEM {
	VENDOR_AUDIOENC_ITEM_BS_RESERVED_SIZE = 0, /* u32 */
	VENDOR_AUDIOENC_ITEM_AAC_VER = 1,	   /* not served */
	VENDOR_AUDIOENC_ITEM_DATA_QUEUE_NUM = 2,   /* u32 */
} VENDOR_AUDIOENC_ITEM;

typedef enum VENDOR_AUDIODEC_ITEM {
	VENDOR_AUDIODEC_ITEM_CODEC_HEADER = 0,	 /* not served */
	VENDOR_AUDIODEC_ITEM_RAW_BLOCK_SIZE = 1, /* u32 */
} VENDOR_AUDIODEC_ITEM;

/* An empty drv_name clears the whole record; at most 30 characters of it
 * are sent. */
typedef struct VENDOR_AUDIO_EXT {
	char drv_name[32];
	uint32_t reserved[2];
	uint32_t bit_width;
	uint32_t bit_clk_ratio;
	uint32_t op_mode;
	uint32_t tdm_ch;
} VENDOR_AUDIO_EXT;

typedef struct VENDOR_AUDIOCAP_ALC_CONFIG {
	uint32_t decay_time;
	uint32_t attack_time;
	uint32_t max_gain; /* 0-31 */
	uint32_t min_gain; /* 0-31 */
} VENDOR_AUDIOCAP_ALC_CONFIG;

typedef struct VENDOR_AUDIOCAP_LB_CONFIG {
	uint32_t enable;
	uint32_t lb_channel;
} VENDOR_AUDIOCAP_LB_CONFIG;

typedef struct VENDOR_AUDIOOUT_ALLOC {
	uint64_t pa;
	uint64_t va;
	uint64_t size;
} VENDOR_AUDIOOUT_ALLOC;

typedef struct VENDOR_AUDIOOUT_CHN_STATE {
	uint32_t total;
	uint32_t free;
	uint32_t busy;
} VENDOR_AUDIOOUT_CHN_STATE;

/* One captured frame. The call writes only the fields named here (the
 * others are left as they are) and passes in_word on to the driver. */
#define VENDOR_AUDIO_FRAME_SIGN 0x4D524641u /* "AFRM" */
typedef struct VENDOR_AUDIO_FRAME {
	uint32_t sign;
	uint8_t reserved0[16];
	uint32_t size;
	uint64_t addr[2]; /* the frame's physical address first */
	uint32_t info0;
	uint32_t channel_mode; /* 1, or 2 */
	uint32_t info1;
	uint8_t reserved1[12];
	uint64_t info2;
	uint64_t id;
	uint32_t sign2;
	uint8_t reserved2[16];
	uint32_t ref_size;
	uint64_t ref_phy_addr;
	uint8_t reserved3[32];
	uint64_t info3;
	uint8_t reserved4[8];
	uint32_t in_word;
	uint8_t reserved5[4];
} VENDOR_AUDIO_FRAME;

VMEDIA_API int vendor_audiocap_set(uint32_t path_id, uint32_t item, void *value);
VMEDIA_API int vendor_audiocap_get(uint32_t path_id, uint32_t item, void *out);
VMEDIA_API int vendor_audioout_set(uint32_t path_id, uint32_t item, void *value);
VMEDIA_API int vendor_audioout_get(uint32_t path_id, uint32_t item, void *out);
VMEDIA_API int vendor_audioenc_set(uint32_t path_id, uint32_t item, void *value);
/* Nothing to read: 0. */
VMEDIA_API int vendor_audioenc_get(uint32_t path_id, uint32_t item, void *out);
VMEDIA_API int vendor_audiodec_set(uint32_t path_id, uint32_t item, void *value);
/* Nothing to read: 0. */
VMEDIA_API int vendor_audiodec_get(uint32_t path_id, uint32_t item, void *out);

/* The item's name in at most size bytes: 0, or -1 and "error". */
VMEDIA_API int _vendor_audiocap_param_cvt_name(uint32_t id, char *buf, int size);
VMEDIA_API int _vendor_audioout_param_cvt_name(uint32_t id, char *buf, int size);
VMEDIA_API int _vendor_audioenc_param_cvt_name(uint32_t id, char *buf, int size);
VMEDIA_API int _vendor_audiodec_param_cvt_name(uint32_t id, char *buf, int size);

VMEDIA_END_DECLS

#endif
