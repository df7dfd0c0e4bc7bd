/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The video-process flow's plug-in interface for stabilisation: the flow
 * keeps the operations table it is given and, per frame, hands the plug-in
 * a 1792-byte message (set) and later fetches the warp table of a frame
 * count (get), waiting with a time-out.
 */
#ifndef VDOPRC_EIS_H
#define VDOPRC_EIS_H

#include <linux/types.h>

#include "crv_eis.h"

#define EIS_PLUGIN_MSG_SIZE	1792	/* first 64-bit word: frame count */

enum {
	EIS_PLUGIN_ID_PATH_INFO = 1,	/* get: EIS_PATH_INFO */
	EIS_PLUGIN_ID_TRIG_PROC0 = 6,	/* set: one message */
	EIS_PLUGIN_ID_OUTPUT = 7,	/* get: EIS_OUT_REQUEST */
	EIS_PLUGIN_ID_TRIG_PROC1 = 8,	/* set: one message */
	EIS_PLUGIN_ID_EVENT = 9,	/* set: pointer to a u32 event value */
};

typedef struct {
	__s32 (*set)(__s32 id, void *arg);
	__s32 (*get)(__s32 id, void *arg);
} EIS_PLUGIN_OPS;

typedef struct {
	__u64 frame_count;
	__u32 path_id;		/* must be 0 */
	__u32 timeout_ms;
	void *buf;		/* the flow's buffer for the table */
	__u32 buf_size;		/* in: buffer size; out: table length */
	__u32 extra;		/* out */
} EIS_OUT_REQUEST;

/* EIS_PATH_INFO: the record the client sets through the plug-in's device. */

/* The flow keeps ops (NULL unregisters); the result means nothing. */
#ifdef __cplusplus
extern "C" {
#endif
int pivel_vdoprc_reg_eis_plugin(EIS_PLUGIN_OPS *ops);

/*
 * Stand-in only: drive the registered plug-in the way the flow does, for
 * host tests and VM test modules. (Kernel-uapi types throughout, so that
 * host tests in C++ can include this header too.)
 */
int vdoprc_eis_registered(void);
EIS_PLUGIN_OPS *vdoprc_eis_ops(void);	/* the table as registered */
__s32 vdoprc_eis_trigger(__u64 frame_count, const void *body, __u32 body_len);
__s32 vdoprc_eis_output(EIS_OUT_REQUEST *req);
__s32 vdoprc_eis_path_info(EIS_PATH_INFO *info);
__s32 vdoprc_eis_event(__u32 value);
#ifdef __cplusplus
}
#endif

#endif
