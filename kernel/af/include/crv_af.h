/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The AF module's control interface, as the camera's processes reach it
 * through the ISP driver's AF ioctl family (type letter 'f', the item as
 * command number; bit 31 of the command reads, bit 30 alone writes).
 *
 * Every item has a record of a fixed length, the item-size table's; all
 * but items 0 and 1 begin with the AF id (0 to 5). Parameter items change
 * the id's parameters, which the search takes up when its next search
 * starts; record items act on the running search at once.
 *
 * Kernel-uapi types, so that user space can include this header.
 */
#ifndef CRV_AF_H
#define CRV_AF_H

#include <linux/types.h>

#define AF_ID_MAX		6
#define AF_MODULE_VERSION	0x01000000	/* 1.0.0.0 */

enum {
	AF_ITEM_VERSION = 0,		/* get: __u32 */
	AF_ITEM_SIZE_TABLE = 1,		/* get: struct af_item_size_table */
	AF_ITEM_RLD_CONFIG = 2,		/* set: struct af_item_cfg */
	AF_ITEM_RLD_DTSI = 3,		/* set: struct af_item_dtsi */
	AF_ITEM_OPERATION = 10,		/* struct af_item_u32: AF_PROC_* */
	AF_ITEM_ENABLE = 31,		/* struct af_item_u32 */
	AF_ITEM_ALG_METHOD = 32,	/* struct af_item_u32: AF_*_SEARCH */
	AF_ITEM_SHOT_MODE = 33,		/* struct af_item_u32: AF_MODE_* */
	AF_ITEM_SEARCH_DIR = 34,	/* struct af_item_u32: 0 towards larger positions */
	AF_ITEM_SKIP_FRAME = 35,	/* struct af_item_u32 */
	AF_ITEM_THRES = 36,		/* struct af_item_thres */
	AF_ITEM_STEP_SIZE = 37,		/* struct af_item_step */
	AF_ITEM_MAX_COUNT = 38,		/* struct af_item_u32 */
	AF_ITEM_WIN_WEIGHT = 39,	/* struct af_item_win_weight */
	AF_ITEM_VA_TABLE = 40,		/* get: struct af_item_va_table */
	AF_ITEM_RETRIGGER = 41,		/* set: struct af_item_u32, 1 starts a search */
	AF_ITEM_DBG_MSG = 42,		/* struct af_item_u32: AF_DBG_* */
	AF_ITEM_EXEC_STS = 43,		/* get: struct af_item_exec_sts */
	AF_ITEM_RESOLUTION = 44,	/* struct af_item_u32: class 2 to 12 */
	AF_ITEM_NIGHT_MODE = 45,	/* struct af_item_u32 */
	AF_ITEM_ALG_CMD = 46,		/* struct af_item_u32: AF_ALG_CMD_* */
	AF_ITEM_VA_OPT = 47,		/* struct af_item_u32 */
	AF_ITEM_BACKLASH_COMP_STS = 48,	/* struct af_item_u32 */
	AF_ITEM_MAX = 49,		/* refused */
	AF_ITEM_NUM = 50,
};

/* Search methods */
enum {
	AF_STEP_SEARCH = 0,	/* also any value above 4 */
	AF_POLY_SEARCH = 1,	/* searches nothing */
	AF_HYBRID_SEARCH = 2,
	AF_SWEEP_SEARCH = 3,
	AF_RATIO_SEARCH = 4,
};

enum { AF_MODE_SINGLE = 0, AF_MODE_CONTINUOUS = 1 };
enum { AF_PROC_MOVIE = 0, AF_PROC_1 = 1, AF_PROC_SUSPEND = 2 };	/* operation */

/* alg_cmd */
enum { AF_ALG_CMD_IDLE = 0, AF_ALG_CMD_RUN = 1, AF_ALG_CMD_HOLD = 2 };

/* Execution status */
#define AF_EXEC_DONE		1
#define AF_EXEC_OVER_MAX	32	/* more steps than max_search_cnt */

/* dbg_msg bits */
#define AF_DBG_STATE		0x1
#define AF_DBG_VA		0x2
#define AF_DBG_TIME		0x4

/* Search states */
enum {
	AF_STE_INIT,
	AF_STE_ROUGH_STAGE,
	AF_STE_FINE_STAGE,
	AF_STE_FINAL_STAGE,
	AF_STE_CONVERGE,
	AF_STE_SCENE_CHG_DET,
};

struct af_item_u32 {
	__u32 id;
	__u32 value;
};

struct af_item_size_table {
	struct {
		__u32 item;
		__u32 size;
	} entry[AF_ITEM_NUM];
};

struct af_item_cfg {
	__u32 id;
	char path[256];
};

struct af_item_dtsi {
	__u32 id;
	char node[256];
	char file[256];
	__u8 pad[4];
	__u64 spare;
};

struct af_item_thres {
	__u32 id;
	__u32 rough, fine, final, restart;	/* percent */
};

struct af_item_step {
	__u32 id;
	__s32 rough, fine, final;		/* motor steps */
};

struct af_item_win_weight {
	__u32 id;
	__u8 weight[64];			/* 8 x 8, row by row */
};

struct af_item_va_table {
	__u32 id;
	__u32 va[64];
};

struct af_item_exec_sts {
	__u32 id;
	__u32 status;
	__u32 reserved[3];			/* returned as sent */
};

#endif
