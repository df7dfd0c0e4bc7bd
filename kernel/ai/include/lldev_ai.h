/* SPDX-License-Identifier: GPL-2.0 */
/*
 * lldev_ai: the AI accelerator's kernel API for outside kernel clients.
 *
 * The accelerator has nine engine blocks (CONV, NUE2, PPU, LSU, the job
 * manager JOBM, the image-path job manager JMISP, UTIL, ROU, CAL). A
 * client brings them up with lldev_ai_init(), registers a completion
 * callback per engine id (lldev_ai_set() with AI_PARAM_ISR_CB), starts a
 * link list, a job list or an image path on an engine id with
 * lldev_ai_trigger(), and brings them down with lldev_ai_uninit(). The
 * callbacks run in hard-interrupt context and must not sleep. Init and
 * uninit are counted: the engines stay up until the last user's uninit.
 *
 * Every call returns 0 or a negative code: -1 for an engine-level
 * failure, -22 for a missing argument. A refused parameter id is logged
 * and answered with 0. The types are the kernel's __u32/__u64, so that
 * user-space test programs can include the header too.
 */
#ifndef LLDEV_AI_H
#define LLDEV_AI_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Engine ids: a unit and its channel. */
typedef enum {
	AI_ENG_CONV_LL0 = 0,
	AI_ENG_CONV_LL1 = 1,
	AI_ENG_CONV2 = 2,		/* not on this chip */
	AI_ENG_CONV3 = 3,		/* not on this chip */
	AI_ENG_LSU = 4,
	AI_ENG_UTIL_LL0 = 5,
	AI_ENG_ROU_LL0 = 6,
	AI_ENG_CAL_LL0 = 7,
	AI_ENG_NUE2 = 8,
	AI_ENG_PPU = 9,
	AI_ENG_JOBM_JLA = 10,		/* JOBM job lists A to E */
	AI_ENG_JOBM_JLB = 11,
	AI_ENG_JOBM_JLC = 12,
	AI_ENG_JOBM_JLD = 13,
	AI_ENG_JOBM_JLE = 14,
	AI_ENG_JMISP_PL0 = 15,		/* JMISP image paths 0 to 3 */
	AI_ENG_JMISP_PL1 = 16,
	AI_ENG_JMISP_PL2 = 17,
	AI_ENG_JMISP_PL3 = 18,
	AI_ENG_JOBM_JLA_ALL = 19,	/* JOBM job lists A to E, every event */
	AI_ENG_JOBM_JLB_ALL = 20,
	AI_ENG_JOBM_JLC_ALL = 21,
	AI_ENG_JOBM_JLD_ALL = 22,
	AI_ENG_JOBM_JLE_ALL = 23,
	AI_ENG_UTIL_LL1 = 24,
	AI_ENG_ROU_LL1 = 25,
	AI_ENG_CAL_LL1 = 26,
	AI_ENG_MAX = 27,
} AI_ENG_ID;

/* Numbered parameters of lldev_ai_set() and lldev_ai_get(). */
typedef enum {
	AI_PARAM_JOBLIST_PRI_A = 0,	/* AI_JOBLIST_PRI, set only */
	AI_PARAM_JOBLIST_PRI_B = 1,
	AI_PARAM_JOBLIST_PRI_C = 2,
	AI_PARAM_JOBLIST_PRI_D = 3,
	AI_PARAM_JOBLIST_PRI_E = 4,
	AI_PARAM_ISR_CB = 5,		/* AI_ISR_CB_PARAM / AI_ISR_CB_SLOT */
	AI_PARAM_DMA_BASE = 6,		/* AI_DMA_BASE, set only */
	AI_PARAM_JOBM_DBG = 7,		/* AI_DBG_PARAM, set only */
	AI_PARAM_JMISP_PATH_INFO = 8,	/* JMISP_PATH_INFO */
	AI_PARAM_JMISP_PATH_CTRL = 9,	/* __u32 path, set only */
	AI_PARAM_JMISP_DBG = 10,	/* AI_DBG_PARAM, set only */
	AI_PARAM_JMISP_FRAME_ADDR = 11,	/* JMISP_FRAME_ADDR, set only */
	AI_PARAM_UTILIZATION = 12,	/* set: clear the counters; get: AI_UTILIZATION */
	AI_PARAM_JMISP_INT_MASK = 13,	/* __u8[4], 1 masks the path's interrupt */
	AI_PARAM_BUSY_CNT = 14,		/* set: __u32 counter mask; get: AI_BUSY_CNT */
	AI_PARAM_ARB_STATUS = 15,	/* get: __u32[8] */
	AI_PARAM_ARB_INFO = 16,		/* get: AI_ARB_INFO */
	AI_PARAM_LL_SETTING = 17,	/* AI_LL_SETTING, set only */
	AI_PARAM_JMISP_FRM_UPD_PATH_INFO = 18,	/* JMISP_FRM_UPD_PATH_INFO */
	AI_PARAM_GATING = 19,		/* AI_GATING, set only */
	AI_PARAM_MAX = 20,
} AI_PARAM_ID;

/*
 * A client's completion callback: total cycles, link-list cycles, the
 * unit's counter, the interrupt status, the engine id and a null pointer.
 * Called in hard-interrupt context.
 */
typedef void (*AI_ISR_CB)(__u32 cycle, __u32 ll_cycle, __u32 counter, __u32 status, __u32 eng_id,
			  void *reserved);

typedef struct {
	__u32 pri_a;		/* bits 0-6 reach the register */
	__u32 pri_b;		/* bits 0-1 */
	__u32 net_id;		/* bits 0-3 */
} AI_JOBLIST_PRI;

/* Set: the callback of eng_id (NULL removes it). */
typedef struct {
	__u32 eng_id;
	__u32 reserved;
	AI_ISR_CB cb;
} AI_ISR_CB_PARAM;

/* Get: the callback of eng_id is written into *slot. */
typedef struct {
	__u32 eng_id;
	__u32 reserved;
	AI_ISR_CB *slot;
} AI_ISR_CB_SLOT;

typedef struct {
	__u32 eng_id;
	__u32 base_idx;		/* 0 to 4 */
	__u64 addr;		/* physical, 36 bits significant */
} AI_DMA_BASE;

/* Debug stepping of a job list (AI_PARAM_JOBM_DBG) or an image path (AI_PARAM_JMISP_DBG). */
typedef struct {
	__u32 mode;		/* 1 single-step the list or path, 2 arbitration debugging */
	__u32 idx;		/* job list or image path */
	__u32 arb;		/* arbitration value */
} AI_DBG_PARAM;

/* Busy cycles per engine id, filled for CONV, LSU, UTIL, ROU and CAL. */
typedef struct {
	__u32 busy[AI_ENG_MAX];
} AI_UTILIZATION;

typedef struct {
	__u32 eng_bit;		/* in: 1 CONV, 16 LSU, 32/64/128 UTIL/ROU/CAL */
	__u32 count;		/* out: busy cycles */
} AI_BUSY_CNT;

typedef struct {
	__u32 engine;		/* in: 0 to 7 */
	__u32 info[3];		/* out */
} AI_ARB_INFO;

typedef struct {
	__u32 eng_id;		/* 0, 1 CONV; 5, 24 UTIL; 6, 25 ROU; 7, 26 CAL */
	__u32 word[5];
} AI_LL_SETTING;

typedef struct {
	__u32 on;			/* 1 gates the clock, anything else ungates it */
	__u32 clk_idx;		/* 0 to 6 */
} AI_GATING;

/* An image path's frame entry: a frame, optionally fed from an address ring. */
typedef struct {
	__u32 ring_en;
	__u32 reserved;
	__u64 ring_addr_a;
	__u64 ring_addr_b;
	__u64 frame_addr;		/* 0 leaves the entry out */
	__u32 word[8];		/* bytes 32 to 63 */
} JMISP_FRAME_ENTRY;

typedef struct {
	__u64 addr1;		/* 0 leaves the buffer out */
	__u64 addr2;
	__u32 word[4];		/* bytes 16 to 31 */
} JMISP_EXTRA_BUF;

#define JMISP_PATH_NUM		4
#define JMISP_FRAME_NUM		6
#define JMISP_EXTRA_NUM		3

/* Everything an image path runs on, written to the path's registers. */
typedef struct {
	JMISP_FRAME_ENTRY frame[JMISP_FRAME_NUM];	/* bytes 0 to 383 */
	JMISP_EXTRA_BUF extra[JMISP_EXTRA_NUM];		/* bytes 384 to 479 */
	__u32 mode;		/* 480, 4 bits */
	__u32 w484;		/* 4 bits */
	__u32 w488;		/* 10 bits */
	__u32 flag;		/* 492, 1 bit */
	__u32 w496;		/* 9 bits */
	__u32 w500;		/* 9 bits */
	__u32 w504;		/* 9 bits */
	__u32 w508;		/* 10 bits */
	__u32 w512;		/* 10 bits */
	__u32 w516;		/* 10 bits */
	__u32 path_id;		/* 520, 0 to 3 */
	__u32 word[4];		/* 524 to 536 */
	__u32 mode2;		/* 540, 4 bits */
	__u32 frm_upd_en;		/* 544, 1 bit */
	__u32 reserved;		/* 548 */
} JMISP_PATH_INFO;

/* A frame entry of the frame-update record. */
typedef struct {
	__u32 ring_en;
	__u32 reserved;
	__u64 ring_addr_a;
	__u64 ring_addr_b;
	__u64 frame_addr;
	__u32 w32;		/* with w36: 16 + 16 bits */
	__u32 w36;
	__u32 w40;
	__u32 w44;
} JMISP_FRM_UPD_ENTRY;

typedef struct {
	JMISP_FRM_UPD_ENTRY frame[JMISP_FRAME_NUM];	/* bytes 0 to 287 */
	JMISP_EXTRA_BUF extra[JMISP_EXTRA_NUM];		/* bytes 288 to 383 */
	__u32 word[4];		/* 384 to 396 */
	__u32 path_id;		/* 400 */
	__u32 reserved;
} JMISP_FRM_UPD_PATH_INFO;

typedef struct {
	struct {
		__u32 lo;
		__u32 hi;		/* bits 32 to 35 */
	} frame[JMISP_FRAME_NUM];
	__u32 path_id;		/* 48 */
} JMISP_FRAME_ADDR;

/* One image path of a test-pattern run (set_jmisp_parm); the first one's count says how many. */
#define JMISP_FMT_Y		0
#define JMISP_FMT_BAYER12	1
#define JMISP_FMT_YUV		2
typedef struct JMISP_PATTERN_PARAM {
	__u64 frame_addr;		/* 0: plane 0 */
	__u64 frame_addr2;	/* 8: second plane (YUV) */
	__u64 texture;		/* 16: not 0: a texture pattern */
	__u64 extra0;		/* 24 */
	__u64 extra1;		/* 32 (YUV) */
	__u64 reserved0;		/* 40 */
	__u64 ring0_a;		/* 48: frame 0 ring, on when not 0 */
	__u64 ring0_b;		/* 56 */
	__u64 ring1_a;		/* 64: frame 1 ring (YUV) */
	__u64 ring1_b;		/* 72 */
	__u32 width;		/* 80 */
	__u32 height;		/* 84 */
	__u32 mode;		/* 88 */
	__u32 c;			/* 92 */
	__u32 e;			/* 96 */
	__u32 flag;		/* 100 */
	__u32 mode_base;		/* 104 */
	__u32 format;		/* 108: JMISP_FMT_* */
	struct JMISP_PATTERN_PARAM *next;	/* 112 */
	__u8 reserved1[448 - 120];
	__u32 path_num;		/* 448: read from the first record */
	__u32 reserved2;
} JMISP_PATTERN_PARAM;

int lldev_ai_init(void);
int lldev_ai_uninit(void);
int lldev_ai_trigger(AI_ENG_ID eng_id, __u64 addr);
int lldev_ai_set(AI_PARAM_ID param_id, void *data);
int lldev_ai_get(AI_PARAM_ID param_id, void *data);
int lldev_ai_engine_reset(AI_ENG_ID eng_id);
int lldev_ai_get_eng_caps(AI_ENG_ID eng_id);
int lldev_ai_jm_dbg_run_next(AI_DBG_PARAM dbg);
int lldev_ai_jmisp_dbg_run_next(AI_DBG_PARAM dbg);
int lldev_ai_conv_ll_trig(void);
int lldev_ai_conv_ll_done(void);
int lldev_ai_nue2_ll_trig(void);
int lldev_ai_nue2_ll_done(void);
int lldev_ai_dma_abort(void);
void *lldev_ai_vmalloc(unsigned long size);
void lldev_ai_vfree(void *p);

/*
 * Test patterns from the SD card: the work buffer one path needs, and a
 * run that loads, patches and starts the paths (at most JMISP_PATH_NUM),
 * each path taking get_jmisp_workbuf_size() bytes of the buffer in turn.
 * 0 (also when there is nothing to run) or -1.
 */
__u32 get_jmisp_workbuf_size(__u32 width, __u32 height);
int set_jmisp_parm(JMISP_PATTERN_PARAM *param, void *work_va, __u64 work_pa);

#ifdef __cplusplus
}
#endif

#endif
